#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws bitmap 6001, the kind pictures of the settings dialog's list, and writes
it as kinds.bmp: a strip of pictures of 20 x 16 pixels in 16 colours, white
standing for transparent. Each kind of component in the table of
include/quelmar/ComponentKinds.h has its picture at the index the table gives:

  decoder     a yellow disc with a blue arrow leaving it to the right
  encoder     a blue arrow entering a yellow disc
  converter   a blue bar, a dotted vertical line and a red arrow
  downloader  a black downward arrow joined to a looped line

and a plain horizontal line follows them, unused.

Run it from anywhere: python3 res/make-kind-pictures.py
With --check it writes nothing and fails when kinds.bmp is not what it draws.
"""
import os
import re
import struct
import sys

W, H = 20, 16

# The usual 16-colour palette, as (r, g, b).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, OLIVE, NAVY, GRAY, RED, YELLOW, BLUE, WHITE = 0, 3, 4, 8, 9, 11, 12, 15


class Picture:
    def __init__(self):
        self.px = [[WHITE] * W for _ in range(H)]

    def set(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = c

    def disc(self, cx, cy, r, fill, edge):
        for y in range(H):
            for x in range(W):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if d <= r * r:
                    self.set(x, y, edge if d > (r - 1.2) ** 2 else fill)

    def ring(self, cx, cy, r, c):
        for y in range(H):
            for x in range(W):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if abs(d - r) < 0.6:
                    self.set(x, y, c)

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def arrow_right(self, x0, tip, cy, c, shaft=1):
        """Shaft rows cy-shaft..cy+shaft-1 from x0, a head whose point is at tip."""
        head = 4
        self.rect(x0, cy - shaft, tip - head, cy + shaft - 1, c)
        for i in range(head + 1):
            half = head - i
            self.rect(tip - head + i, cy - half - 1, tip - head + i, cy + half, c)

    def arrow_down(self, cx, y0, tip, c):
        head = 3
        self.rect(cx, y0, cx + 1, tip - head, c)
        for i in range(head + 1):
            half = head - i
            self.rect(cx - half, tip - head + i, cx + 1 + half, tip - head + i, c)


def decoder():
    p = Picture()
    p.disc(6, 7.5, 5.8, YELLOW, OLIVE)
    p.arrow_right(6, 19, 8, BLUE)
    return p


def encoder():
    p = Picture()
    p.disc(13, 7.5, 5.8, YELLOW, OLIVE)
    p.arrow_right(0, 11, 8, BLUE)
    return p


def converter():
    p = Picture()
    p.rect(1, 3, 4, 12, BLUE)
    p.rect(1, 3, 1, 12, NAVY)
    for y in range(1, 15, 2):
        p.set(8, y, BLACK)
    p.arrow_right(10, 19, 8, RED)
    return p


def downloader():
    p = Picture()
    p.arrow_down(9, 0, 9, BLACK)
    p.ring(9.5, 12, 2.5, BLACK)
    p.rect(1, 12, 6, 12, BLACK)
    p.rect(13, 12, 18, 12, BLACK)
    return p


def line():
    p = Picture()
    p.rect(2, 8, 17, 8, BLACK)
    return p


def bmp_bytes(pictures):
    width = W * len(pictures)
    stride = (width * 4 + 31) // 32 * 4
    rows = []
    for y in reversed(range(H)):  # bottom-up
        pixels = [pic.px[y][x] for pic in pictures for x in range(W)]
        data = bytearray()
        for i in range(0, width, 2):
            data.append(pixels[i] << 4 | (pixels[i + 1] if i + 1 < width else 0))
        data.extend(b"\0" * (stride - len(data)))
        rows.append(bytes(data))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    image = b"".join(rows)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, H, 1, 4, 0, len(image), 2835, 2835, 16, 16)
    return header + info + palette + image


DRAWINGS = {"decoder": decoder, "encoder": encoder, "converter": converter, "downloader": downloader}

# One row of kComponentKinds: {kTypeDecoder, "decoder", "Decoders", 0, true},
KIND_ROW = re.compile(r'\{\s*kType\w+\s*,\s*"(\w+)"\s*,\s*"[^"]*"\s*,\s*(\d+)\s*,\s*(?:true|false)\s*\}')


def kind_pictures(header):
    """The kinds' pictures in the order of their picture indexes."""
    with open(header) as f:
        rows = [(int(picture), name) for name, picture in KIND_ROW.findall(f.read())]
    if sorted(p for p, _ in rows) != list(range(len(rows))):
        raise SystemExit(f"{header}: the picture indexes are not 0 to {len(rows) - 1}")
    return [DRAWINGS[name]() for _, name in sorted(rows)]


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    header = os.path.join(here, "..", "include", "quelmar", "ComponentKinds.h")
    out = os.path.join(here, "kinds.bmp")
    drawn = bmp_bytes(kind_pictures(header) + [line()])
    if "--check" in sys.argv[1:]:
        with open(out, "rb") as f:
            if f.read() != drawn:
                raise SystemExit(f"{out} is not what {sys.argv[0]} draws from {header}: run it again")
    else:
        with open(out, "wb") as f:
            f.write(drawn)
        print(out)
