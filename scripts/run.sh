#!/usr/bin/env bash
# Installs what is missing, builds in build/, starts the local market service unless something
# already answers on its port, and starts Corvendi. The service started here stops with Corvendi.
#   CORVENDI_MARKET_ARGS="--keywords my.csv" scripts/run.sh   passes options to corvendi-market
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages
build_corvendi "$@"

MARKET_HOST=127.0.0.1
MARKET_PORT=8380

port_answers() {
  timeout 2 bash -c "exec 3<>/dev/tcp/$MARKET_HOST/$MARKET_PORT" 2>/dev/null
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

if port_answers; then
  echo "Port $MARKET_PORT already answers; using that service."
else
  # shellcheck disable=SC2086  # the extra options are meant to split into words
  "$CORVENDI_BUILD/bin/corvendi-market" --listen "$MARKET_HOST" --port "$MARKET_PORT" \
      ${CORVENDI_MARKET_ARGS:-} &
  market_pid=$!
  for _ in $(seq 50); do
    port_answers && break
    kill -0 "$market_pid" 2>/dev/null || { echo "corvendi-market did not start." >&2; market_pid=""; break; }
    sleep 0.1
  done
fi

status=0
"$CORVENDI_BUILD/bin/corvendi" || status=$?
exit "$status"
