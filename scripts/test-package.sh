#!/usr/bin/env bash
# Runs the package test (tests/package/run-in-engine.sh) on the addon zip that
# scripts/package.sh made, in the engine root with OpenSubdiv's shared
# libraries hidden (were libosd-dev installed there, the engine would find
# an empty file in their place), so that the package proves it needs none.
# Usage: scripts/test-package.sh [addon zip]   (build/package/subdiv-<version>.zip by default)
set -euo pipefail
source "$(dirname "$0")/engine-env.sh"
version="$(subdiv_version)"
zip="${1:-$SUBDIV_PROJECT/build/package/subdiv-$version.zip}"
[ -f "$zip" ] || { echo "No package at $zip: run scripts/package.sh first." >&2; exit 1; }
subdiv_setup
if [ -z "${GODOT:-}" ]; then
	for library in "$SUBDIV_ENGINE_ROOT"/usr/lib/*/libosd*.so*; do
		[ -f "$library" ] && [ ! -L "$library" ] && SUBDIV_BWRAP_EXTRA+=(--ro-bind /dev/null "${library#"$SUBDIV_ENGINE_ROOT"}")
	done
fi
subdiv_run "$SUBDIV_PROJECT/tests/package/run-in-engine.sh" "$zip"
