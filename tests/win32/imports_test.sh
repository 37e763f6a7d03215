#!/usr/bin/env bash
# imports_test.sh OBJDUMP EXE...: every DLL the programs import is one of Windows' own.
set -euo pipefail
objdump=$1
shift
system='^(ADVAPI32|COMCTL32|GDI32|KERNEL32|msvcrt|ole32|OLEACC|OLEAUT32|SHELL32|USER32|UxTheme|IMM32|VERSION|WTSAPI32)\.dll$'
status=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [[ -n "$dlls" ]] || { echo "$exe: no imports found" >&2; status=1; }
  while read -r dll; do
    if ! grep -Eqi "$system" <<<"$dll"; then
      echo "$exe imports $dll, which Windows does not ship" >&2
      status=1
    fi
  done <<<"$dlls"
  echo "$(basename "$exe"): $(tr '\n' ' ' <<<"$dlls")"
done
exit $status
