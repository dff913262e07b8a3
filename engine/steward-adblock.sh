#!/bin/bash
# Switches ad blocking on or off: steward-adblock.sh on|off
set -euo pipefail
# shellcheck source=steward-lib.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)/steward-lib.sh"
steward_locate

if [ $# -ne 1 ] || { [ "$1" != on ] && [ "$1" != off ]; }; then
  steward_usage "steward-adblock.sh on|off"
fi
steward_exec_tool switch adblock "$1"
