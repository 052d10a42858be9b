#!/bin/sh
# Fails if an x86-64 Linux module holds an x87 instruction: the host calls there give back MXCSR alone, which is
# the whole floating-point environment only while nothing of the plug-in touches the x87 unit.
set -eu
objdump="$1"
module="$2"
# The mnemonic alone is matched: objdump's comments name symbols and addresses that may read like one.
x87=$("$objdump" -d --no-show-raw-insn "$module" |
  awk -F'\t' 'NF >= 2 { split($2, word, " "); print word[1] "\t" $0 }' |
  grep -E '^f(n?(ld|st|init|clex|save|rstor|op)|i?(ld|st)|isttp|add|sub|mul|div|u?com|xch|cmov|prem|rndint|scale|sqrt|abs|chs|sin|cos|p?tan|patan|yl2x|2xm1|tst|xam|free|incstp|decstp|bld|bstp)[a-z0-9]*[[:space:]]' |
  grep -vE '^fx(save|rstor)' | cut -f2- || true)
if [ -n "$x87" ]; then
  echo "x87 instructions in $module:"
  echo "$x87" | head -n 10
  exit 1
fi
