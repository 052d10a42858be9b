#!/bin/sh
# Fails unless the DLL imports only from DLLs every Windows installation has: no runtime DLL of the
# compiler (libgcc, libstdc++, winpthread), no zlib or libpng DLL beside it.
set -eu
objdump="$1"
module="$2"
imports=$("$objdump" -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$imports" ] || { echo "no import table found in $module"; exit 1; }
status=0
for dll in $imports; do
  case "$dll" in
    kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|ole32.dll|oleaut32.dll|shell32.dll|comctl32.dll|\
    comdlg32.dll|msvcrt.dll|shlwapi.dll|winmm.dll|imm32.dll|version.dll|ws2_32.dll|api-ms-win-*.dll) ;;
    *) echo "imports a DLL that is not part of Windows: $dll"; status=1 ;;
  esac
done
exit $status
