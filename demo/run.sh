#!/usr/bin/env bash
# Runs the demo project where the engine is (see scripts/run-demo.sh).
set -euo pipefail
demo="$(cd "$(dirname "$0")" && pwd)"
godot="${GODOT:-godot}"
captures="$demo/../build/demo"
"$demo/../scripts/import-project.sh" "$demo"
if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
	exec "$godot" --path "$demo" "$@"
fi
source "$demo/../scripts/xvfb.sh"
subdiv_start_xvfb
timeout 300 "$godot" --rendering-driver opengl3 --audio-driver Dummy --path "$demo" \
	-- "--capture=$captures" "$@" 2>&1 | grep -vE '^(Godot Engine|OpenGL API|WARNING: Could not set V-Sync|     at: set_use_vsync|$)'
echo "Screenshots: $(cd "$captures" && pwd)/level-{0..3}.png"
