#!/bin/bash
# Forces SafeSearch: steward-safesearch.sh on
# It is switched off only by removing protection, which needs the steward.
set -euo pipefail
# shellcheck source=steward-lib.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)/steward-lib.sh"
steward_locate

if [ $# -ne 1 ] || [ "$1" != on ]; then
  steward_usage "steward-safesearch.sh on"
fi
steward_exec_tool switch safesearch on
