#!/usr/bin/env bash
# Builds the libraries the browser build links, with emcc, into build-web/deps/:
# SDL2, Bullet and SQLite from their Debian source packages, GoogleTest from the Debian
# googletest package's sources, and links to the header-only packages' include folders.
# Sources come from the Debian archive this machine already installs from: a private APT
# configuration under build-web/apt/ (nothing under /etc is touched) lists deb-src entries
# derived from the machine's own apt sources. Each library is built once; its stamp file
# names the source version and recipe it was built from, so a second run skips it.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-web"  # the web preset's binaryDir
deps="$out/deps"
apt_dir="$out/apt"
src_dir="$deps/src"
prefix="$deps/prefix"
jobs="${JOBS:-3}"
# Bump when a recipe below changes, so the cached builds are redone.
recipe=1
gtest_recipe=2
stb_recipe=1

export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
mkdir -p "$deps" "$src_dir" "$prefix/lib" "$prefix/include"

# --- the private APT configuration ------------------------------------------------------
# deb-src lines for every deb line of the machine's one-line lists and deb822 sources.
write_apt_config() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
  : >"$apt_dir/status"
  local list="$apt_dir/sources.list"
  : >"$list"
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' "$f" >>"$list"
  done
  rm -f "$apt_dir"/sources.list.d/*.sources
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Stanzas whose Types name deb become deb-src; others are dropped.
    awk 'BEGIN { RS=""; ORS="\n\n" }
         { keep = 0; out = "";
           n = split($0, lines, "\n");
           for (i = 1; i <= n; i++) {
             line = lines[i];
             if (line ~ /^Types:/) {
               if (line ~ /[[:space:]]deb([[:space:]]|$)/) { keep = 1; line = "Types: deb-src" }
             }
             out = out line "\n";
           }
           if (keep) print out }' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  cat >"$apt_dir/apt.conf" <<CONF
Dir::State "$apt_dir";
Dir::State::lists "$apt_dir/lists";
Dir::State::status "$apt_dir/status";
Dir::Cache "$apt_dir/cache";
Dir::Etc::sourcelist "$list";
Dir::Etc::sourceparts "$apt_dir/sources.list.d";
Dir::Etc::preferences "/dev/null";
Dir::Etc::preferencesparts "$apt_dir/preferences.d";
Debug::NoLocking "true";
APT::Sandbox::User "$(id -un)";
CONF
  mkdir -p "$apt_dir/preferences.d"
}

export APT_CONFIG="$apt_dir/apt.conf"
apt_ready=0
apt_update() {
  [ "$apt_ready" -eq 1 ] && return
  write_apt_config
  # A source without deb-src indexes only warns; apt-get source below says what is missing.
  apt-get update -qq || echo "web_deps: some deb-src indexes could not be fetched" >&2
  apt_ready=1
}

# Version of a source package in the private indexes (empty if none yet).
source_version() {
  [ -f "$APT_CONFIG" ] || return 0
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'
}

# fetch PACKAGE -> prints the unpacked source folder
fetch() {
  local pkg="$1" version folder
  apt_update
  version="$(source_version "$pkg")"
  [ -n "$version" ] || { echo "web_deps: no deb-src entry offers $pkg" >&2; exit 1; }
  rm -rf "$src_dir/$pkg"
  mkdir -p "$src_dir/$pkg"
  (cd "$src_dir/$pkg" && apt-get source -qq "$pkg=$version" >/dev/null)
  folder="$(find "$src_dir/$pkg" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
  [ -n "$folder" ] || { echo "web_deps: apt-get source $pkg unpacked nothing" >&2; exit 1; }
  echo "$folder"
}

# up_to_date NAME KEY: the stamp holds KEY and the library it names is there.
up_to_date() {
  local stamp="$deps/$1.stamp"
  [ -f "$stamp" ] && [ "$(head -n 1 "$stamp")" = "$2" ] && [ -f "$(sed -n 2p "$stamp")" ]
}
stamp() { printf '%s\n%s\n' "$2" "$3" >"$deps/$1.stamp"; }

# The key for a source package: its version in the indexes, else the one already built.
source_key() {
  local v
  v="$(source_version "$1")"
  if [ -z "$v" ] && [ -f "$deps/$1.stamp" ]; then head -n 1 "$deps/$1.stamp"; return; fi
  if [ -z "$v" ]; then apt_update >&2; v="$(source_version "$1")"; fi
  echo "$v recipe $recipe"
}

build_sdl2() {
  local key; key="$(source_key libsdl2)"
  up_to_date libsdl2 "$key" && return
  echo "web_deps: building SDL2 ($key)"
  local src; src="$(fetch libsdl2)"
  emcmake cmake -S "$src" -B "$deps/build-sdl2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF >/dev/null 2>&1
  cmake --build "$deps/build-sdl2" -j "$jobs" >/dev/null
  cmake --install "$deps/build-sdl2" >/dev/null
  stamp libsdl2 "$key" "$prefix/lib/libSDL2.a"
}

build_bullet() {
  local key; key="$(source_key bullet)"
  up_to_date bullet "$key" && return
  echo "web_deps: building Bullet ($key)"
  local src; src="$(fetch bullet)"
  local b="$deps/build-bullet"
  rm -rf "$b" && mkdir -p "$b"
  # Single precision, as Debian's own libbullet-dev.
  local unit objs=() pids=() pid
  for unit in btLinearMathAll btBulletCollisionAll btBulletDynamicsAll; do
    em++ -O2 -DNDEBUG -w -I"$src/src" -c "$src/src/$unit.cpp" -o "$b/$unit.o" &
    pids+=($!)
    objs+=("$b/$unit.o")
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  rm -f "$prefix/lib/libBullet.a"
  emar rcs "$prefix/lib/libBullet.a" "${objs[@]}"
  rm -rf "$prefix/include/bullet"
  mkdir -p "$prefix/include/bullet"
  (cd "$src/src" && find LinearMath BulletCollision BulletDynamics -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;
   cp btBulletCollisionCommon.h btBulletDynamicsCommon.h "$prefix/include/bullet/")
  stamp bullet "$key" "$prefix/lib/libBullet.a"
}

build_sqlite() {
  local key; key="$(source_key sqlite3)"
  up_to_date sqlite3 "$key" && return
  echo "web_deps: building SQLite ($key)"
  local src; src="$(fetch sqlite3)"
  local b="$deps/build-sqlite"
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$src/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
  emcc -O2 -DNDEBUG -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -c "$b/sqlite3.c" -o "$b/sqlite3.o"
  rm -f "$prefix/lib/libsqlite3.a"
  emar rcs "$prefix/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$prefix/include/"
  stamp sqlite3 "$key" "$prefix/lib/libsqlite3.a"
}

build_googletest() {
  local v; v="$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || true)"
  [ -n "$v" ] || { echo "web_deps: the googletest package is not installed (scripts/setup.sh web)" >&2; exit 1; }
  local key="$v recipe $gtest_recipe"
  up_to_date googletest "$key" && return
  echo "web_deps: building GoogleTest ($key)"
  emcmake cmake -S /usr/src/googletest -B "$deps/build-googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=ON -DCMAKE_CXX_FLAGS=-fexceptions >/dev/null 2>&1
  cmake --build "$deps/build-googletest" -j "$jobs" >/dev/null
  cmake --install "$deps/build-googletest" >/dev/null
  stamp googletest "$key" "$prefix/lib/libgtest.a"
}

# Header-only packages: their own folders only, never the whole /usr/include.
link_headers() {
  local inc="$deps/include"
  mkdir -p "$inc"
  local d
  for d in nlohmann glm stb; do
    [ -d "/usr/include/$d" ] || { echo "web_deps: /usr/include/$d missing (scripts/setup.sh)" >&2; exit 1; }
    ln -sfn "/usr/include/$d" "$inc/$d"
  done
  # tinygltf is one header; the render library compiles its implementation itself.
  [ -f /usr/include/tiny_gltf.h ] || { echo "web_deps: /usr/include/tiny_gltf.h missing (scripts/setup.sh)" >&2; exit 1; }
  ln -sfn /usr/include/tiny_gltf.h "$inc/tiny_gltf.h"
}

# Debian's libstb ships the implementations compiled; here they are compiled from its headers.
build_stb() {
  local v; v="$(dpkg-query -W -f='${Version}' libstb-dev 2>/dev/null || true)"
  local key="$v recipe $stb_recipe"
  up_to_date stb "$key" && return
  echo "web_deps: building stb ($key)"
  local b="$deps/build-stb"
  mkdir -p "$b"
  cat >"$b/stb.c" <<'C'
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
#include <stb_truetype.h>
C
  emcc -O2 -DNDEBUG -w -I/usr/include/stb -c "$b/stb.c" -o "$b/stb.o"
  rm -f "$prefix/lib/libstb.a"
  emar rcs "$prefix/lib/libstb.a" "$b/stb.o"
  stamp stb "$key" "$prefix/lib/libstb.a"
}

# pkg-config files for what the build looks up that way (SDL2 installs its own).
write_pc_files() {
  local pc="$prefix/lib/pkgconfig"
  mkdir -p "$pc"
  printf 'Name: bullet\nDescription: Bullet, built with emcc\nVersion: %s\nCflags: -I%s/include/bullet\nLibs: -L%s/lib -lBullet\n' \
    "$(head -n 1 "$deps/bullet.stamp" | cut -d' ' -f1)" "$prefix" "$prefix" >"$pc/bullet.pc"
  printf 'Name: stb\nDescription: stb, built with emcc\nVersion: 0.0\nCflags: -I%s/include/stb\nLibs: -L%s/lib -lstb\n' \
    "$deps" "$prefix" >"$pc/stb.pc"
  # OpenAL is part of emscripten itself.
  printf 'Name: openal\nDescription: emscripten OpenAL\nVersion: 1.1\nCflags:\nLibs: -lopenal\n' >"$pc/openal.pc"
}

link_headers
build_stb
build_googletest
build_sqlite
build_bullet
build_sdl2
write_pc_files
echo "web_deps: libraries ready in $prefix"
