#!/usr/bin/env bash
# Installs what is needed, builds (Release, build/), packs the demo game data
# and starts the game. Without a display the viewer runs headless on the
# embedded defaults (renderer "none", mixer "none") for a bounded number of
# frames and prints its log.
#
# On a tree that is already built it starts at once: the package check is
# one dpkg query that finds nothing missing, CMake configures only when
# build/ has no build files yet (ninja re-runs it by itself when a
# CMakeLists.txt changed), and the build finds nothing to do.
set -euo pipefail
cd "$(dirname "$0")"

if [ "$(id -u)" -eq 0 ]; then
  scripts/install-deps
else
  scripts/install-deps || echo "run.sh: not root, assuming the packages are installed" >&2
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f build/build.ninja ] || [ ! -f build/CMakeCache.txt ]; then
  cmake --preset release
fi
cmake --build build -j "$jobs"

if [ -n "${DISPLAY:-}" ] && [ -x build/bin/brisquel ]; then
  exec build/bin/brisquel
fi
if [ -n "${DISPLAY:-}" ]; then
  exec build/bin/redoziz --renderer gl2 --mixer none --data data/brisquel.zac --start dev/Home.zms --escape
fi
exec build/bin/redoziz --renderer none --mixer none --data data/brisquel.zac --start dev/Home.zms --frames 600
