#!/usr/bin/env bash
# Builds the Debian package in Release from a clean build folder and prints its path:
#   scripts/package.sh                     -> build-package/corvendi_<version>_<arch>.deb
#   sudo apt install ./build-package/corvendi_*.deb
# Extra arguments go to CMake, e.g. scripts/package.sh -DCORVENDI_SUGGESTION_HOST=...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

CORVENDI_BUILD="$CORVENDI_ROOT/build-package"
CORVENDI_BUILD_TYPE=Release

install_missing_packages
rm -rf "$CORVENDI_BUILD"
build_corvendi -DCORVENDI_BUILD_TESTS=OFF -DCORVENDI_BUILD_BENCH=OFF "$@"
(cd "$CORVENDI_BUILD" && cpack -G DEB >/dev/null)
ls "$CORVENDI_BUILD"/corvendi_*.deb
