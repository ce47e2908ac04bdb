#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts Corvendi.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages
build_corvendi "$@"

exec "$CORVENDI_BUILD/bin/corvendi"
