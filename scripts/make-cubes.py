#!/usr/bin/env python3
"""Writes the demo's cube pictures, assets/textures/Cube_<Colour>.png.

Each picture is 32 x 32 RGBA: an isometric cube whose faces are each one flat, fully opaque
shade, fully transparent around it. With pixel (x, y) counted from the top-left corner and
(X, Y) = (x + 0.5, y + 0.5) its centre (no centre lies on an edge):

  top    rhombus (16, 0), (32, 8), (16, 16), (0, 8):  |X - 16| + 2 |Y - 8| < 16
  left   face    (0, 8), (16, 16), (16, 32), (0, 24): X < 16 and 8 + X/2 < Y < 24 + X/2
  right  face    (16, 16), (32, 8), (32, 24), (16, 32): X > 16 and 24 - X/2 < Y < 40 - X/2

Shades, per channel of the cube's colour (0 or 255): top = the colour, left = 3/4 of it
(191), right = 1/2 of it (127), both rounded down.

Run from anywhere; standard library only.
"""

import pathlib
import struct
import zlib

SIZE = 32
COLOURS = {
    "Red": (255, 0, 0),
    "Green": (0, 255, 0),
    "Blue": (0, 0, 255),
    "Yellow": (255, 255, 0),
    "White": (255, 255, 255),
}


def face(x, y):
    """The face that pixel (x, y) belongs to, or None around the cube."""
    cx, cy = x + 0.5, y + 0.5
    if abs(cx - 16) + 2 * abs(cy - 8) < 16:
        return "top"
    if cx < 16 and 8 + cx / 2 < cy < 24 + cx / 2:
        return "left"
    if cx > 16 and 24 - cx / 2 < cy < 40 - cx / 2:
        return "right"
    return None


def pixel(colour, x, y):
    shade = {"top": lambda c: c, "left": lambda c: c * 3 // 4, "right": lambda c: c // 2}
    which = face(x, y)
    if which is None:
        return (0, 0, 0, 0)
    return tuple(shade[which](c) for c in colour) + (255,)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(colour):
    rows = b"".join(
        b"\x00" + bytes(v for x in range(SIZE) for v in pixel(colour, x, y)) for y in range(SIZE)
    )
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(rows, 9))
        + chunk(b"IEND", b"")
    )


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "assets" / "textures"
    folder.mkdir(parents=True, exist_ok=True)
    for name, colour in COLOURS.items():
        (folder / f"Cube_{name}.png").write_bytes(png(colour))


if __name__ == "__main__":
    main()
