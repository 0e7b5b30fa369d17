#!/usr/bin/env bash
# Builds the Windows (x86_64, MinGW-w64) libraries of the package from Debian's own source
# packages, and prints the folder that holds them all (the last line of its output).
#
#   scripts/windows/build-deps.sh            build what is missing, print the folder
#   scripts/windows/build-deps.sh --where    print the folder only (nothing is built)
#   scripts/windows/build-deps.sh --list     each library's folder, and whether it is built
#   scripts/windows/build-deps.sh NAME...    build only these libraries (and what they need)
#
# Each library is built once into a folder of its own under the cache, named after a hash
# of its recipe (its build function below, its pinned version, the toolchain file and the
# hashes of what it is built against); a changed recipe builds again only what it changes.
# The folder handed to the product joins them all (hard links), named after all the hashes.
# Cache: $KIVOTOS_WINDOWS_DEPS_CACHE, else ~/.cache/kivotos/windows-deps. Logs: <cache>/logs.
# Nothing prebuilt is used: every library comes from `apt-get source` and is compiled here
# with Debian's MinGW-w64 compilers; Qt's host tools (moc, rcc, uic) are Debian's Linux ones.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
CACHE=${KIVOTOS_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kivotos/windows-deps}
JOBS=${JOBS:-$(nproc)}
MINGW=x86_64-w64-mingw32

# Source package versions, pinned to what Debian 12 gives.
declare -A VERSION=(
  [zlib]=1:1.2.13.dfsg-1
  [nlohmann-json3]=3.11.2-2
  [pugixml]=1.13-0.2
  [libxlsxwriter]=1.1.4-2
  [freetype]=2.12.1+dfsg-5+deb12u4
  [curl]=7.88.1-10+deb12u15
  [icu]=72.1-3+deb12u1
  [poppler]=22.12.0-2+deb12u3
  [qt6-base]=6.4.2+dfsg-10
  [libsodium]=1.0.18-1+deb12u1
)
# What each library is built against.
declare -A NEEDS=(
  [zlib]=""
  [iconv]=""
  [nlohmann-json3]=""
  [pugixml]=""
  [libxlsxwriter]="zlib"
  [freetype]="zlib"
  [curl]="zlib"
  [icu]=""
  [poppler]="zlib freetype iconv"
  [qt6-base]=""
  [libsodium]=""
)
# The order they are built in when all are asked for; Qt last, as it takes longest.
ALL=(zlib iconv nlohmann-json3 pugixml libxlsxwriter freetype curl icu poppler libsodium qt6-base)

# Debian packages the build needs on this machine.
HOST_PACKAGES=(
  dpkg-dev ca-certificates binutils cmake ninja-build make patch pkg-config python3 perl
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  qt6-base-dev-tools qt6-base-dev autoconf automake libtool
)

log() { printf '%s\n' "$*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_host_packages() {
  local missing=() p
  for p in "${HOST_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# A deb-src entry beside the archive this machine already uses, so that `apt-get source`
# takes the sources from the same place as the installed packages.
SOURCES_ENTRY=/etc/apt/sources.list.d/kivotos-deb-src.sources
ensure_source_entry() {
  if [ ! -f "$SOURCES_ENTRY" ]; then
    local tmp
    tmp=$(mktemp)
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -n '/^Types:/,$p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types:.*$/Types: deb-src/' >"$tmp"
    else
      grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp"
      SOURCES_ENTRY=/etc/apt/sources.list.d/kivotos-deb-src.list
    fi
    log "Adding the source entry $SOURCES_ENTRY"
    as_root install -m 0644 "$tmp" "$SOURCES_ENTRY"
    rm -f "$tmp"
    as_root apt-get update -qq
  fi
}

# Unpacks the pinned source package NAME (Debian's patches applied) and prints its folder.
source_of() {
  local name=$1 version=${VERSION[$1]}
  local dir=$CACHE/sources/$name-${version//:/_}
  if [ ! -f "$dir/.unpacked" ]; then
    ensure_source_entry
    rm -rf "$dir"
    mkdir -p "$dir/download"
    log "Fetching the source package $name $version"
    (cd "$dir/download" && apt-get source --download-only -qq "$name=$version" 2>&1 | grep -v 'unsandboxed' >&2) || true
    local dsc
    dsc=$(ls "$dir"/download/*.dsc 2>/dev/null | head -n1)
    if [ -z "$dsc" ]; then
      log "The source package $name $version cannot be fetched (apt-get source). If Debian moved on,"
      log "pin the version that \`apt-cache showsrc $name\` gives in scripts/windows/build-deps.sh."
      exit 1
    fi
    dpkg-source --no-check -x "$dsc" "$dir/src" >/dev/null
    touch "$dir/.unpacked"
  fi
  printf '%s\n' "$dir/src"
}

# --- the recipe of each library ---------------------------------------------------------
# Each runs in its own folder $BUILD with the unpacked sources in $SRC and installs into
# $PREFIX; $DEPS lists the folders of what it is built against (a CMake list).

cmake_cross() {
  local src=$1
  shift
  cmake -G Ninja -S "$src" -B "$BUILD" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DKIVOTOS_WINDOWS_DEPS="$DEPS" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$BUILD" -j "$JOBS"
  cmake --install "$BUILD"
}

# A copy of the sources in $BUILD/src with our patches (scripts/windows/patches) applied.
copy_and_patch() {
  local patch
  rm -rf "$BUILD/src"
  cp -a "$SRC" "$BUILD/src"
  for patch in "$@"; do patch -d "$BUILD/src" -p1 --quiet <"$PATCHES/$patch"; done
}

build_zlib() {
  # Debian's sources leave out win32/ and with it the DLL's version resource; zlib's build
  # also renames a file of its sources: it builds from a copy, without that resource.
  copy_and_patch
  sed -i 's#^ *set(ZLIB_DLL_SRCS .*/zlib1rc.obj)##' "$BUILD/src/CMakeLists.txt"
  cmake_cross "$BUILD/src" -DBUILD_SHARED_LIBS=ON
  # zlib's own build installs both libraries; the product links the DLL.
  rm -f "$PREFIX/lib/libzlibstatic.a"
}

build_iconv() {
  mkdir -p "$PREFIX/include" "$PREFIX/lib"
  $MINGW-gcc-posix -O2 -Wall -c "$ICONV_SRC/iconv.c" -o "$BUILD/iconv.o"
  $MINGW-ar rcs "$PREFIX/lib/libiconv.a" "$BUILD/iconv.o"
  cp "$ICONV_SRC/iconv.h" "$PREFIX/include/"
}

build_nlohmann_json3() {
  cmake_cross "$SRC" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

build_pugixml() {
  cmake_cross "$SRC" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF
}

build_libxlsxwriter() {
  copy_and_patch libxlsxwriter-mingw-wide-file-names.patch
  cmake_cross "$BUILD/src" -DBUILD_SHARED_LIBS=ON -DUSE_SYSTEM_MINIZIP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
}

build_freetype() {
  cmake_cross "$SRC" -DBUILD_SHARED_LIBS=ON -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_curl() {
  # Schannel: Windows' own TLS and certificate store, so no CA bundle path is built in.
  cmake_cross "$SRC" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_DISABLE_LDAP=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DENABLE_MANUAL=OFF -DCURL_WINDOWS_SSPI=ON
}

build_icu() {
  # ICU cross-builds against a Linux build of the same sources, whose tools make the data.
  mkdir -p "$BUILD/host" "$BUILD/cross"
  (cd "$BUILD/host" &&
    "$SRC/source/configure" --disable-tests --disable-samples --disable-extras --disable-layoutex \
      --disable-icuio >/dev/null &&
    make -j "$JOBS" >/dev/null)
  # Debian's sources carry ICU's data prebuilt, without the data sources ICU's JSON data
  # filter works on; the same trimming is done on the built data with ICU's icupkg.
  local dat item pattern keep
  dat=$(ls "$SRC"/source/data/in/icudt*l.dat)
  local icupkg=(env LD_LIBRARY_PATH="$BUILD/host/lib" "$BUILD/host/bin/icupkg")
  "${icupkg[@]}" -l "$dat" >"$BUILD/items.txt"
  : >"$BUILD/remove.txt"
  while read -r item; do
    keep=no
    while read -r pattern; do
      case $pattern in '' | '#'*) continue ;; esac
      # shellcheck disable=SC2053
      [[ $item == $pattern ]] && keep=yes && break
    done <"$ICU_FILTER_FILE"
    [ $keep = yes ] || echo "$item" >>"$BUILD/remove.txt"
  done <"$BUILD/items.txt"
  "${icupkg[@]}" -r "$BUILD/remove.txt" "$dat" "$BUILD/$(basename "$dat")"
  "${icupkg[@]}" -l "$BUILD/$(basename "$dat")"
  (cd "$BUILD/cross" &&
    "$SRC/source/configure" --host=$MINGW --with-cross-build="$BUILD/host" --prefix="$PREFIX" \
      CC=$MINGW-gcc-posix CXX=$MINGW-g++-posix CFLAGS="$CFLAGS" CXXFLAGS="$CXXFLAGS" \
      --enable-shared --disable-static --disable-tests --disable-samples --disable-extras \
      --disable-layoutex --disable-icuio --disable-tools --with-data-packaging=library >/dev/null &&
    make -j "$JOBS" ICUDATA_SOURCE_ARCHIVE="$BUILD/$(basename "$dat")" >/dev/null &&
    make install ICUDATA_SOURCE_ARCHIVE="$BUILD/$(basename "$dat")" >/dev/null)
}

build_poppler() {
  # The C++ interface over freetype, with Windows' fonts; nothing else of poppler's options.
  # Its data folder is found beside the DLL; the fallback must not name this machine's prefix.
  cmake_cross "$SRC" -DBUILD_SHARED_LIBS=ON -DENABLE_CPP=ON -DENABLE_UTILS=OFF -DENABLE_GLIB=OFF \
    -DENABLE_GOBJECT_INTROSPECTION=OFF -DENABLE_QT5=OFF -DENABLE_QT6=OFF -DENABLE_LIBCURL=OFF \
    -DENABLE_BOOST=OFF -DENABLE_LIBOPENJPEG=none -DENABLE_DCTDECODER=none -DENABLE_LCMS=OFF \
    -DENABLE_NSS3=OFF -DENABLE_GPGME=OFF -DENABLE_ZLIB=ON -DWITH_Cairo=OFF -DWITH_JPEG=OFF \
    -DWITH_PNG=OFF -DWITH_TIFF=OFF -DWITH_NSS3=OFF -DWITH_GLIB=OFF -DFONT_CONFIGURATION=win32 \
    -DBUILD_GTK_TESTS=OFF -DBUILD_QT5_TESTS=OFF -DBUILD_QT6_TESTS=OFF -DBUILD_CPP_TESTS=OFF \
    -DBUILD_MANUAL_TESTS=OFF -DRUN_GPERF_IF_PRESENT=OFF -DENABLE_RELOCATABLE=ON \
    -DPOPPLER_DATADIR=share/poppler \
    -DICONV_INCLUDE_DIR="$(dep_dir iconv)/include" -DICONV_LIBRARIES="$(dep_dir iconv)/lib/libiconv.a"
}

build_libsodium() {
  # The office key (Argon2id, secretbox). A static library like pugixml's: nothing more to
  # ship. Debian's sources carry no configure script: autoreconf makes it, in a copy.
  # Without the stack protector, whose MinGW runtime (libssp) the product does not link.
  copy_and_patch
  (cd "$BUILD/src" && autoreconf -fi >/dev/null 2>&1 &&
    ./configure --host=$MINGW --prefix="$PREFIX" --disable-shared --enable-static --disable-ssp \
      --with-pic CC=$MINGW-gcc-posix CFLAGS="$CFLAGS" >/dev/null &&
    make -j "$JOBS" >/dev/null &&
    make install >/dev/null)
}

build_qt6_base() {
  # Core, Gui and Widgets with the Windows platform plugin and styles; Debian's Linux Qt
  # gives the host tools. Debian's +dfsg sources lack wintab (tablet events off); the
  # Windows platform plugin does not compile without OpenGL (Windows' opengl32 suffices).
  cmake -G Ninja -S "$SRC" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DKIVOTOS_WINDOWS_DEPS="$DEPS" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_jpeg=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF
  cmake --build "$BUILD" -j "$JOBS"
  cmake --install "$BUILD"
}

# --- running the recipes ----------------------------------------------------------------

declare -A HASH=()

recipe_hash() {
  local name=$1 fn=build_${1//-/_} dep
  {
    echo "$name ${VERSION[$name]:-}"
    declare -f "$fn"
    declare -f "$fn" | grep -q cmake_cross && declare -f cmake_cross
    declare -f "$fn" | grep -q copy_and_patch && declare -f copy_and_patch
    for patch in $(declare -f "$fn" | grep -o '[a-z0-9-]*\.patch'); do cat "$PATCHES/$patch"; done
    cat "$TOOLCHAIN"
    case $name in
      iconv) cat "$ICONV_SRC/iconv.c" "$ICONV_SRC/iconv.h" ;;
      icu) cat "$ICU_FILTER_FILE" ;;
    esac
    for dep in ${NEEDS[$name]}; do echo "$dep ${HASH[$dep]}"; done
  } | sha256sum | cut -c1-16
}

dep_dir() { printf '%s\n' "$CACHE/$1-${HASH[$1]}"; }

# Hashes of NAME and everything it needs, in build order.
plan() {
  local name=$1 dep
  [ -n "${HASH[$name]:-}" ] && return 0
  for dep in ${NEEDS[$name]}; do plan "$dep"; done
  HASH[$name]=$(recipe_hash "$name")
  ORDER+=("$name")
}

# pkg-config files name the folder they were installed in; make them name their own place
# instead, so that the joined folder (and any copy of it) is found the same way.
relocate_pc_files() {
  local pc
  for pc in "$PREFIX"/lib/pkgconfig/*.pc "$PREFIX"/share/pkgconfig/*.pc; do
    [ -f "$pc" ] || continue
    sed -i "s|$PREFIX|\${pcfiledir}/../..|g" "$pc"
  done
}

build_one() {
  local name=$1 fn=build_${1//-/_} dep
  local PREFIX BUILD SRC="" DEPS="" logfile
  PREFIX=$(dep_dir "$name")
  [ -f "$PREFIX/.built" ] && return 0
  BUILD=$CACHE/build/$name-${HASH[$name]}
  for dep in ${NEEDS[$name]}; do DEPS="$DEPS${DEPS:+;}$(dep_dir "$dep")"; done
  [ -n "${VERSION[$name]:-}" ] && SRC=$(source_of "$name")
  mkdir -p "$CACHE/logs" "$BUILD"
  rm -rf "$PREFIX"
  logfile=$CACHE/logs/$name-${HASH[$name]}.log
  log "Building $name ${VERSION[$name]:-} (log: $logfile)"
  local start=$SECONDS
  # No path of this machine in what is built: file names in the code are made relative.
  local map="-ffile-prefix-map=$CACHE=."
  # In the background and waited for, so that `set -e` holds inside (a tested subshell
  # would ignore it).
  (
    export PREFIX BUILD SRC DEPS CFLAGS="-O2 $map" CXXFLAGS="-O2 $map"
    set -x
    "$fn"
  ) >"$logfile" 2>&1 &
  if ! wait $!; then
    log "Building $name failed; the end of its log:"
    tail -n 40 "$logfile" >&2
    exit 1
  fi
  relocate_pc_files
  touch "$PREFIX/.built"
  rm -rf "$BUILD"
  # Builds of this library from earlier recipes are of no further use.
  local stale
  for stale in "$CACHE/$name"-????????????????; do
    [ "$stale" != "$PREFIX" ] && [ -d "$stale" ] && rm -rf "$stale"
  done
  log "Built $name in $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s"
}

# The folder handed to the product: every library's folder joined by hard links.
join_all() {
  local joined_hash name
  joined_hash=$(for name in "${ALL[@]}"; do echo "$name ${HASH[$name]}"; done | sha256sum | cut -c1-16)
  JOINED=$CACHE/$joined_hash
  [ "$1" = --where ] && return 0
  if [ ! -f "$JOINED/.joined" ]; then
    rm -rf "$JOINED" "$JOINED.tmp"
    mkdir -p "$JOINED.tmp"
    for name in "${ALL[@]}"; do
      cp -al --no-preserve=links "$(dep_dir "$name")/." "$JOINED.tmp/" 2>/dev/null ||
        cp -a "$(dep_dir "$name")/." "$JOINED.tmp/"
      rm -f "$JOINED.tmp/.built"
    done
    touch "$JOINED.tmp/.joined"
    mv "$JOINED.tmp" "$JOINED"
  fi
}

ICONV_SRC=$HERE/iconv
PATCHES=$HERE/patches
ICU_FILTER_FILE=$HERE/icu-data-keep.txt

main() {
  local where=no list=no wanted=() name
  for arg in "$@"; do
    case $arg in
      --where) where=yes ;;
      --list) list=yes ;;
      -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
      *) [ -n "${NEEDS[$arg]+x}" ] || { log "unknown library: $arg"; exit 2; }; wanted+=("$arg") ;;
    esac
  done
  ORDER=()
  for name in "${ALL[@]}"; do plan "$name"; done
  if [ $list = yes ]; then
    for name in "${ORDER[@]}"; do
      printf '%-15s %-24s %s %s\n' "$name" "${VERSION[$name]:-}" "$(dep_dir "$name")" \
        "$([ -f "$(dep_dir "$name")/.built" ] && echo built || echo missing)"
    done
    return 0
  fi
  if [ $where = yes ]; then
    join_all --where
    printf '%s\n' "$JOINED"
    return 0
  fi
  install_host_packages
  mkdir -p "$CACHE"
  if [ ${#wanted[@]} -gt 0 ]; then
    local needed=()
    collect() { local d; for d in ${NEEDS[$1]}; do collect "$d"; done; needed+=("$1"); }
    for name in "${wanted[@]}"; do collect "$name"; done
    for name in "${ORDER[@]}"; do
      [[ " ${needed[*]} " == *" $name "* ]] && build_one "$name"
    done
    return 0
  fi
  for name in "${ORDER[@]}"; do build_one "$name"; done
  join_all build
  printf '%s\n' "$JOINED"
}

main "$@"
