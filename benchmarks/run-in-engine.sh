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
cp -r "$project/demo/addons/subdiv/subdiv.gdextension" "$project/demo/addons/subdiv/icons" "$stage/addons/subdiv/"
cp "$library" "$stage/addons/subdiv/bin/libsubdiv.linux.template_debug.x86_64.so"

"$project/scripts/import-project.sh" "$stage" || exit 1

source "$project/scripts/xvfb.sh"
subdiv_start_xvfb
timeout 900 "$godot" --rendering-driver opengl3 --audio-driver Dummy --resolution 640x480 --path "$stage" -- "$@"
