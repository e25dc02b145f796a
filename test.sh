#!/usr/bin/env bash
# Installs what is needed, builds (Release, build/) and runs the whole test suite.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

if [ "$(id -u)" -eq 0 ]; then
  scripts/install-deps
else
  scripts/install-deps || echo "test.sh: not root, assuming the packages are installed" >&2
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
