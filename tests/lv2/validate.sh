#!/usr/bin/env bash
# lv2_validate (sord_validate with the LV2 schemas) over the bundle's TTL files; any error fails.
set -euo pipefail
validate=$1
bundle=$2
report=$("$validate" "$bundle"/manifest.ttl "$bundle"/dravelin.ttl "$bundle"/presets.ttl 2>&1) || { echo "$report"; exit 1; }
echo "$report" | grep -v '^Skipping'
echo "$report" | grep -q '^Found 0 errors' 
