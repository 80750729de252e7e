#!/usr/bin/env python3
"""Writes the example maps under assets/maps/ and their tileset pictures, and on request a large
map for the loading benchmark and the fuzzer's seed corpus.

    scripts/make-maps.py                      # assets/maps/, each map and tileset also as JSON
    scripts/make-maps.py --big FILE.tmx       # 1024 x 1024 isometric, four layers, zlib
    scripts/make-maps.py --seeds DIRECTORY    # each map and its tilesets in one file, NUL apart;
                                              # *.world.seed: a project, a world and its files
    scripts/make-maps.py --hostile DIRECTORY  # small maps that claim gigabytes (--huge: and 1 GB)

Every picture is RGBA with a gradient across it, so that a flipped or turned tile never looks
like the upright one, and a shape cut out of transparency. Standard library only; the same run
always writes the same bytes.
"""

import argparse
import base64
import gzip
import json
import pathlib
import random
import re
import struct
import xml.etree.ElementTree as ElementTree
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
MAPS = ROOT / "assets" / "maps"
REFERENCES = ROOT / "tests" / "assets" / "references"

PALETTE = [
    (200, 60, 40), (60, 170, 70), (50, 90, 200), (220, 190, 50),
    (150, 70, 190), (40, 180, 180), (230, 120, 30), (120, 120, 120),
]

H_FLIP, V_FLIP, D_FLIP, HEX_120 = 0x80000000, 0x40000000, 0x20000000, 0x10000000


# ---------------------------------------------------------------------------------------------
# Pictures

def png(width, height, pixel):
    """A PNG of width x height whose pixel (x, y), top-left first, is pixel(x, y) = RGBA."""
    rows = b"".join(
        b"\x00" + bytes(v for x in range(width) for v in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def shade(colour, x, y, alpha=255):
    r, g, b = colour
    return (min(255, r + 2 * x) % 256, min(255, g + 3 * y) % 256, (b + x * y) % 256, alpha)


def diamond(w, h, x, y):
    """Pixel (x, y) of a w x h box lies inside the diamond touching its edges' middles."""
    cx, cy = x + 0.5, y + 0.5
    return abs(cx - w / 2) / (w / 2) + abs(cy - h / 2) / (h / 2) < 1


def floor_tile(k):
    """64 x 32: a diamond, magenta around it (the tileset keys magenta out)."""
    def pixel(x, y):
        return shade(PALETTE[k], x, y) if diamond(64, 32, x, y) else (255, 0, 255, 255)
    return pixel


def block_tile(k):
    """64 x 64: a pillar standing on the 64 x 32 diamond at the bottom, 32 pixels tall; tile 3
    is half transparent."""
    alpha = 160 if k == 3 else 255

    def pixel(x, y):
        if not any(diamond(64, 32, x, y - top) for top in range(33)):
            return (0, 0, 0, 0)
        face = 0 if diamond(64, 32, x, y) else (30 if x < 32 else 60)
        r, g, b, a = shade(PALETTE[k], x, y, alpha)
        return (max(0, r - face), max(0, g - face), max(0, b - face), a)
    return pixel


def square_tile(k, w, h):
    """w x h: a frame and a corner notch cut out."""
    def pixel(x, y):
        if x < 4 and y < 4:
            return (0, 0, 0, 0)
        border = x in (0, w - 1) or y in (0, h - 1)
        return (20, 20, 20, 255) if border else shade(PALETTE[k], x, y)
    return pixel


def hex_tile(k, w, h, side):
    """w x h: a hexagon with sides of `side` on its left and right, as a hexagonal map's rows
    staggered along y hold them."""
    def pixel(x, y):
        dx, dy = abs(x + 0.5 - w / 2) / (w / 2), abs(y + 0.5 - h / 2) - side / 2
        inside = dx + dy / ((h - side) / 2) < 1
        return shade(PALETTE[k], x, y) if inside else (0, 0, 0, 0)
    return pixel


def prop(k, w, h):
    """A w x h object standing on its bottom edge: an ellipse over a stem."""
    def pixel(x, y):
        cx, cy = x + 0.5, y + 0.5
        crown = ((cx - w / 2) / (w / 2)) ** 2 + ((cy - h / 3) / (h / 3)) ** 2 < 1
        stem = abs(cx - w / 2) < w / 8 and cy > h / 3
        return shade(PALETTE[k], x, y) if crown or stem else (0, 0, 0, 0)
    return pixel


def atlas(tiles, w, h, columns, margin, spacing):
    """One picture holding `tiles` (pixel functions) in a grid."""
    rows = (len(tiles) + columns - 1) // columns
    width = 2 * margin + columns * w + (columns - 1) * spacing
    height = 2 * margin + rows * h + (rows - 1) * spacing

    def pixel(x, y):
        cx, cy = x - margin, y - margin
        col, row = cx // (w + spacing), cy // (h + spacing)
        ix, iy = cx - col * (w + spacing), cy - row * (h + spacing)
        k = row * columns + col
        if cx < 0 or cy < 0 or ix >= w or iy >= h or col >= columns or k >= len(tiles):
            return (255, 0, 255, 255)  # never shows when the tile grid is read right
        return tiles[k](ix, iy)
    return png(width, height, pixel)


# ---------------------------------------------------------------------------------------------
# Layer data

def zstd_frame(data):
    """A zstd frame of raw blocks: valid, uncompressed."""
    out = struct.pack("<IB", 0xFD2FB528, 0xE0) + struct.pack("<Q", len(data))
    blocks = [data[i:i + 131072] for i in range(0, len(data), 131072)] or [b""]
    for i, block in enumerate(blocks):
        last = 1 if i == len(blocks) - 1 else 0
        out += struct.pack("<I", last | (len(block) << 3))[:3] + block
    return out


def data(cells, width, encoding):
    """The <data> element of `cells` (gids, row by row) in one of the encodings."""
    if encoding == "xml":
        return "<data>\n" + "".join(f'   <tile gid="{g}"/>\n' if g else "   <tile/>\n"
                                    for g in cells) + "  </data>"
    if encoding == "csv":
        rows = [",".join(str(g) for g in cells[i:i + width]) for i in range(0, len(cells), width)]
        return '<data encoding="csv">\n' + ",\n".join(rows) + "\n</data>"
    raw = struct.pack(f"<{len(cells)}I", *cells)
    packed = {
        "base64": lambda b: b,
        "zlib": lambda b: zlib.compress(b, 9),
        "gzip": lambda b: gzip.compress(b, 9, mtime=0),
        "zstd": zstd_frame,
    }[encoding](raw)
    compression = "" if encoding == "base64" else f' compression="{encoding}"'
    return (f'<data encoding="base64"{compression}>\n   ' +
            base64.b64encode(packed).decode() + "\n  </data>")


def properties(values, indent="  "):
    if not values:
        return ""
    lines = [f"{indent}<properties>"]
    for name, kind, value in values:
        lines.append(f'{indent} <property name="{name}" type="{kind}" value="{value}"/>')
    lines.append(f"{indent}</properties>")
    return "\n".join(lines) + "\n"


def tile_layer(lid, name, cells, width, height, encoding, extra="", props=()):
    return (f' <layer id="{lid}" name="{name}" width="{width}" height="{height}"{extra}>\n' +
            properties(props) + f"  {data(cells, width, encoding)}\n </layer>\n")


def map_document(attributes, tilesets, layers, props=()):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<map version="1.10" {attributes}>\n' +
            properties(props, " ") + "".join(tilesets) + "".join(layers) + "</map>\n")


# ---------------------------------------------------------------------------------------------
# Tilesets

FLOOR = (' <tileset firstgid="{first}" name="floor" tilewidth="64" tileheight="32" tilecount="4"'
         ' columns="2">\n'
         '  <image source="floor.png" trans="ff00ff" width="128" height="64"/>\n'
         '  <tile id="1"><properties><property name="walkable" type="bool" value="true"/>'
         '</properties></tile>\n'
         ' </tileset>\n')

BLOCKS_TSX = ('<?xml version="1.0" encoding="UTF-8"?>\n'
              '<tileset version="1.10" name="blocks" tilewidth="64" tileheight="64" spacing="2"'
              ' margin="1" tilecount="8" columns="4">\n'
              ' <image source="blocks.png" width="264" height="132"/>\n'
              ' <tile id="2" type="wall">\n'
              '  <properties>\n'
              '   <property name="height" type="int" value="32"/>\n'
              '   <property name="colour" type="color" value="#ff3050c8"/>\n'
              '  </properties>\n'
              ' </tile>\n'
              # Kept as data: the editor's terrain rules.
              ' <wangsets>\n'
              '  <wangset name="ground" type="corner" tile="0">\n'
              '   <wangcolor name="grass" color="#ff00ff00" tile="1" probability="1"/>\n'
              '   <wangcolor name="rock" color="#ff808080" tile="2" probability="0.5"/>\n'
              '   <wangtile tileid="0" wangid="0,1,0,1,0,1,0,1"/>\n'
              '   <wangtile tileid="3" wangid="0,1,0,2,0,2,0,1"/>\n'
              '  </wangset>\n'
              ' </wangsets>\n'
              '</tileset>\n')

PROP_SIZES = [(32, 48), (48, 32), (64, 96)]
PROPS_TSX = ('<?xml version="1.0" encoding="UTF-8"?>\n'
             '<tileset version="1.10" name="props" tilewidth="64" tileheight="96" tilecount="3"'
             ' columns="0" objectalignment="bottom">\n'
             ' <tileoffset x="2" y="-3"/>\n'
             ' <grid orientation="orthogonal" width="1" height="1"/>\n' +
             "".join(f' <tile id="{k}">\n  <image source="prop-{k}.png" width="{w}" height="{h}"/>\n'
                     ' </tile>\n' for k, (w, h) in enumerate(PROP_SIZES)) +
             '</tileset>\n')

SQUARES = (' <tileset firstgid="{first}" name="squares" tilewidth="32" tileheight="32"'
           ' spacing="1" margin="2" tilecount="6" columns="3">\n'
           '  <tileoffset x="0" y="0"/>\n'
           '  <image source="squares.png" width="102" height="69"/>\n'
           ' </tileset>\n')

# The editor's project: the custom types the maps' properties use.
PROJECT = {
    "automappingRulesFile": "", "commands": [], "extensionsPath": "extensions", "folders": ["."],
    "propertyTypes": [
        {"id": 1, "name": "Kind", "type": "enum", "storageType": "string",
         "values": ["orc", "elf", "troll"], "valuesAsFlags": False},
        {"id": 2, "name": "Powers", "type": "enum", "storageType": "int",
         "values": ["fly", "swim", "burn"], "valuesAsFlags": True},
        {"id": 3, "name": "Point", "type": "class", "color": "#ff000000", "drawFill": True,
         "useAs": ["property"],
         "members": [{"name": "x", "type": "int", "value": 0},
                     {"name": "y", "type": "int", "value": 0}]},
        {"id": 4, "name": "Enemy", "type": "class", "color": "#ffa0a0a4", "drawFill": True,
         "useAs": ["property", "object"],
         "members": [{"name": "hp", "type": "int", "value": 10},
                     {"name": "speed", "type": "float", "value": 1.5},
                     {"name": "kind", "type": "string", "propertyType": "Kind", "value": "orc"},
                     {"name": "home", "type": "class", "propertyType": "Point",
                      "value": {"y": 7}}]},
    ],
}

# A tree of the props, as the map's objects 6 and 7 use it.
TREE_TX = ('<?xml version="1.0" encoding="UTF-8"?>\n'
           '<template>\n'
           ' <tileset firstgid="1" source="props.tsx"/>\n'
           ' <object name="tree" type="scenery" gid="1" width="32" height="48">\n' +
           properties([("age", "int", "120"), ("leaves", "bool", "true")], "  ") +
           ' </object>\n'
           '</template>\n')

HEX = (' <tileset firstgid="{first}" name="hex" tilewidth="64" tileheight="48" tilecount="4"'
       ' columns="2">\n'
       '  <image source="hex.png" width="128" height="96"/>\n'
       ' </tileset>\n')

WIDE = (' <tileset firstgid="{first}" name="wide" tilewidth="48" tileheight="40" tilecount="2"'
        ' columns="2">\n'
        '  <tileoffset x="-4" y="6"/>\n'
        '  <image source="wide.png" width="96" height="40"/>\n'
        ' </tileset>\n')


def pictures():
    files = {
        "floor.png": atlas([floor_tile(k) for k in range(4)], 64, 32, 2, 0, 0),
        "blocks.png": atlas([block_tile(k) for k in range(8)], 64, 64, 4, 1, 2),
        "squares.png": atlas([square_tile(k, 32, 32) for k in range(6)], 32, 32, 3, 2, 1),
        "wide.png": atlas([square_tile(k + 4, 48, 40) for k in range(2)], 48, 40, 2, 0, 0),
        "hex.png": atlas([hex_tile(k, 64, 48, 24) for k in range(4)], 64, 48, 2, 0, 0),
    }
    for k, (w, h) in enumerate(PROP_SIZES):
        files[f"prop-{k}.png"] = png(w, h, prop(k + 2, w, h))
    return files


# ---------------------------------------------------------------------------------------------
# Maps

def scatter(rng, count, choices, density):
    return [rng.choice(choices) if rng.random() < density else 0 for _ in range(count)]


def turns(rng, gid):
    """A hexagonal map's gid mirrored and turned by sixths: the diagonal bit turns it 60°, the
    120° bit 120°."""
    mirrors = rng.choice([0, H_FLIP, V_FLIP, H_FLIP | V_FLIP])
    return gid | mirrors | rng.choice([0, D_FLIP, HEX_120, D_FLIP | HEX_120])


def flips(rng, gid, diagonal=True):
    bits = [0, H_FLIP, V_FLIP, H_FLIP | V_FLIP]
    if diagonal:
        bits += [D_FLIP, D_FLIP | H_FLIP, D_FLIP | V_FLIP, D_FLIP | H_FLIP | V_FLIP]
    return gid | rng.choice(bits) if gid else 0


MAP_PROPS = [("title", "string", "Generated"), ("level", "int", "3"), ("gravity", "float", "9.81"),
             ("dark", "bool", "false"), ("sky", "color", "#ff87aaff"),
             ("music", "file", "sounds/theme.ogg"), ("spawn", "object", "2")]


def isometric():
    rng = random.Random(17)
    w, h = 10, 10
    floor = [1 + rng.randrange(4) for _ in range(w * h)]
    floor = [flips(rng, g, diagonal=False) if i % 7 == 0 else g for i, g in enumerate(floor)]
    blocks = [flips(rng, g) if g else 0 for g in scatter(rng, w * h, range(5, 13), 0.25)]
    props = scatter(rng, w * h, range(13, 16), 0.12)
    shade = scatter(rng, w * h, range(5, 9), 0.1)
    layers = [
        ' <group id="10" name="world">\n',
        tile_layer(1, "floor", floor, w, h, "csv", props=[("kind", "string", "ground")]),
        tile_layer(2, "blocks", blocks, w, h, "zlib"),
        ' </group>\n',
        ' <group id="11" name="decor" offsetx="8" offsety="-4" opacity="0.8">\n',
        tile_layer(3, "props", props, w, h, "zstd"),
        tile_layer(4, "shade", shade, w, h, "xml", ' opacity="0.5" tintcolor="#c0ffa080"'),
        ' </group>\n',
        ' <objectgroup id="5" name="things" draworder="topdown">\n'
        '  <object id="1" name="tree" type="scenery" gid="13" x="96" y="160" width="32" height="48">\n'
        + properties([("age", "int", "120"), ("friend", "object", "2")], "   ") +
        '  </object>\n'
        '  <object id="2" name="spawn" gid="15" x="224" y="96" width="64" height="96">\n'
        # Of the project's types (kelo.tiled-project): members not given take the defaults.
        '   <properties>\n'
        '    <property name="enemy" type="class" propertytype="Enemy">\n'
        '     <properties>\n'
        '      <property name="hp" type="int" value="25"/>\n'
        '      <property name="home" type="class" propertytype="Point">\n'
        '       <properties><property name="x" type="int" value="3"/></properties>\n'
        '      </property>\n'
        '     </properties>\n'
        '    </property>\n'
        '    <property name="kind" type="string" propertytype="Kind" value="elf"/>\n'
        '    <property name="powers" type="int" propertytype="Powers" value="5"/>\n'
        '    <property name="wards" type="string" propertytype="Powers" value="swim,burn"/>\n'
        '   </properties>\n'
        '  </object>\n'
        f'  <object id="3" gid="{14 | H_FLIP}" x="192" y="256" width="72" height="48" rotation="30"/>\n'
        '  <object id="4" name="hidden" gid="14" x="64" y="64" width="48" height="32" visible="0"/>\n'
        '  <object id="5" name="area" x="10" y="20" width="30" height="40"/>\n'
        # Made from the template: as it is, and with a name, a flip and a property of its own.
        '  <object id="6" template="tree.tx" x="300" y="200"/>\n'
        f'  <object id="7" template="tree.tx" name="old tree" gid="{13 | H_FLIP}" x="140" y="300">\n'
        + properties([("age", "int", "300")], "   ") +
        '  </object>\n'
        '  <object id="8" name="pond" x="200" y="120" width="40" height="24"><ellipse/></object>\n'
        '  <object id="9" name="fence" x="20" y="200"><polygon points="0,0 30,-10 60,5.5"/></object>\n'
        '  <object id="10" name="sign" x="40" y="40" width="80" height="20">'
        '<text wrap="1">Hello, map</text></object>\n'
        ' </objectgroup>\n',
        tile_layer(6, "hidden", floor, w, h, "base64", ' visible="0"'),
    ]
    return map_document(
        f'orientation="isometric" renderorder="right-down" width="{w}" height="{h}" '
        'tilewidth="64" tileheight="32" infinite="0" backgroundcolor="#203040" nextlayerid="12" '
        'nextobjectid="11"',
        [FLOOR.format(first=1), ' <tileset firstgid="5" source="blocks.tsx"/>\n',
         ' <tileset firstgid="13" source="props.tsx"/>\n'], layers, MAP_PROPS)


def staggered(axis, index, encoding, w, h):
    rng = random.Random(axis + index)
    floor = [1 + rng.randrange(4) for _ in range(w * h)]
    blocks = [flips(rng, g) if g else 0 for g in scatter(rng, w * h, range(5, 13), 0.3)]
    return map_document(
        f'orientation="staggered" renderorder="right-down" width="{w}" height="{h}" '
        f'tilewidth="64" tileheight="32" infinite="0" staggeraxis="{axis}" '
        f'staggerindex="{index}"',
        [FLOOR.format(first=1), ' <tileset firstgid="5" source="blocks.tsx"/>\n'],
        [tile_layer(1, "floor", floor, w, h, encoding),
         tile_layer(2, "blocks", blocks, w, h, encoding, ' offsetx="3" offsety="5"')])


def orthogonal(order="right-up"):
    rng = random.Random(5)
    w, h = 12, 9
    ground = [flips(rng, 1 + rng.randrange(6)) for _ in range(w * h)]
    wide = scatter(rng, w * h, [7, 8], 0.35)
    return map_document(
        f'orientation="orthogonal" renderorder="{order}" width="{w}" height="{h}" '
        'tilewidth="32" tileheight="32" infinite="0" backgroundcolor="#80102030"',
        [SQUARES.format(first=1), WIDE.format(first=7)],
        [tile_layer(1, "ground", ground, w, h, "gzip"),
         tile_layer(2, "wide", wide, w, h, "csv", ' tintcolor="#ffd0d0ff"')])


def animated():
    """Squares whose first two tiles play animations: frames of unequal lengths, and a pair."""
    rng = random.Random(8)
    w, h = 8, 6
    cells = [1 + rng.randrange(3) for _ in range(w * h)]
    squares = SQUARES.format(first=1).replace(
        ' </tileset>\n',
        '  <tile id="0">\n   <animation>\n    <frame tileid="0" duration="100"/>\n'
        '    <frame tileid="3" duration="50"/>\n    <frame tileid="5" duration="200"/>\n'
        '   </animation>\n  </tile>\n'
        '  <tile id="1">\n   <animation>\n    <frame tileid="1" duration="250"/>\n'
        '    <frame tileid="2" duration="250"/>\n   </animation>\n  </tile>\n </tileset>\n')
    return map_document(
        f'orientation="orthogonal" renderorder="right-down" width="{w}" height="{h}" '
        'tilewidth="32" tileheight="32" infinite="0"',
        [squares],
        [tile_layer(1, "water", cells, w, h, "csv")])


ENCODINGS = ["xml", "csv", "base64", "zlib", "gzip", "zstd"]


def encodings():
    """One layer per encoding, all holding the same cells."""
    rng = random.Random(6)
    w, h = 7, 5
    cells = [flips(rng, g) for g in scatter(rng, w * h, range(1, 7), 0.8)]
    return map_document(
        f'orientation="orthogonal" renderorder="right-down" width="{w}" height="{h}" '
        'tilewidth="32" tileheight="32" infinite="0"',
        [SQUARES.format(first=1)],
        [tile_layer(i + 1, e, cells, w, h, e) for i, e in enumerate(ENCODINGS)])


def infinite():
    rng = random.Random(7)
    chunks = []
    for cy, cx in [(-16, -16), (-16, 0), (0, 0), (16, -32)]:
        cells = scatter(rng, 256, range(1, 5), 0.6)
        body = data(cells, 16, "csv").replace('<data encoding="csv">', "").replace("</data>", "")
        chunks.append(f'   <chunk x="{cx}" y="{cy}" width="16" height="16">{body}</chunk>\n')
    return map_document(
        'orientation="isometric" renderorder="right-down" width="30" height="20" '
        'tilewidth="64" tileheight="32" infinite="1"',
        [FLOOR.format(first=1)],
        [' <layer id="1" name="ground" width="30" height="20">\n  <data encoding="csv">\n' +
         "".join(chunks) + "  </data>\n </layer>\n"])


def hexagonal():
    """Hexagons in rows staggered along y, with tall blocks standing on them."""
    rng = random.Random(61)
    w, h = 8, 9
    ground = [turns(rng, 1 + rng.randrange(4)) for _ in range(w * h)]
    blocks = [g + 4 if g else 0 for g in scatter(rng, w * h, range(1, 9), 0.2)]
    return map_document(
        f'orientation="hexagonal" renderorder="right-down" width="{w}" height="{h}" '
        'tilewidth="64" tileheight="48" infinite="0" hexsidelength="24" staggeraxis="y" '
        'staggerindex="odd"',
        [HEX.format(first=1), ' <tileset firstgid="5" source="blocks.tsx"/>\n'],
        [tile_layer(1, "ground", ground, w, h, "zlib"),
         tile_layer(2, "blocks", blocks, w, h, "csv", ' offsetx="-4" offsety="-10"')])


FITTED = (' <tileset firstgid="{first}" name="fitted" tilewidth="64" tileheight="96" tilecount="3"'
          ' columns="0" tilerendersize="grid" fillmode="preserve-aspect-fit">\n' +
          "".join(f' <tile id="{k}">\n  <image source="prop-{k}.png" width="{w}" height="{h}"/>\n'
                  ' </tile>\n' for k, (w, h) in enumerate(PROP_SIZES)) +
          ' </tileset>\n')


IMAGE_SIZES = {"wide.png": (96, 40), **{f"prop-{k}.png": size for k, size in enumerate(PROP_SIZES)}}


def image_layer(lid, name, source, attributes):
    w, h = IMAGE_SIZES.get(source, (0, 0))
    image = f'  <image source="{source}" width="{w}" height="{h}"/>\n' if source else ""
    return f' <imagelayer id="{lid}" name="{name}"{attributes}>\n{image} </imagelayer>\n'


def parallax():
    """Image layers, repeated over the whole picture, or along x, tinted and half opaque, and
    layers of every kind scrolling at their own pace about the map's parallax origin; props
    fitted into the cells they stand in."""
    rng = random.Random(9)
    w, h = 8, 5
    hills = scatter(rng, w * h, range(1, 7), 0.5)
    props = scatter(rng, w * h, [7, 8, 9], 0.5)
    birds = "".join(f'  <object id="{k + 1}" gid="{g}" x="{x}" y="{y}" width="32" height="32"/>\n'
                    for k, (g, x, y) in enumerate([(2, 20, 60), (5, 150, 40), (3, 230, 120)]))
    return map_document(
        f'orientation="orthogonal" renderorder="right-down" width="{w}" height="{h}" '
        'tilewidth="32" tileheight="32" infinite="0" parallaxoriginx="64" parallaxoriginy="32"',
        [SQUARES.format(first=1), FITTED.format(first=7)],
        [image_layer(7, "rain", "prop-1.png", ' repeatx="1" repeaty="1"'),
         image_layer(1, "sky", "wide.png", ' offsetx="-20" offsety="8" opacity="0.5"'
                     ' tintcolor="#ffa0c0ff" repeatx="1" parallaxx="0.25" parallaxy="0.5"'),
         ' <group id="2" name="far" parallaxx="0.5" offsety="6">\n' +
         tile_layer(3, "hills", hills, w, h, "csv", ' parallaxy="0.8"') + ' </group>\n',
         tile_layer(4, "props", props, w, h, "csv"),
         f' <objectgroup id="5" name="birds" parallaxx="1.5">\n{birds} </objectgroup>\n',
         image_layer(6, "sun", "prop-2.png", ' offsetx="200" offsety="-30" parallaxx="0"'
                     ' parallaxy="0"'),
         image_layer(8, "empty", "", "")])


def region(x, y):
    """A small orthogonal map of the squares, for the world found by a pattern."""
    rng = random.Random(100 + 10 * x + y)
    w, h = 4, 3
    ground = [1 + rng.randrange(6) for _ in range(w * h)]
    return map_document(
        f'orientation="orthogonal" renderorder="right-down" width="{w}" height="{h}" '
        'tilewidth="32" tileheight="32" infinite="0"',
        [SQUARES.format(first=1)], [tile_layer(1, "ground", ground, w, h, "csv")])


REGIONS = [(0, 0), (1, 0), (0, 1)]

# Maps listed with their places, of both formats; and maps found by their names' numbers.
WORLDS = {
    "world.world": {"maps": [
        {"fileName": "orthogonal.tmx", "x": 0, "y": 0, "width": 384, "height": 288},
        {"fileName": "encodings.tmj", "x": 384, "y": 64, "width": 224, "height": 160},
        {"fileName": "staggered-y.tmx", "x": 0, "y": 288, "width": 608, "height": 208},
    ], "onlyShowAdjacentMaps": False, "type": "world"},
    "regions.world": {"patterns": [
        {"regexp": "region-(\\d+)-(\\d+)\\.tmx", "multiplierX": 128, "multiplierY": 96,
         "offsetX": 0, "offsetY": 0},
    ], "onlyShowAdjacentMaps": False, "type": "world"},
}


def maps():
    return {
        **{f"region-{x}-{y}.tmx": region(x, y) for x, y in REGIONS},
        "isometric.tmx": isometric(),
        "staggered-y.tmx": staggered("y", "odd", "gzip", 9, 12),
        "staggered-x.tmx": staggered("x", "even", "base64", 11, 8),
        "orthogonal.tmx": orthogonal(),
        "encodings.tmx": encodings(),
        "hexagonal.tmx": hexagonal(),
        "infinite.tmx": infinite(),
        "animated.tmx": animated(),
        "parallax.tmx": parallax(),
    }


# ---------------------------------------------------------------------------------------------
# JSON twins: each TMX or TSX document as the editor's JSON format writes it

TEXTS = {"name", "class", "type", "source", "image", "encoding", "compression", "orientation",
         "renderorder", "staggeraxis", "staggerindex", "draworder", "tintcolor", "color",
         "backgroundcolor", "transparentcolor", "version", "tiledversion", "objectalignment",
         "template", "tilerendersize", "fillmode", "propertytype", "value", "points"}
FLAGS = {"visible", "infinite", "repeatx", "repeaty", "locked"}
LAYERS = {"layer": "tilelayer", "objectgroup": "objectgroup", "imagelayer": "imagelayer",
          "group": "group"}


def json_value(name, text):
    if name in FLAGS:
        return text in ("1", "true")
    if name in TEXTS:
        return text
    try:
        return int(text)
    except ValueError:
        return float(text)


def json_attributes(element):
    out = {}
    for name, text in element.attrib.items():
        out[name] = json_value(name, text)
    return out


def json_scalar(prop):
    kind = prop.get("type", "string")
    if kind == "class":
        return {p.get("name"): json_scalar(p) for p in prop.findall("properties/property")}
    text = prop.get("value", prop.text or "")
    return {"int": int, "object": int, "float": float,
            "bool": lambda t: t in ("1", "true")}.get(kind, str)(text)


def json_properties(element):
    found = element.find("properties")
    if found is None:
        return {}
    props = []
    for prop in found.findall("property"):
        entry = {"name": prop.get("name"), "type": prop.get("type", "string")}
        if prop.get("propertytype"):
            entry["propertytype"] = prop.get("propertytype")
        entry["value"] = json_scalar(prop)
        props.append(entry)
    return {"properties": props}


def json_image(element, out):
    image = element.find("image")
    if image is not None:
        out["image"] = image.get("source")
        for name, key in (("width", "imagewidth"), ("height", "imageheight")):
            if image.get(name):
                out[key] = int(image.get(name))
        if image.get("trans"):
            out["transparentcolor"] = "#" + image.get("trans")


def json_cells(data):
    """The cells of a <data> or <chunk> element: a list of gids, or the base64 text."""
    encoding = data.get("encoding") if data.tag == "data" else None
    if data.findall("tile"):
        return [int(t.get("gid", "0")) for t in data.findall("tile")]
    text = (data.text or "").strip()
    if "," in text or text.isdigit() or encoding == "csv":
        return [int(v) for v in text.replace("\n", "").split(",") if v.strip()]
    return text


def json_object(element):
    entry = json_attributes(element)
    if "template" in entry:
        entry["template"] = entry["template"][:-3] + ".tj"
    for shape in ("ellipse", "point"):
        if element.find(shape) is not None:
            entry[shape] = True
    for shape in ("polygon", "polyline"):
        found = element.find(shape)
        if found is not None:
            entry[shape] = [dict(zip("xy", (json_value("x", v) for v in pair.split(","))))
                            for pair in found.get("points").split()]
    text = element.find("text")
    if text is not None:
        entry["text"] = {**json_attributes(text), "text": text.text or ""}
        if "wrap" in entry["text"]:
            entry["text"]["wrap"] = entry["text"]["wrap"] == 1
    entry.update(json_properties(element))
    return entry


def json_tileset(element, twins):
    out = json_attributes(element)
    if "source" in out:
        out["source"] = twins(out["source"])
        return out
    offset = element.find("tileoffset")
    if offset is not None:
        out["tileoffset"] = json_attributes(offset)
    grid = element.find("grid")
    if grid is not None:
        out["grid"] = json_attributes(grid)
    json_image(element, out)
    tiles = []
    for tile in element.findall("tile"):
        entry = json_attributes(tile)
        json_image(tile, entry)
        entry.update(json_properties(tile))
        frames = tile.findall("animation/frame")
        if frames:
            entry["animation"] = [json_attributes(f) for f in frames]
        tiles.append(entry)
    if tiles:
        out["tiles"] = tiles
    sets = []
    for wangset in element.findall("wangsets/wangset"):
        sets.append({**json_attributes(wangset),
                     "colors": [json_attributes(c) for c in wangset.findall("wangcolor")],
                     "wangtiles": [{"tileid": int(t.get("tileid")),
                                    "wangid": [int(v) for v in t.get("wangid").split(",")]}
                                   for t in wangset.findall("wangtile")]})
    if sets:
        out["wangsets"] = sets
    out.update(json_properties(element))
    return out


def json_layer(element):
    out = {"type": LAYERS[element.tag], **json_attributes(element)}
    # The editor always writes these, and reads a layer without them as hidden and transparent.
    out.setdefault("opacity", 1)
    out.setdefault("visible", True)
    out.update(json_properties(element))
    if element.tag == "layer":
        data = element.find("data")
        chunks = data.findall("chunk")
        if chunks:
            out["chunks"] = [{**json_attributes(c), "data": json_cells(c)} for c in chunks]
        else:
            out["data"] = json_cells(data)
        if data.get("encoding") == "base64":
            out["encoding"] = "base64"
            if data.get("compression"):
                out["compression"] = data.get("compression")
    elif element.tag == "objectgroup":
        objects = []
        for child in element.findall("object"):
            objects.append(json_object(child))
        out["objects"] = objects
    elif element.tag == "group":
        out["layers"] = [json_layer(c) for c in element if c.tag in LAYERS]
    json_image(element, out)
    return out


def json_twin(text):
    """The JSON text of the TMX or TSX document `text`, naming the tilesets' JSON twins."""
    root = ElementTree.fromstring(text)

    def twins(source):
        return source[:-4] + ".tsj" if source.endswith(".tsx") else source

    if root.tag == "tileset":
        out = {"type": "tileset", **json_tileset(root, twins)}
    elif root.tag == "template":
        out = {"type": "template", "tileset": json_tileset(root.find("tileset"), twins),
               "object": json_object(root.find("object"))}
    else:
        out = {"type": "map", **json_attributes(root)}
        out.update(json_properties(root))
        out["tilesets"] = [json_tileset(t, twins) for t in root.findall("tileset")]
        out["layers"] = [json_layer(c) for c in root if c.tag in LAYERS]
    # Arrays of numbers on one line, as the editor writes a layer's data.
    text = json.dumps(out, indent=1)
    return re.sub(r"\[\s*(-?\d+(?:,\s*-?\d+)*)\s*\]",
                  lambda m: "[" + ", ".join(m.group(1).replace(",", " ").split()) + "]",
                  text) + "\n"


def twin_name(name):
    stem, suffix = name.rsplit(".", 1)
    return stem + {"tmx": ".tmj", "tsx": ".tsj", "tx": ".tj"}[suffix]


def big(path):
    """1024 x 1024 isometric map of four layers, zlib-compressed, tiles from the blocks."""
    rng = random.Random(1024)
    w = h = 1024
    layers = []
    for k, density in enumerate([1.0, 0.3, 0.1, 0.05]):
        cells = [1 + rng.randrange(4) if rng.random() < density else 0 for _ in range(w * h)]
        if k > 0:
            cells = [g + 4 if g else 0 for g in cells]
        layers.append(tile_layer(k + 1, f"layer {k}", cells, w, h, "zlib"))
    text = map_document(
        f'orientation="isometric" renderorder="right-down" width="{w}" height="{h}" '
        'tilewidth="64" tileheight="32" infinite="0"',
        [FLOOR.format(first=1), ' <tileset firstgid="5" source="blocks.tsx"/>\n'], layers)
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    write_assets(path.parent, maps_too=False)


def plain_png(width, height, channels, value):
    """A PNG of one colour, every sample `value`: a few hundred kilobytes for a picture of a
    gigabyte. Channels 1 to 4: grey, grey and alpha, RGB, RGBA."""
    kind = {1: 0, 2: 4, 3: 2, 4: 6}[channels]
    row = b"\x00" + bytes([value]) * (width * channels)
    packer = zlib.compressobj(9)
    packed = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()

    def chunk(name, body):
        return struct.pack(">I", len(body)) + name + body + struct.pack(">I", zlib.crc32(name + body))

    header = struct.pack(">IIBBBBB", width, height, 8, kind, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", packed) +
            chunk(b"IEND", b""))


def zstd_zeros(size):
    """A zstd frame of `size` zero bytes in run-length blocks of 128 KiB: 4 bytes each."""
    out = struct.pack("<IB", 0xFD2FB528, 0xE0) + struct.pack("<Q", size)
    blocks = [131072] * (size // 131072) + ([size % 131072] if size % 131072 else [])
    for i, length in enumerate(blocks):
        last = 1 if i == len(blocks) - 1 else 0
        out += struct.pack("<I", last | 1 << 1 | length << 3)[:3] + b"\x00"
    return out


def hostile(folder, huge=False):
    """Maps within every limit on what they may claim, which cost gigabytes when what they claim
    is believed: each names the cost in its file name's comment below."""
    folder = pathlib.Path(folder)
    write_assets(folder, maps_too=False)
    header = ('orientation="orthogonal" renderorder="right-down" width="4096" height="4096" '
              'tilewidth="32" tileheight="32"')
    side = 4096

    # 64 chunks of 4096 x 4096 cells, all at the same place: 4 GiB once each is decoded.
    chunk = base64.b64encode(zstd_zeros(side * side * 4)).decode()
    chunks = "".join(f'   <chunk x="0" y="0" width="{side}" height="{side}">{chunk}</chunk>\n'
                     for _ in range(64))
    (folder / "chunks.tmx").write_text(map_document(
        header + ' infinite="1"', [],
        [' <layer id="1" name="chunks" width="4096" height="4096">\n'
         f'  <data encoding="base64" compression="zstd">\n{chunks}  </data>\n </layer>\n']))

    # 4 layers of 4096 x 4096 cells, every one a tile: 67 million sprites to draw.
    cells = base64.b64encode(zlib.compress(struct.pack("<I", 1) * (side * side), 9)).decode()
    layers = [f' <layer id="{k}" name="layer {k}" width="{side}" height="{side}">\n'
              f'  <data encoding="base64" compression="zlib">{cells}</data>\n </layer>\n'
              for k in range(1, 5)]
    (folder / "cells.tmx").write_text(map_document(
        header + ' infinite="0"', [SQUARES.format(first=1)], layers))

    # A grey picture of 16384 x 16384: 256 MiB as decoded, 1 GiB as RGBA.
    (folder / "grey.png").write_bytes(plain_png(16384, 16384, 1, 128))
    grey = (' <tileset firstgid="1" name="grey" tilewidth="32" tileheight="32">\n'
            '  <image source="grey.png"/>\n </tileset>\n')
    (folder / "grey.tmx").write_text(map_document(
        header.replace("4096", "1") + ' infinite="0"', [grey],
        [tile_layer(1, "grey", [1], 1, 1, "csv")]))

    # One RGBA picture of 8192 x 8192 named by 8 tiles: 256 MiB decoded 8 times.
    (folder / "rgba.png").write_bytes(plain_png(8192, 8192, 4, 200))
    tiles = "".join(f'  <tile id="{k}"><image source="rgba.png"/></tile>\n' for k in range(8))
    images = f' <tileset firstgid="1" name="images" tilewidth="32" tileheight="32">\n{tiles} </tileset>\n'
    (folder / "images.tmx").write_text(map_document(
        header.replace("4096", "1") + ' infinite="0"', [images],
        [tile_layer(1, "images", [1], 1, 1, "csv")]))

    if huge:
        # A name of 1 GB.
        with open(folder / "attribute.tmx", "w") as out:
            out.write('<map orientation="orthogonal" width="1" height="1" tilewidth="32" '
                      'tileheight="32" name="')
            block = "a" * (1 << 20)
            for _ in range(1000):
                out.write(block)
            out.write('"/>\n')


def write_assets(folder, maps_too=True):
    folder.mkdir(parents=True, exist_ok=True)
    for name, content in pictures().items():
        (folder / name).write_bytes(content)
    documents = {"blocks.tsx": BLOCKS_TSX, "props.tsx": PROPS_TSX, "tree.tx": TREE_TX}
    if maps_too:
        documents.update(maps())
        (folder / "kelo.tiled-project").write_text(json.dumps(PROJECT, indent=4) + "\n")
        for name, world in WORLDS.items():
            (folder / name).write_text(json.dumps(world, indent=4) + "\n")
    for name, content in documents.items():
        (folder / name).write_text(content)
        if maps_too:
            (folder / twin_name(name)).write_text(json_twin(content))


def seeds(folder):
    """Each map with the tilesets it names after it, NUL apart, in the order it names them."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for name, content in maps().items():
        extra = []
        if "blocks.tsx" in content:
            extra.append(BLOCKS_TSX)
        if "props.tsx" in content:
            extra.append(PROPS_TSX)
        if "tree.tx" in content:
            extra.append(TREE_TX)
        (folder / (name + ".seed")).write_bytes("\0".join([content] + extra).encode())
        twins = [json_twin(text) for text in [content] + extra]
        (folder / (twin_name(name) + ".seed")).write_bytes("\0".join(twins).encode())
    # The editor's own JSON exports and the variants beside the editor's pictures, their files
    # found from the maps' folder: tilesets first, then templates, as the loader asks for them.
    for path in sorted(REFERENCES.glob("*.tm[xj]")):
        content = re.sub(r"(\.\.\\?/){3}assets\\?/maps\\?/", "", path.read_text())
        named = sorted(dict.fromkeys(re.findall(r"blocks\.tsx|props\.tsx|tree\.tx", content)),
                       key=lambda name: name.endswith(".tx"))
        extra = [{"blocks.tsx": BLOCKS_TSX, "props.tsx": PROPS_TSX, "tree.tx": TREE_TX}[name]
                 for name in named]
        prefix = "exported-" if path.suffix == ".tmj" else ""
        (folder / (prefix + path.name + ".seed")).write_bytes("\0".join([content] + extra).encode())
    # The world fuzzer's: the project, a world, then each file in the order they are asked for.
    project = json.dumps(PROJECT, indent=4)
    documents = {**maps(), "blocks.tsx": BLOCKS_TSX, "props.tsx": PROPS_TSX, "tree.tx": TREE_TX}
    for name in ("encodings.tmx", "parallax.tmx"):
        documents[twin_name(name)] = json_twin(documents[name])
    worlds = {**WORLDS, "isometric.world": {"maps": [
        {"fileName": "isometric.tmx", "x": 0, "y": 0}, {"fileName": "region-0-0.tmx", "x": 640, "y": 0}]},
        "parallax.world": {"maps": [
            {"fileName": "parallax.tmx", "x": 0, "y": 0}, {"fileName": "parallax.tmj", "x": 256, "y": 0},
            {"fileName": "hexagonal.tmx", "x": 0, "y": 160}]}}
    for name, world in worlds.items():
        if "maps" not in world:
            continue  # patterns list a folder, which the fuzzer has not
        files = []
        for entry in world["maps"]:
            files.append(documents[entry["fileName"]])
            text = files[-1]
            for tileset in ("blocks.tsx", "props.tsx", "tree.tx"):
                if tileset in text and documents[tileset] not in files:
                    files.append(documents[tileset])
        (folder / (name + ".seed")).write_bytes(
            "\0".join([project, json.dumps(world)] + files).encode())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--big", metavar="FILE")
    parser.add_argument("--seeds", metavar="DIRECTORY")
    parser.add_argument("--hostile", metavar="DIRECTORY")
    parser.add_argument("--huge", action="store_true")
    arguments = parser.parse_args()
    if arguments.big:
        big(arguments.big)
    elif arguments.hostile:
        hostile(arguments.hostile, arguments.huge)
    elif arguments.seeds:
        seeds(arguments.seeds)
    else:
        write_assets(MAPS)


if __name__ == "__main__":
    main()
