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
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
sleep 1
DISPLAY="$display" timeout 300 "$godot" --rendering-driver opengl3 --audio-driver Dummy --path "$demo" \
	-- "--capture=$captures" "$@" 2>&1 | grep -vE '^(Godot Engine|OpenGL API|$)'
echo "Screenshots: $(cd "$captures" && pwd)/level-{0..3}.png"
