#!/usr/bin/env bash
# Sets up the engine and the toolchain, builds the extension into the demo
# project and runs it: in a window when there is a display, otherwise under
# Xvfb with the Compatibility renderer for a few seconds, printing the control
# and refined counts and the build time per level and writing
# build/demo/level-0.png ... level-3.png.
set -euo pipefail
source "$(dirname "$0")/engine-env.sh"
subdiv_setup
subdiv_build subdiv
subdiv_run "$SUBDIV_PROJECT/demo/run.sh" "$@"
