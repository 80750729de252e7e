#!/usr/bin/env bash
# Draws the editor's own pictures of the generated maps with its command-line renderer, as test
# data for tests/map/TiledSceneReferenceTest.cpp, so that CI needs no editor: every map of
# assets/maps, the same maps as the editor's JSON export writes them, and a world. Writes
# tests/assets/references/NAME.png, and NAME.tmj, the editor's export of NAME.tmx, which the
# test reads; fails if a JSON export draws otherwise than its map. Installs Debian's `tiled`
# when it is missing.
#     scripts/tiled-references.sh
#
# The editor's renderer of this version draws no tile that a template instance takes from its
# template, and draws shape and text objects as outlines, which kelo keeps as data: it draws a
# copy of each map with its templates detached (the editor's own export does it) and its shape
# and text objects left out.
#
# Beside the pictures it writes variants of the maps (NAME.tmx), which the test reads too.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v tmxrasterizer >/dev/null || scripts/install-deps.sh tiled
export QT_QPA_PLATFORM=offscreen # no display needed
out=tests/assets/references
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

editor() {
    # The editor's tools print a warning of Qt's on every run; a failure still fails.
    "$@" 2> >(grep -v '^QStandardPaths' >&2)
}

# Variants of the maps, as maps of their own beside the pictures: the stagger axes and indices
# and render orders the generated maps do not use, tile objects on the orientations whose maps
# have none (flipped, turned, sized by their tiles), infinite maps of the other orientations,
# and the parallax map without what this editor's version cannot draw.
python3 - "$out" <<'PYTHON'
import pathlib
import re
import sys

out = pathlib.Path(sys.argv[1])
objects = (' <objectgroup id="20" name="objects">\n'
           '  <object id="101" gid="1" x="40" y="60"/>\n'
           '  <object id="102" gid="2147483653" x="120" y="100" rotation="45"/>\n'
           '  <object id="103" gid="1073741831" x="200" y="200" rotation="-30"/>\n'
           '  <object id="104" gid="3" x="300" y="150" rotation="90"/>\n'
           '  <object id="105" gid="3221225474" x="10" y="280" rotation="180"/>\n'
           ' </objectgroup>\n</map>')
variants = {
    "hexagonal-y-even": ("hexagonal", 'staggerindex="odd"', 'staggerindex="even"'),
    "hexagonal-x-odd": ("hexagonal", 'staggeraxis="y"', 'staggeraxis="x"'),
    "hexagonal-x-even": ("hexagonal", 'staggeraxis="y" staggerindex="odd"',
                         'staggeraxis="x" staggerindex="even"'),
    "staggered-y-even": ("staggered-y", 'staggerindex="odd"', 'staggerindex="even"'),
    "staggered-x-odd": ("staggered-x", 'staggerindex="even"', 'staggerindex="odd"'),
    "orthogonal-right-down": ("orthogonal", "right-up", "right-down"),
    "orthogonal-left-up": ("orthogonal", "right-up", "left-up"),
    "orthogonal-left-down": ("orthogonal", "right-up", "left-down"),
    "infinite-orthogonal": ("infinite", 'orientation="isometric"', 'orientation="orthogonal"'),
    "infinite-staggered": ("infinite", 'orientation="isometric"',
                           'orientation="staggered" staggeraxis="y" staggerindex="odd"'),
    "infinite-hexagonal": ("infinite", 'orientation="isometric"',
                           'orientation="hexagonal" staggeraxis="x" staggerindex="even" '
                           'hexsidelength="16"'),
    # The tiles fitted by a fill mode hidden: the editor of this version has no fill mode.
    "parallax-unfitted": ("parallax", '<layer id="4" name="props"',
                          '<layer id="4" name="props" visible="0"'),
    **{f"{name}-objects": (name, "</map>", objects)
       for name in ("orthogonal", "staggered-x", "staggered-y", "hexagonal")},
}
for name, (source, text, replacement) in variants.items():
    document = (pathlib.Path("assets/maps") / (source + ".tmx")).read_text(encoding="utf-8")
    assert text in document, text
    document = document.replace(text, replacement, 1)
    # The files it names, found again from the references' folder.
    document = re.sub(r'source="([^"]+)"', r'source="../../../assets/maps/\1"', document)
    (out / (name + ".tmx")).write_text(document, encoding="utf-8")
PYTHON

# Copies the TMX map $1 to $2, its shapes and texts left out, the files it names found from there.
withoutShapes() {
    python3 - "$1" "$2" <<'PYTHON'
import os
import sys
import xml.etree.ElementTree as ElementTree
source, target = sys.argv[1:]
tree = ElementTree.parse(source)
for element in tree.iter():
    if element.get("source") is not None:
        path = os.path.join(os.path.dirname(os.path.abspath(source)), element.get("source"))
        element.set("source", os.path.relpath(path, os.path.dirname(os.path.abspath(target))))
for group in tree.iter("objectgroup"):
    for shape in [o for o in group.findall("object") if o.get("gid") is None]:
        group.remove(shape)
tree.write(target, encoding="UTF-8", xml_declaration=True)
PYTHON
}

# The map $1 as the editor's TMX export gives it, its templates detached, without shapes. The
# path is given whole: the export of a JSON map with a tileset inside otherwise finds the
# tileset's picture from the wrong folder.
exported() {
    editor tiled --export-map tmx --detach-templates "$PWD/$1" "$2"
    withoutShapes "$2" "$2"
}

# The map $1 as the renderer draws what kelo draws: exported when it has templates, which the
# renderer does not draw; else as it is, for this version's export drops what it does not know
# (an image layer's repeats).
drawable() {
    if grep -q 'template=' "$1"; then exported "$1" "$2"; else withoutShapes "$1" "$2"; fi
}

same() {
    cmp -s "$1" "$2" || { echo "the editor draws $3 otherwise than $4" >&2; exit 1; }
}

draw() {
    editor tmxrasterizer --no-smoothing "$@"
}

for map in assets/maps/*.tmx "$out"/*.tmx; do
    name=$(basename "$map" .tmx)
    drawable "$map" "$work/$name.tmx"
    draw "$work/$name.tmx" "$out/$name.png"
    # What the editor draws of its exports: the map's as TMX and as JSON must agree, and the
    # generator's JSON twin's (what the editor reads of it) with them.
    exported "$map" "$work/$name.exported.tmx"
    draw "$work/$name.exported.tmx" "$work/$name.exported.png"
    editor tiled --export-map json "$work/$name.exported.tmx" "$work/$name.tmj"
    draw "$work/$name.tmj" "$work/$name.json.png"
    same "$work/$name.exported.png" "$work/$name.json.png" "$name's JSON export" "$map"
    if [ "$(dirname "$map")" != "$out" ]; then
        exported "${map%.tmx}.tmj" "$work/$name.twin.tmx"
        draw "$work/$name.twin.tmx" "$work/$name.twin.png"
        same "$work/$name.exported.png" "$work/$name.twin.png" "${map%.tmx}.tmj" "$map"
        editor tiled --export-map json "$map" "$out/$name.tmj"
    fi
done
# The animated map at the end of a frame's duration, and partway through its third frame.
for time in 100 300; do
    draw --advance-animations "$time" assets/maps/animated.tmx "$out/animated-$time.png"
done
for world in regions world; do
    draw "assets/maps/$world.world" "$out/$world.png"
done
