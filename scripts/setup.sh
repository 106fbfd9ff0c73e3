#!/usr/bin/env bash
# Installs every Debian package the build, the game and the tests need.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3
  clang libclang-rt-14-dev
  libsdl2-dev libepoxy-dev libbullet-dev libopenal-dev libsqlite3-dev libcurl4-openssl-dev
  nlohmann-json3-dev libstb-dev libtinygltf-dev libglm-dev fonts-dejavu-core
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth libgl1-mesa-dri mesa-utils xdotool
)
# Extras only some targets need: "python" runs the soak, "league" charts the bot league,
# "lint" lays out and checks the C++ (clang-format; clang-tidy with run-clang-tidy), "web"
# builds and tests the browser build.
for group in "$@"; do
  case "$group" in
    python) packages+=(python3) ;;
    league) packages+=(python3 python3-matplotlib) ;;
    lint) packages+=(clang-format clang-tidy) ;;
    # A node from elsewhere (NodeSource's bundles npm and conflicts with Debian's) is kept.
    web)
      # emcc; apt-get source unpacks with dpkg-dev's dpkg-source (scripts/web_deps.sh); the smoke
      # test plays the page in Chromium and in Firefox.
      packages+=(emscripten dpkg-dev chromium firefox-esr brotli)
      command -v node >/dev/null || packages+=(nodejs)
      command -v npm >/dev/null || packages+=(npm)
      ;;
    *) echo "setup.sh: unknown group $group" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another install (a fresh machine's automatic updates, say) may hold the package manager:
# wait for it rather than give up, and say so.
lock_wait=(-o DPkg::Lock::Timeout=600)
if lslocks -n -o PATH 2>/dev/null | grep -qE '/var/lib/(dpkg|apt)/'; then
  echo "setup.sh: another package install holds the package manager; waiting for it (up to 10 minutes)" >&2
fi
$sudo apt-get "${lock_wait[@]}" update -qq
$sudo apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
