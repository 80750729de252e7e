#!/usr/bin/env bash
# Builds the engine, the demo and the examples for the browser (WebGL2) and serves them on a local
# port: installs what is missing (Debian's emscripten and chromium, playwright-core from the npm
# registry for the browser tests), builds the libraries the engine needs with emscripten from
# Debian's source packages into a cache outside the checkout (KELO_WEB_CACHE, by default
# ~/.cache/kelo/web-deps), then the programs.
#   scripts/web.sh              build, then serve on http://localhost:8080 (KELO_WEB_PORT)
#   scripts/web.sh --build-only build only
# KELO_JOBS bounds the build's jobs (default: every processor); KELO_WEB_BUILD is the build folder;
# KELO_WEB_TESTS=ON builds the engine's test suites for the browser too (scripts/web-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${KELO_JOBS:-$(nproc)}
build=${KELO_WEB_BUILD:-$root/build-web}
cache=${KELO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelo/web-deps}

# Debian's emscripten finds its node modules only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs${NODE_PATH:+:$NODE_PATH}

# Source packages need a deb-src line; Debian's images have none.
add_sources() {
    if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        echo "Adding Debian's source packages to apt's sources"
        "${as_root[@]}" tee /etc/apt/sources.list.d/kelo-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
        "${as_root[@]}" apt-get update -qq
    fi
}

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
# Node with its npm may come from elsewhere than Debian; Debian's npm is taken only where none is.
node_packages=()
command -v npm >/dev/null || node_packages=(nodejs npm)
scripts/install-deps.sh emscripten chromium xz-utils bzip2 "${node_packages[@]}"
add_sources

# playwright-core drives Debian's chromium; it downloads no browser of its own.
if [ ! -d "$build/node/node_modules/playwright-core" ]; then
    npm install --silent --no-audit --no-fund --prefix "$build/node" playwright-core@1
fi

# Unpacks the Debian source package $1, at the version the cache's key was made from, into $deps/src/$1.
fetch() {
    local package=$1
    rm -rf "${deps:?}/src/$package" "$deps/src/download-$package"
    mkdir -p "$deps/src/download-$package" "$deps/src/$package"
    (cd "$deps/src/download-$package" && apt-get source -qq --download-only "$package=${version[$package]}")
    tar -xf "$(ls "$deps/src/download-$package"/*.orig.tar.* | grep -v '\.asc$' |
        grep -v 'orig-' | head -1)" -C "$deps/src/$package" --strip-components=1
    rm -rf "$deps/src/download-$package"
}

# Builds $1 with the function build_$1 unless done: a stamp in the prefix records it, so that a
# build stopped half-way goes on where it stopped.
once() {
    local package=$1
    [ -f "$prefix/.$package" ] && return
    echo "Building $package for the browser"
    fetch "$package"
    # In the background, so that a failing step stops the build as set -e asks.
    (cd "$deps/src/$package" && "build_$package") >"$deps/$package.log" 2>&1 &
    wait $! || { tail -30 "$deps/$package.log"; echo "Building $package failed: see $deps/$package.log"; exit 1; }
    rm -rf "${deps:?}/src/$package"
    touch "$prefix/.$package"
}

cmake_install() {
    rm -rf build-web && emcmake cmake -S "${1:-.}" -B build-web -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "${@:2}"
    cmake --build build-web -j"$jobs"
    cmake --install build-web
}

build_zlib() {
    emconfigure ./configure --static --prefix="$prefix"
    emmake make -j"$jobs" install
}
build_libzstd() {
    cmake_install build/cmake -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_TESTS=OFF \
        -DZSTD_MULTITHREAD_SUPPORT=OFF
}
build_pugixml() { cmake_install . -DPUGIXML_BUILD_TESTS=OFF; }
# The browser runs no threads.
build_googletest() { cmake_install . -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON; }
build_libpng1.6() { cmake_install . -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DCMAKE_FIND_ROOT_PATH="$prefix"; }
# With PNG, for the colour emoji's bitmaps.
build_freetype() {
    cmake_install . -DFT_DISABLE_BZIP2=ON -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
        -DFT_DISABLE_BROTLI=ON -DCMAKE_FIND_ROOT_PATH="$prefix"
}
build_harfbuzz() {
    cmake_install . -DHB_HAVE_FREETYPE=OFF -DHB_BUILD_SUBSET=OFF -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF \
        -DHB_BUILD_UTILS=OFF -DHB_HAVE_GOBJECT=OFF
    pc harfbuzz "${version[harfbuzz]}" -lharfbuzz harfbuzz
}
build_fribidi() {
    emconfigure ./configure --host=wasm32-unknown-none --prefix="$prefix" --disable-shared --enable-static
    emmake make -j"$jobs" -C lib install
    emmake make install-pkgconfigDATA
}

# A pkg-config file for a library whose own build writes none.
pc() {
    mkdir -p "$prefix/lib/pkgconfig"
    cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
Name: $1
Description: $1 built for the browser
Version: ${2%%[-+]*}
Libs: -L\${prefix}/lib $3
Cflags: -I\${prefix}/include/$4
EOF
}

# ICU's tools are built for the host first; the browser's build takes them, its common library
# and a data package holding the line-breaking rules and dictionaries only, compiled in.
build_icu() {
    mkdir -p host web
    (cd host && ../source/configure --disable-tests --disable-samples --disable-extras --disable-icuio \
        --disable-layoutex && make -j"$jobs")
    local data=icudt$(sed -n 's/^#define U_ICU_VERSION_SHORT "\(.*\)"/\1/p' source/common/unicode/uvernum.h)
    (cd host && LD_LIBRARY_PATH=lib bin/icupkg -l ../source/data/in/${data}l.dat | grep '^brkitr/' >brkitr.txt &&
        rm -rf items && mkdir -p items/brkitr && LD_LIBRARY_PATH=lib bin/icupkg -x brkitr.txt -d items ../source/data/in/${data}l.dat &&
        LD_LIBRARY_PATH=lib bin/icupkg -a brkitr.txt -s items new ${data}l.dat &&
        LD_LIBRARY_PATH=lib bin/genccode -e "$data" -d . ${data}l.dat)
    # ICU's configure knows no emscripten: Linux's makefile rules fit it.
    cp source/config/mh-linux source/config/mh-unknown
    (cd web && emconfigure ../source/configure --host=wasm32-unknown-none --with-cross-build="$PWD/../host" \
        --prefix="$prefix" --enable-static --disable-shared --disable-tools --disable-tests --disable-samples \
        --disable-extras --disable-icuio --disable-layoutex --with-data-packaging=static --disable-dyload &&
        mkdir -p lib && emmake make -j"$jobs" -C common)
    cp web/lib/libicuuc.a "$prefix/lib/"
    mkdir -p "$prefix/include/unicode"
    cp source/common/unicode/*.h "$prefix/include/unicode/"
    # The library looks for its data under the name of a package without the endianness letter.
    sed -i "s/${data}l_dat=/${data}_dat=/" "host/${data}l_dat.c"
    emcc -O2 -Isource/common -c "host/${data}l_dat.c" -o "host/${data}l_dat.o"
    emar rcs "$prefix/lib/libicudata.a" "host/${data}l_dat.o"
    pc icu-uc "${version[icu]}" "-licuuc -licudata" ""
}

# The cache holds a prefix per key: the versions of the source packages, the compiler and the
# recipes above, so that a new version or a changed recipe builds everything again into a prefix
# of its own, while other checkouts keep theirs. A lock keeps two runs from building one at once.
packages=(zlib libzstd pugixml libpng1.6 freetype harfbuzz fribidi icu googletest)
declare -A version
for package in "${packages[@]}"; do
    version[$package]=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -V | tail -1)
done
key=$({
    emcc --version | head -1
    for package in "${packages[@]}"; do echo "$package ${version[$package]}"; done
    declare -f fetch cmake_install pc "${packages[@]/#/build_}"
} | sha256sum | cut -c1-16)
deps=$cache/$key
prefix=$deps/prefix
mkdir -p "$deps/src" "$prefix"
exec {lock}>"$deps.lock"
flock "$lock"
for package in "${packages[@]}"; do
    # GoogleTest only for the engine's suites.
    if [ "$package" != googletest ] || [ "${KELO_WEB_TESTS:-OFF}" = ON ]; then once "$package"; fi
done
exec {lock}>&-

# The header-only libraries are the host's own.
for header in glm nlohmann stb; do
    ln -sfn "/usr/include/$header" "$prefix/include/$header"
done

# The text example's fonts: the CJK and emoji ones, 25 MB whole, cut down to the characters its
# source holds, the others as they are.
fonts=$build/fonts
mkdir -p "$fonts/truetype/noto" "$fonts/opentype/noto"
for font in NotoSans-Regular NotoSansHebrew-Regular NotoSansArabic-Regular NotoSansDevanagari-Regular \
    NotoSansThai-Regular; do
    cp "/usr/share/fonts/truetype/noto/$font.ttf" "$fonts/truetype/noto/"
done
# Its strings write UTF-8 as byte escapes, split across adjacent literals.
python3 -c '
import re, sys
code = re.sub(r"\"\s*\n\s*\"", "", open(sys.argv[1], encoding="utf-8").read())
text = re.sub(rb"\\x([0-9a-fA-F]{2})", lambda m: bytes([int(m.group(1), 16)]), code.encode())
open(sys.argv[2], "w", encoding="utf-8").write(text.decode("utf-8", "ignore"))
' examples/text/main.cpp "$fonts/characters.txt"
for font in opentype/noto/NotoSansCJK-Regular.ttc truetype/noto/NotoColorEmoji.ttf; do
    hb-subset --font-file="/usr/share/fonts/$font" --text-file="$fonts/characters.txt" --layout-features="*" \
        --output-file="$fonts/$font"
done

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
# A build configured against another key's prefix keeps that prefix's libraries in its cache.
if [ "$(cat "$build/kelo/deps-key" 2>/dev/null)" != "$key" ]; then
    rm -f "$build/kelo/CMakeCache.txt"
fi
emcmake cmake -S . -B "$build/kelo" -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DKELO_BUILD_TESTS="${KELO_WEB_TESTS:-OFF}" -DKELO_BUILD_BENCHMARKS=ON -DKELO_WERROR=ON -DKELO_WEB_FONTS="$fonts" >/dev/null
echo "$key" >"$build/kelo/deps-key"
cmake --build "$build/kelo" -j"$jobs"
cp web/index.html "$build/kelo/index.html"

if [ "${1:-}" != "--build-only" ]; then
    port=${KELO_WEB_PORT:-8080}
    echo "Serving on http://localhost:$port/ (Ctrl-C stops)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$build/kelo"
fi
