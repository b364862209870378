#!/usr/bin/env bash
# Sets up the engine and the toolchain, checks the code style, builds the
# extension twice (plain, and with address and undefined-behaviour
# sanitizers), runs the engine-free core's unit tests (plain and sanitized)
# and the test suite in the engine with each build of the extension, runs the
# core's unit tests built for Windows under Wine, then makes the addon package
# (scripts/package.sh) and runs the package test on it (scripts/test-package.sh).
set -euo pipefail
source "$(dirname "$0")/engine-env.sh"
subdiv_setup
subdiv_run "$SUBDIV_PROJECT/scripts/check-format.sh"
subdiv_build
library="libsubdiv.linux.template_debug.x86_64.so"
status=0
echo "== The engine-free core's unit tests"
subdiv_run ctest --test-dir "$SUBDIV_BUILD" --output-on-failure || status=1
echo "== The suite in the engine"
subdiv_run "$SUBDIV_PROJECT/tests/run-in-engine.sh" "$SUBDIV_PROJECT/demo/addons/subdiv/bin/$library" || status=1
echo "== The suite in the engine, extension built with sanitizers"
subdiv_run "$SUBDIV_PROJECT/tests/run-in-engine.sh" "$SUBDIV_BUILD/sanitize/$library" sanitize || status=1
echo "== The engine-free core's unit tests for Windows, under Wine"
windows_tests="$SUBDIV_PROJECT/build/windows-tests"
subdiv_run cmake -S "$SUBDIV_PROJECT" -B "$windows_tests" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUBDIV_TESTS=ON \
	"-DCMAKE_TOOLCHAIN_FILE=$SUBDIV_PROJECT/cmake/toolchains/mingw-w64-x86_64.cmake" >/dev/null
subdiv_run cmake --build "$windows_tests" --target subdiv_core_tests_plain
subdiv_run env WINEDEBUG=-all WINEPREFIX=/tmp/wine ctest --test-dir "$windows_tests" --output-on-failure || status=1
echo "== The addon package"
"$SUBDIV_PROJECT/scripts/package.sh"
"$SUBDIV_PROJECT/scripts/test-package.sh" || status=1
[ "$status" -eq 0 ] && echo "All tests passed."
exit "$status"
