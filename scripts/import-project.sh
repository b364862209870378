#!/usr/bin/env bash
# Imports a Godot project so that it can run: registers the extension and the
# script classes, imports the resources. Runs where the engine is.
#
# The engine's first import of a project that has not seen the extension yet
# loads it in the middle of its scan and may crash on exit (godot-cpp's own CI
# skips over the same crash), so a second import, with the extension listed,
# must then finish cleanly: exit status 0 and no error report.
# Usage: import-project.sh <project directory> [extra environment for the engine...]
set -uo pipefail
project="$1"
shift
godot="${GODOT:-godot}"
log="$project/.godot-import.log"
if [ ! -f "$project/.godot/extension_list.cfg" ]; then
	(env "$@" timeout 300 "$godot" --headless --path "$project" --import >"$log" 2>&1; true) 2>/dev/null
fi
if ! env "$@" timeout 300 "$godot" --headless --path "$project" --import >"$log" 2>&1 \
	|| grep -qE "^(ERROR|SCRIPT ERROR):|Sanitizer|runtime error:" "$log"; then
	grep -vE '^\[|^.\[' "$log"
	echo "The import of $project failed." >&2
	exit 1
fi
rm -f "$log"
