#!/usr/bin/python3
"""Raster rows and the "IMG 1.0" row index, written from their layouts alone.

  img_rle.py decode CODE COLUMNS ROWS FILE
      every row's values, one row a line ("%.17g" separated by blanks)
  img_rle.py encode CODE COLUMNS ROWS OUT MODE
      rows of little-endian doubles on stdin; MODE "regla" encodes as the
      writers of the suite do (runs and literal blocks of 3 or more), "mixt"
      with any valid records (literal blocks of one cell, runs cut short),
      both followed by a row index
  img_rle.py index ROWS FILE
      the element size, then each row start, one a line ("0" when none)
"""
import random
import struct
import sys

FORMATS = {1: "B", 2: "h", 3: "i", 4: "f", 8: "d",
           255: "B", 254: "h", 253: "i", 252: "f", 248: "d"}


def width(code):
    return struct.calcsize("<" + FORMATS[code])


def stored(code, v):
    """The value a double becomes in a cell of the code."""
    fmt = FORMATS[code]
    if fmt == "d":
        return v
    if fmt == "f":
        return struct.unpack("<f", struct.pack("<f", v))[0]
    i = int(v)  # toward zero
    bits = 8 * width(code)
    i &= (1 << bits) - 1
    if fmt != "B" and i >= 1 << (bits - 1):
        i -= 1 << bits
    return float(i)


def pack(code, v):
    return struct.pack("<" + FORMATS[code], stored(code, v) if FORMATS[code] in "fd" else int(stored(code, v)))


def decode_rows(data, code, columns, rows):
    out, pos = [], 0
    for _ in range(rows):
        row = []
        if code == 0:
            n = (columns + 7) // 8
            for c in range(columns):
                row.append(float((data[pos + c // 8] >> (c % 8)) & 1))
            pos += n
        elif code in (1, 2, 3, 4, 8):
            w = width(code)
            row = [float(x) for x in struct.unpack_from("<%d%s" % (columns, FORMATS[code]), data, pos)]
            pos += columns * w
        else:
            w, fmt = width(code), "<" + FORMATS[code]
            while len(row) < columns:
                n = data[pos]
                pos += 1
                if n:
                    row += [float(struct.unpack_from(fmt, data, pos)[0])] * n
                    pos += w
                else:
                    m = data[pos]
                    pos += 1
                    assert m > 0
                    row += [float(x) for x in struct.unpack_from("<%d%s" % (m, FORMATS[code]), data, pos)]
                    pos += m * w
            assert len(row) == columns, "records pass the row"
        out.append(row)
    return out, pos


def encode_regla(code, row):
    """Runs, and literal blocks of 3 or more where a run of 1 meets two changes."""
    out, n, i = bytearray(), len(row), 0
    vals = row
    cur, run = vals[0], 0
    while i < n:
        if vals[i] == cur and run < 255:
            run += 1
            i += 1
            continue
        if run == 1 and i + 2 < n and vals[i] != vals[i + 1] and vals[i + 1] != vals[i + 2]:
            block = [cur, vals[i], vals[i + 1]]
            j = i + 2
            while j + 1 < n and len(block) < 255 and vals[j] != vals[j + 1]:
                block.append(vals[j])
                j += 1
            if j == n - 1 and len(block) < 255:
                block.append(vals[j])
                out += bytes([0, len(block)]) + b"".join(pack(code, v) for v in block)
                return bytes(out)
            out += bytes([0, len(block)]) + b"".join(pack(code, v) for v in block)
            cur, run, i = vals[j], 1, j + 1
            continue
        out += bytes([run]) + pack(code, cur)
        cur, run = vals[i], 1
        i += 1
    out += bytes([run]) + pack(code, cur)
    return bytes(out)


def encode_mixt(code, row, rnd):
    out, i, n = bytearray(), 0, len(row)
    while i < n:
        j = i
        while j < n and row[j] == row[i] and j - i < 255:
            j += 1
        if j - i > 1 or rnd.random() < 0.5:
            k = rnd.randint(1, j - i)
            out += bytes([k]) + pack(code, row[i])
            i += k
        else:
            m = rnd.randint(1, min(255, n - i))
            out += bytes([0, m]) + b"".join(pack(code, v) for v in row[i:i + m])
            i += m
    return bytes(out)


def write_index(starts):
    last = max(starts) if starts else 0
    size = 1 if last < 255 else 2 if last < 65535 else 4
    block = b"IMG 1.0\0" + struct.pack("<6i", 2, size, 0, 0, 0, 0)
    block += b"".join(struct.pack("<I", s)[:size] for s in starts)
    return block, size


def main(argv):
    cmd = argv[1]
    if cmd == "decode":
        code, columns, rows = int(argv[2]), int(argv[3]), int(argv[4])
        data = open(argv[5], "rb").read()
        out, _ = decode_rows(data, code, columns, rows)
        for row in out:
            print(" ".join("%.17g" % v for v in row))
    elif cmd == "encode":
        code, columns, rows = int(argv[2]), int(argv[3]), int(argv[4])
        data = sys.stdin.buffer.read()
        vals = struct.unpack("<%dd" % (columns * rows), data)
        rnd = random.Random(7)
        body, starts = bytearray(), []
        for r in range(rows):
            row = [stored(code, v) for v in vals[r * columns:(r + 1) * columns]]
            starts.append(len(body))
            body += encode_regla(code, row) if argv[6] == "regla" else encode_mixt(code, row, rnd)
        block, _ = write_index(starts)
        b = len(body)
        trailer = bytes(16) + b"IMG 1.0\0" + struct.pack("<Ii", b, 0)
        open(argv[5], "wb").write(bytes(body) + block + trailer)
    elif cmd == "index":
        rows = int(argv[2])
        data = open(argv[3], "rb").read()
        s = len(data)
        if s < rows + 64 or data[s - 16:s - 8] != b"IMG 1.0\0" or any(data[s - 32:s - 16]):
            print(0)
            return
        b = struct.unpack_from("<I", data, s - 8)[0]
        assert data[b:b + 8] == b"IMG 1.0\0" and struct.unpack_from("<i", data, b + 8)[0] == 2
        size = struct.unpack_from("<i", data, b + 12)[0]
        print(size)
        for r in range(rows):
            p = b + 32 + r * size
            print(int.from_bytes(data[p:p + size], "little"))
    else:
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
