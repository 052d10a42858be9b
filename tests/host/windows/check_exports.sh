#!/bin/sh
# Fails unless the DLL's export table names exactly the VST 3 entry points, undecorated.
set -eu
objdump="$1"
module="$2"
actual=$("$objdump" -p "$module" | awk '
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  names && /^[[:space:]]*\[ *[0-9]+\]/ { print $NF; next }
  names { names = 0 }' | sort | tr '\n' ' ')
expected="ExitDll GetPluginFactory InitDll "
if [ "$actual" != "$expected" ]; then
  echo "exports: $actual"
  echo "expected: $expected"
  exit 1
fi
