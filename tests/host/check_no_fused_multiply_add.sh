#!/bin/sh
# Fails if the module holds a fused multiply-add instruction: every target computes each product and
# sum rounded on its own (-ffp-contract=off), or its output bits would differ from the other targets'.
set -eu
objdump="$1"
module="$2"
fused=$("$objdump" -d "$module" | grep -E '[[:space:]](v?fn?m(add|sub)[0-9a-z]*|fml[as])[[:space:]]' || true)
if [ -n "$fused" ]; then
  echo "fused multiply-adds in $module:"
  echo "$fused" | head -n 10
  exit 1
fi
