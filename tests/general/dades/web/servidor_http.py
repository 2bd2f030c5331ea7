"""HTTP server for the web client's tests, on 127.0.0.1 only.

Prints its port on the first line of standard output and serves until it is
killed, or until its parent process ends. Paths:
  /data/EPOCH/TEXT     200, body TEXT, Last-Modified EPOCH (seconds, UTC)
  /text/TEXT           200, body TEXT, no Last-Modified
  /redirigeix/EPOCH/TEXT  302 to /data/EPOCH/TEXT
  /lent                200, Content-Length 1000, 10 bytes, then silence
  /obertura_lenta      no answer for a long time
  /pausa               200, "ab", a pause of 0.4 s, then "cdef"
  /tallat              200, Content-Length 100, 10 bytes, then the connection closes
  POST /eco            200, the request's User-Agent, X-Prova, Content-Type and
                       version, one per line, then the body as it came
  anything else        404
"""
import email.utils
import os
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Gestor(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def envia(self, codi, cos, capcaleres=()):
        self.send_response(codi)
        for clau, valor in capcaleres:
            self.send_header(clau, valor)
        self.send_header("Content-Length", str(len(cos)))
        self.end_headers()
        self.wfile.write(cos)

    def do_GET(self):
        parts = self.path.split("/")
        tipus = parts[1] if len(parts) > 1 else ""
        if tipus == "data" and len(parts) == 4:
            data = email.utils.formatdate(int(parts[2]), usegmt=True)
            self.envia(200, parts[3].encode(), [("Last-Modified", data)])
        elif tipus == "text" and len(parts) == 3:
            self.envia(200, parts[2].encode())
        elif tipus == "redirigeix" and len(parts) == 4:
            self.envia(302, b"", [("Location", "/data/%s/%s" % (parts[2], parts[3]))])
        elif tipus == "lent":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            time.sleep(60)
        elif tipus == "pausa":
            self.send_response(200)
            self.send_header("Content-Length", "6")
            self.end_headers()
            self.wfile.write(b"ab")
            self.wfile.flush()
            time.sleep(0.4)
            self.wfile.write(b"cdef")
        elif tipus == "obertura_lenta":
            time.sleep(60)
        elif tipus == "tallat":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"y" * 10)
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        else:
            self.envia(404, b"no")

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        cos = self.rfile.read(n)
        capcalera = "User-Agent: %s\nX-Prova: %s\nContent-Type: %s\nVersio: %s\n" % (
            self.headers.get("User-Agent", ""),
            self.headers.get("X-Prova", ""),
            self.headers.get("Content-Type", ""),
            self.request_version,
        )
        if self.path == "/eco":
            self.envia(200, capcalera.encode() + cos)
        else:
            self.envia(404, b"no")


def vigila_pare():
    pare = os.getppid()
    while os.getppid() == pare:
        time.sleep(0.5)
    os._exit(0)


def main():
    servidor = ThreadingHTTPServer(("127.0.0.1", 0), Gestor)
    servidor.daemon_threads = True
    threading.Thread(target=vigila_pare, daemon=True).start()
    print(servidor.server_address[1], flush=True)
    servidor.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
