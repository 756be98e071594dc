#!/bin/sh
# Runs a command on a virtual X server of its own (xvfb-run -a picks a free
# display) that never resets.
#   virtual-x.sh WIDTHxHEIGHT COMMAND [ARGS...]
# An X server resets when its last client leaves, and the reset closes every
# connection that is still being set up. A program opening the display while
# a short-lived client (xwd, xdotool) came and went beside it was then
# refused now and then on a loaded machine ("cannot open a display"). With
# -noreset it is answered.
set -eu
screen=$1
shift
exec xvfb-run -a -s "-noreset -screen 0 ${screen}x24" "$@"
