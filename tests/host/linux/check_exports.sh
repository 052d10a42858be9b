#!/bin/sh
# Fails unless the module's dynamic symbol table defines exactly the VST 3 entry points.
set -eu
nm="$1"
module="$2"
actual=$("$nm" -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
expected="ExitDll GetPluginFactory InitDll ModuleEntry ModuleExit "
if [ "$actual" != "$expected" ]; then
  echo "exports: $actual"
  echo "expected: $expected"
  exit 1
fi
