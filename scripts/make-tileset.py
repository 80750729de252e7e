#!/usr/bin/env python3
"""Writes the map example's tileset, assets/textures/Tileset.png.

The picture is 4 x 7 cells of 32 x 48 RGBA pixels, numbered in reading order from the top left:

  0 grass, 1 sand, 2 water: a 32 x 32 isometric block in the cell's bottom 32 rows, the same shape
    as the demo's cubes (see make-cubes.py), its top face centred 24 rows above the cell's bottom;
  3 tree: a trunk and a crown standing on the centre of a block's top face, transparent
    elsewhere, to stand on a grass block;
  4 to 7 walkers, red, blue, yellow and white: a figure standing on the centre of a block's top
    face, transparent elsewhere;
  8 to 10 water again, lighter ripples across its top face a step further on in each: with cell
    2 before them, the frames of the water's animation; 11 empty;
  12 to 27 the walkers' walk cycles, 4 frames of each colour in turn, facing right: the figure
    with its arms swinging and a foot stepping out front, then back, and an eye on the right.

With (X, Y) the centre of a pixel counted from the cell's bottom left corner:

  block  the cube of make-cubes.py with its row counted as 31 - Y from the top of the block
  trunk  14 < X < 18 and 24 < Y < 30                          brown (120, 80, 40)
  crown  |X - 16| < 9, 28 < Y < 46 and |X - 16| + |Y - 37| < 14  green (30, 120, 50), lighter
         (50, 150, 70) left of X = 16
  figure 12 < X < 20 and 26 < Y < 42, or a head |X - 16| + |Y - 44| < 3
  ripple on the top face where (X + 2 Y' + 4 f) mod 12 < 2, Y' the block's row from its top,
         f = 1, 2, 3 the frame; lighter (110, 160, 240)
  walk   frame f: arms 20 < X < 22 and 10 < X < 12 from 31 + 2 s and 31 - 2 s, 7 high, with
         s = 1, 0, -1, 0; a foot 18 < X < 23 (f = 0) or 9 < X < 14 (f = 2), 24 < Y < 26; arms
         and feet the figure's colour at 3/4; the eye 17 < X < 19, 44 < Y < 46, (40, 30, 30)

Run from anywhere; standard library only.
"""

import pathlib
import struct
import zlib

WIDTH, HEIGHT = 32, 48
GROUND = {0: (60, 170, 70), 1: (220, 200, 120), 2: (50, 110, 220)}
FIGURES = {4: (220, 40, 40), 5: (40, 60, 220), 6: (240, 200, 30), 7: (250, 250, 250)}


def block(colour, x, y):
    """The block's pixel at (x, y), counted from the cell's bottom left, or None around it."""
    cx, cy = x + 0.5, 31 - y + 0.5
    if y > 31:
        return None
    if abs(cx - 16) + 2 * abs(cy - 8) < 16:
        return colour
    if cx < 16 and 8 + cx / 2 < cy < 24 + cx / 2:
        return tuple(c * 3 // 4 for c in colour)
    if cx > 16 and 24 - cx / 2 < cy < 40 - cx / 2:
        return tuple(c // 2 for c in colour)
    return None


def walking(colour, frame, cx, cy):
    """The pixel of a walk cycle's frame, or None where it is the standing figure's."""
    swing = (1, 0, -1, 0)[frame]
    limb = tuple(c * 3 // 4 for c in colour) + (255,)
    if 17 < cx < 19 and 44 < cy < 46:
        return (40, 30, 30, 255)
    if 20 < cx < 22 and 31 + 2 * swing < cy < 38 + 2 * swing:
        return limb
    if 10 < cx < 12 and 31 - 2 * swing < cy < 38 - 2 * swing:
        return limb
    if 24 < cy < 26 and ((frame == 0 and 18 < cx < 23) or (frame == 2 and 9 < cx < 14)):
        return limb
    return None


def cell(index, x, y):
    """The RGBA pixel (x, y) of cell `index`, counted from its bottom left."""
    cx, cy = x + 0.5, y + 0.5
    if index >= 12:
        colour = FIGURES[4 + (index - 12) // 4]
        shown = walking(colour, (index - 12) % 4, cx, cy)
        return shown if shown is not None else cell(4 + (index - 12) // 4, x, y)
    if index == 11:
        return (0, 0, 0, 0)
    if index >= 8:
        shade = cell(2, x, y)
        row = 31 - y
        on_top = abs(cx - 16) + 2 * abs(row + 0.5 - 8) < 16
        if on_top and y <= 31 and (x + 2 * row + 4 * (index - 7)) % 12 < 2:
            return (110, 160, 240, 255)
        return shade
    if index in FIGURES:
        if (12 < cx < 20 and 26 < cy < 42) or abs(cx - 16) + abs(cy - 44) < 3:
            return FIGURES[index] + (255,)
        return (0, 0, 0, 0)
    if index == 3:
        if abs(cx - 16) < 9 and 28 < cy < 46 and abs(cx - 16) + abs(cy - 37) < 14:
            return ((50, 150, 70) if cx < 16 else (30, 120, 50)) + (255,)
        if 14 < cx < 18 and 24 < cy < 30:
            return (120, 80, 40, 255)
        return (0, 0, 0, 0)
    shade = block(GROUND[index], x, y)
    return (0, 0, 0, 0) if shade is None else shade + (255,)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    columns, cell_rows = 4, 7
    rows = []
    for top in range(HEIGHT * cell_rows):  # PNG rows go from the top
        row = []
        cell_row, y = divmod(top, HEIGHT)
        for px in range(WIDTH * columns):
            column, x = divmod(px, WIDTH)
            row.extend(cell(cell_row * columns + column, x, HEIGHT - 1 - y))
        rows.append(row)
    out = pathlib.Path(__file__).resolve().parent.parent / "assets" / "textures" / "Tileset.png"
    out.write_bytes(png(WIDTH * columns, HEIGHT * cell_rows, rows))


if __name__ == "__main__":
    main()
