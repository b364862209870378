#!/usr/bin/env bash
# Remakes the Blender-made test models in tests/project/assets/blender/ and
# Blender's own results for them: each make_*.py there is run in Blender
# inside the engine root (Blender and the numpy its glTF exporter needs are
# installed there first), and copies the rig into the demo. The test run
# itself needs no Blender.
set -euo pipefail
source "$(dirname "$0")/engine-env.sh"
SUBDIV_ROOT_PACKAGES+=(blender python3-numpy)
subdiv_setup
for script in "$SUBDIV_PROJECT"/tests/project/assets/blender/make_*.py; do
	echo "== $(basename "$script")"
	subdiv_run blender -b --factory-startup --python-exit-code 1 --python "$script" >/dev/null
done
# The demo shows the rig too.
cp "$SUBDIV_PROJECT/tests/project/assets/blender/rig.glb" "$SUBDIV_PROJECT/demo/models/rig.glb"
