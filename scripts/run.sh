#!/usr/bin/env bash
# Builds Vantrel and starts it.
#   scripts/run.sh                  talking to the demo BASIC host over loopback TCP
#   scripts/run.sh serial           the demo host behind a pseudo terminal (/S)
#   scripts/run.sh offline          no link
#   scripts/run.sh /S ttyUSB0:115200, /N host:port, /E   the program's own options
set -euo pipefail
# The program's file dialogs start in the folder the user ran this from.
export VANTREL_CALLER_DIR="${VANTREL_CALLER_DIR:-$PWD}"
cd "$(dirname "$0")/.."
case "${1:-}" in
  "") exec bash scripts/demo.sh network ;;
  serial) exec bash scripts/demo.sh serial ;;
  offline) exec bash scripts/demo.sh offline ;;
  *) exec bash scripts/demo.sh offline "$@" ;;
esac
