#!/usr/bin/env bash
# Installs what is missing, builds in build/ and runs every test through ctest.
# Extra arguments go to CMake, e.g. scripts/test.sh -DCORVENDI_SANITIZE=ON
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages
build_corvendi "$@"

export QT_QPA_PLATFORM=offscreen
cd "$CORVENDI_BUILD"
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
