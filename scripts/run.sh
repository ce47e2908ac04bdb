#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts Corvendi, which starts its data service
# (build/bin/corvendi-market, on the per-user socket) when none answers.
#   CORVENDI_MARKET_ARGS="--keywords my.csv" scripts/run.sh   starts the service with these
#   options instead (unless one already answers); it then stops with Corvendi.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages
build_corvendi "$@"

runtime="${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -un)}"
socket="$runtime/corvendi/market.sock"

socket_answers() {
  python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1])' \
    "$socket" 2>/dev/null
}

market_pid=""
stop_market() {
  if [ -n "$market_pid" ] && kill -0 "$market_pid" 2>/dev/null; then
    kill "$market_pid" 2>/dev/null || true
    wait "$market_pid" 2>/dev/null || true
  fi
}
trap stop_market EXIT
trap 'exit 130' INT TERM

if [ -n "${CORVENDI_MARKET_ARGS:-}" ]; then
  if socket_answers; then
    echo "A data service already answers on $socket; CORVENDI_MARKET_ARGS is not used."
  else
    # shellcheck disable=SC2086  # the extra options are meant to split into words
    "$CORVENDI_BUILD/bin/corvendi-market" --socket "$socket" ${CORVENDI_MARKET_ARGS} &
    market_pid=$!
    for _ in $(seq 50); do
      socket_answers && break
      kill -0 "$market_pid" 2>/dev/null || { echo "corvendi-market did not start." >&2; market_pid=""; break; }
      sleep 0.1
    done
  fi
fi

status=0
"$CORVENDI_BUILD/bin/corvendi" || status=$?
exit "$status"
