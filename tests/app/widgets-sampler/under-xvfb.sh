#!/bin/sh
# Runs a test on its own X server with two screens side by side (the second one not at the origin).
# Skips (77) where there is no Xvfb.
command -v xvfb-run >/dev/null 2>&1 || exit 77
command -v Xvfb >/dev/null 2>&1 || exit 77
exec xvfb-run -a -s "+xinerama -screen 0 640x480x24 -screen 1 640x480x24" "$@"
