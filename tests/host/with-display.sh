#!/bin/sh
# Runs a command with an X display: the one it has, else an Xvfb of its own on a free display number.
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1400x400x24" "$@"
