#!/usr/bin/env python3
"""Draws the installer's cover picture: a 533 x 295 bitmap of 8 bits per pixel
with a 256-colour table (a sky, hills under a map grid, dew drops and the
product's name), written as a Windows BMP file.

usage: genera_portada.py OUTPUT.bmp
"""
import math
import struct
import sys

AMPLADA, ALCADA = 533, 295

# Colour table ranges.
CEL, N_CEL = 0, 96         # sky, top to horizon
TERRA, N_TERRA = 96, 80    # hills, far and light to near and dark
GOTA, N_GOTA = 176, 48     # dew drops, dark edge to highlight
GRIS, N_GRIS = 224, 16     # grid and shadow greys
BLANC = 255


def barreja(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def paleta():
    colors = [(0, 0, 0)] * 256
    for i in range(N_CEL):
        colors[CEL + i] = barreja((24, 58, 120), (196, 226, 240), i / (N_CEL - 1))
    for i in range(N_TERRA):
        t = i / (N_TERRA - 1)
        colors[TERRA + i] = barreja((150, 190, 120), (38, 84, 46), t) if t < 0.8 else \
            barreja((38, 84, 46), (70, 60, 36), (t - 0.8) / 0.2)
    for i in range(N_GOTA):
        colors[GOTA + i] = barreja((40, 110, 170), (235, 248, 255), i / (N_GOTA - 1))
    for i in range(N_GRIS):
        v = round(30 + 200 * i / (N_GRIS - 1))
        colors[GRIS + i] = (v, v, v)
    for i in range(GRIS + N_GRIS, 256):
        colors[i] = (255, 255, 255)
    return colors


# A 5 x 7 font, only the letters of the name.
LLETRES = {
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
}

BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def carena(x, alcada, amplitud, periode, fase):
    return alcada + amplitud * math.sin(2 * math.pi * x / periode + fase) + \
        amplitud * 0.4 * math.sin(2 * math.pi * x / (periode * 0.37) + 2 * fase)


def dibuixa():
    px = [[0] * AMPLADA for _ in range(ALCADA)]
    # Sky, dithered between the steps of its ramp.
    horitzo = 190
    for y in range(ALCADA):
        for x in range(AMPLADA):
            t = min(y / horitzo, 1.0) * (N_CEL - 1)
            base = int(t)
            if t - base > (BAYER[y % 4][x % 4] + 0.5) / 16 and base < N_CEL - 1:
                base += 1
            px[y][x] = CEL + base
    # Two ridges of hills, the near one darker.
    for n, (alcada, amplitud, periode, fase, to) in enumerate(
            [(175, 14, 260, 0.6, 0.15), (215, 18, 340, 2.1, 0.55)]):
        for x in range(AMPLADA):
            cim = int(carena(x, alcada, amplitud, periode, fase))
            for y in range(max(cim, 0), ALCADA):
                profunditat = (y - cim) / (ALCADA - cim + 1)
                t = to + profunditat * 0.45
                px[y][x] = TERRA + min(int(t * (N_TERRA - 1)), N_TERRA - 1)
    # A map grid over the land, bending with the slope.
    for x in range(0, AMPLADA, 38):
        for y in range(160, ALCADA):
            xx = x + int((y - 160) * (x - AMPLADA / 2) / 900)
            if 0 <= xx < AMPLADA and px[y][xx] >= TERRA and px[y][xx] < TERRA + N_TERRA:
                px[y][xx] = GRIS + 9
    for y0 in range(200, ALCADA, 22):
        for x in range(AMPLADA):
            y = y0 + int(4 * math.sin(x / 60))
            if 0 <= y < ALCADA and TERRA <= px[y][x] < TERRA + N_TERRA:
                px[y][x] = GRIS + 9
    # Dew drops: shaded discs with a highlight up and to the left.
    for cx, cy, r in [(70, 250, 16), (118, 268, 9), (430, 240, 21), (476, 272, 11), (300, 276, 7)]:
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                d = math.hypot(x - cx, y - cy) / r
                if d > 1 or not (0 <= x < AMPLADA and 0 <= y < ALCADA):
                    continue
                llum = math.hypot(x - (cx - r * 0.35), y - (cy - r * 0.35)) / (1.4 * r)
                px[y][x] = GOTA + max(0, min(N_GOTA - 1, int((1 - llum) * (N_GOTA - 1))))
    # The name, with a shadow.
    escala, nom = 7, "ORVALIS"
    ample_text = len(nom) * 6 * escala - escala
    x0, y0 = (AMPLADA - ample_text) // 2, 48
    for despl, color in [(3, GRIS + 1), (0, BLANC)]:
        for i, lletra in enumerate(nom):
            for fila, bits in enumerate(LLETRES[lletra]):
                for col, bit in enumerate(bits):
                    if bit != "1":
                        continue
                    for dy in range(escala):
                        for dx in range(escala):
                            x = x0 + (i * 6 + col) * escala + dx + despl
                            y = y0 + fila * escala + dy + despl
                            px[y][x] = color
    return px


def escriu(cami, px, colors):
    fila = (AMPLADA + 3) // 4 * 4
    bits = bytearray()
    for y in range(ALCADA - 1, -1, -1):  # rows from the bottom
        bits += bytes(px[y]) + bytes(fila - AMPLADA)
    taula = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colors)
    desplacament = 14 + 40 + len(taula)
    capcalera = struct.pack("<IiiHHIIiiII", 40, AMPLADA, ALCADA, 1, 8, 0, len(bits), 2835, 2835, 256, 0)
    fitxer = struct.pack("<2sIHHI", b"BM", desplacament + len(bits), 0, 0, desplacament)
    with open(cami, "wb") as f:
        f.write(fitxer + capcalera + taula + bits)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    escriu(sys.argv[1], dibuixa(), paleta())


if __name__ == "__main__":
    main()
