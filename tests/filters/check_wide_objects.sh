#!/bin/sh
# The wide files define their entry points and nothing else: a function shared with the rest of the
# program and built there with AVX2 could be the copy the linker keeps, and run where AVX2 is missing.
#   check_wide_objects.sh NM OBJECT...   (the objects of the wide files among them are checked; an
#   argument may hold several, separated by semicolons, as CMake passes a list)
nm="$1"
shift
checked=0
status=0
for object in $(printf '%s\n' "$@" | tr ';' '\n'); do
  case "$(basename "$object")" in
    *Wide*.o) ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
  symbols=$("$nm" -C --defined-only "$object") || { echo "cannot read $object"; exit 1; }
  # Only code other objects can bind to: local symbols (a sanitizer's module constructor) stay inside.
  others=$(printf '%s\n' "$symbols" | awk '$2 ~ /^[TWi]$/' | grep -v '_wide[(<]')
  if [ -n "$others" ]; then
    echo "$object defines more than its wide entry points:"
    echo "$others"
    status=1
  fi
done
if [ "$checked" -eq 0 ]; then
  echo "no wide object among the arguments"
  exit 1
fi
exit $status
