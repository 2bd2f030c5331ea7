"""FTP server for the web client's tests, on 127.0.0.1 only.

Usage: servidor_ftp.py FOLDER. The user "usuari" with the password "clau" has
FOLDER as its root, with every right. Prints its port on the first line of
standard output ("sense pyftpdlib" when the module is missing) and serves until
it is killed, or until its parent process ends.
"""
import logging
import os
import sys
import threading
import time

try:
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.log import config_logging
    from pyftpdlib.servers import FTPServer
except ImportError:
    print("sense pyftpdlib", flush=True)
    sys.exit(0)


def vigila_pare():
    pare = os.getppid()
    while os.getppid() == pare:
        time.sleep(0.5)
    os._exit(0)


def main():
    autoritzador = DummyAuthorizer()
    autoritzador.add_user("usuari", "clau", sys.argv[1], perm="elradfmwMT")
    FTPHandler.authorizer = autoritzador
    FTPHandler.auth_failed_timeout = 0
    config_logging(level=logging.ERROR)
    servidor = FTPServer(("127.0.0.1", 0), FTPHandler)
    threading.Thread(target=vigila_pare, daemon=True).start()
    print(servidor.address[1], flush=True)
    servidor.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
