#!/bin/sh
# Runs a command on the X display it has (the Windows stage's, which wine's desktop is bound to), else on
# a private Xvfb of scripts/with-display.sh.
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
exec "$(dirname "$0")/../../scripts/with-display.sh" "$@"
