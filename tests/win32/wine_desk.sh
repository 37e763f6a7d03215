#!/usr/bin/env bash
# The Wine prefix and X display of the "wine desk" that ctest gave this test
# (scripts/test-windows.sh makes one per test that may run at a time). Sourced
# by the test scripts, or run in front of a command:
#   wine_desk.sh COMMAND [ARGUMENTS...]
# Without a desk (a run without the resource list) the environment stays.
desk=${CTEST_RESOURCE_GROUP_0_WINEDESK:-}
if [[ -n "$desk" && -n "${BUZZMOTE_WINE_DESKS:-}" ]]; then
  desk=${desk#id:}
  # shellcheck disable=SC1090
  source "$BUZZMOTE_WINE_DESKS/desk-${desk%%,*}.env"
fi
if ! (return 0 2>/dev/null); then exec "$@"; fi
