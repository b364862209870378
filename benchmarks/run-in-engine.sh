#!/usr/bin/env bash
# Runs the engine benchmark (benchmarks/project) against one build of the
# extension: stages the project with the library, imports it and runs it with
# the Compatibility renderer under Xvfb, where skeletons are real. Prints the
# project's output; the options go to the project (see its main.gd).
# Usage: run-in-engine.sh <extension library> <stage directory> [--levels=...] [--repeats=...] [--cage=...]
# Runs where the engine is (inside the engine root, or with GODOT set).
set -uo pipefail
project="$(cd "$(dirname "$0")/.." && pwd)"
library="$(realpath "$1")"
stage="$2"
shift 2
godot="${GODOT:-godot}"

mkdir -p "$stage"
# The engine's import cache stays, so a second run imports only what changed.
find "$stage" -mindepth 1 -maxdepth 1 ! -name .godot -exec rm -rf {} +
cp -r "$project/benchmarks/project/." "$stage/"
mkdir -p "$stage/addons/subdiv/bin"
cp "$project/demo/addons/subdiv/subdiv.gdextension" "$stage/addons/subdiv/"
cp "$library" "$stage/addons/subdiv/bin/libsubdiv.linux.template_debug.x86_64.so"

"$project/scripts/import-project.sh" "$stage" || exit 1

xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null' EXIT
if command -v Xvfb >/dev/null; then
	display=":$((90 + RANDOM % 100))"
	Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
	xvfb_pid=$!
	export DISPLAY="$display"
	sleep 1
elif [ -z "${DISPLAY:-}" ]; then
	echo "Neither Xvfb nor a display: the benchmark needs the Compatibility renderer's skeletons." >&2
	exit 1
fi
timeout 900 "$godot" --rendering-driver opengl3 --audio-driver Dummy --resolution 640x480 --path "$stage" -- "$@"
