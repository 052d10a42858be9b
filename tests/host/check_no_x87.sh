#!/bin/sh
# Fails if an x86-64 Linux module holds an x87 instruction: the host calls there give back MXCSR alone, which is
# the whole floating-point environment only while nothing of the plug-in touches the x87 unit.
set -eu
objdump="$1"
module="$2"
x87=$("$objdump" -d "$module" |
  grep -E '[[:space:]]f(n?(ld|st|init|clex|save|rstor|op)|i?(ld|st)|isttp|add|sub|mul|div|u?com|xch|cmov|prem|rndint|scale|sqrt|abs|chs|sin|cos|p?tan|patan|yl2x|2xm1|tst|xam|free|incstp|decstp|bld|bstp)[a-z0-9]*[[:space:]]' |
  grep -vE '[[:space:]]fx(save|rstor)' || true)
if [ -n "$x87" ]; then
  echo "x87 instructions in $module:"
  echo "$x87" | head -n 10
  exit 1
fi
