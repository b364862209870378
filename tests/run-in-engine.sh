#!/usr/bin/env bash
# Runs the engine test suite (tests/project/suites) against one build of the
# extension, each test file in its own engine process: headless, except the
# files under suites/render/, which run under Xvfb with the Compatibility
# renderer, and those under suites/editor/, which run in the editor. Prints one line per failure and the closing "N passed, N failed".
# A file also fails on a crash, a missing tally, an engine error outside the
# tests, a leak at exit or a sanitizer report.
# Usage: run-in-engine.sh <extension library> [sanitize] [test files...]
# Runs where the engine is (inside the engine root, or with GODOT set).
set -uo pipefail
project="$(cd "$(dirname "$0")/.." && pwd)"
library="$(realpath "$1")"
variant="${2:-plain}"
shift $(($# < 2 ? $# : 2))
godot="${GODOT:-godot}"
stage="${SUBDIV_TEST_STAGE:-$project/build/engine-tests/$variant}"

mkdir -p "$stage"
cp -r "$project/tests/project/." "$stage/"
rm -rf "$stage/addons/subdiv"
cp -r "$project/demo/addons/subdiv" "$stage/addons/"
rm -f "$stage/addons/subdiv/bin/"*.so
cp "$library" "$stage/addons/subdiv/bin/"
cp -r "$project/doc_classes" "$stage/"

# The engine's user data (shader cache, user://) of its own for each stage:
# the test projects of several checkouts have one name and may run at once.
engine_env=(XDG_DATA_HOME="$stage/.xdg/data" XDG_CACHE_HOME="$stage/.xdg/cache" XDG_CONFIG_HOME="$stage/.xdg/config")
if [ "$variant" = sanitize ]; then
	preload="$(dirname "$library")/libsubdiv_no_deepbind.so"
	for runtime in libasan.so libubsan.so; do preload+=" $(g++ -print-file-name=$runtime)"; done
	engine_env+=(LD_PRELOAD="$preload"
		ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0:halt_on_error=1:abort_on_error=1
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
fi

if ! "$project/scripts/import-project.sh" "$stage" "${engine_env[@]}"; then
	echo "0 passed, 1 failed (the test project does not import)"
	exit 1
fi

source "$project/scripts/xvfb.sh"

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
	mapfile -t files < <(cd "$project/tests/project" && find suites -name 'test_*.gd' | sort)
fi

# Mesa's software renderer cannot change V-Sync, whatever the project asks.
ignored_reports='^WARNING: Could not set V-Sync mode'

passed=0
failed=0
for file in "${files[@]}"; do
	file="${file#res://}"
	file="${file#tests/project/}"
	engine_args=(--headless)
	case "$file" in
		suites/render/*)
			subdiv_start_xvfb
			engine_args=(--rendering-driver opengl3 --audio-driver Dummy --resolution 640x480)
			;;
		suites/editor/*) engine_args=(--headless --editor) ;;
	esac
	log="$stage/${file//\//_}.log"
	env "${engine_env[@]}" timeout 900 "$godot" "${engine_args[@]}" --path "$stage" -- "res://$file" >"$log" 2>&1
	status=$?
	grep '^FAIL ' "$log"
	tally="$(grep -oE 'SUBDIV-TESTS passed=[0-9]+ failed=[0-9]+' "$log" | tail -n 1)"
	file_passed=0
	file_failed=1
	if [ -n "$tally" ]; then
		file_passed="$(echo "$tally" | sed -E 's/.*passed=([0-9]+).*/\1/')"
		file_failed="$(echo "$tally" | sed -E 's/.*failed=([0-9]+).*/\1/')"
	fi
	# What the runner cannot see: before it starts, after it ends, and below the engine.
	outside="$(awk '/^SUBDIV-TESTS begin/ {inside = 1} !inside || done {print} /^SUBDIV-TESTS passed=/ {done = 1}' "$log" \
		| grep -E '^(ERROR|SCRIPT ERROR|WARNING):|leaked|Leaked' | grep -vE "$ignored_reports")"
	sanitizer="$(grep -E 'AddressSanitizer|UndefinedBehaviorSanitizer|runtime error:' "$log" | head -n 5)"
	problem=""
	[ -z "$tally" ] && problem="no tally (exit status $status): the engine stopped early"
	[ -n "$tally" ] && [ "$status" -ne 0 ] && [ "$file_failed" -eq 0 ] && problem="exit status $status"
	[ -n "$outside" ] && problem="engine reports outside the tests: $outside"
	[ -n "$sanitizer" ] && problem="sanitizer report: $sanitizer"
	if [ -n "$problem" ]; then
		echo "FAIL $file: $problem (log: $log)"
		[ -z "$tally" ] && tail -n 20 "$log"
		file_failed=$((file_failed + 1))
	fi
	passed=$((passed + file_passed))
	failed=$((failed + file_failed))
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
