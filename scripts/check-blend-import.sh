#!/usr/bin/env bash
# A manual check, outside the test run (CI's engine root has no Blender): the
# engine imports .blend files itself through Blender (its Blender path
# setting), and the "Subdivision > Convert Quads" option converts them as it
# converts glTF files. Makes build/blend-import/, a project holding the
# extension and the test rig saved as rig.blend, imports it with the option
# on, and checks that the rig's tube became a SubdivMeshInstance3D that plays
# its actions. Prints "1 passed, 0 failed" or "0 passed, 1 failed".
set -euo pipefail
source "$(dirname "$0")/engine-env.sh"
SUBDIV_ROOT_PACKAGES+=(blender python3-numpy)
subdiv_setup
subdiv_build subdiv >/dev/null
project="$SUBDIV_PROJECT/build/blend-import"
rm -rf "$project"
mkdir -p "$project/.xdg/config/godot"
cp -r "$SUBDIV_PROJECT/demo/addons" "$project/"
subdiv_run blender -b --factory-startup --python-exit-code 1 \
	--python "$SUBDIV_PROJECT/tests/project/assets/blender/make_rig.py" -- --blend "$project/rig.blend" >/dev/null
cat >"$project/project.godot" <<'GODOT'
config_version=5

[application]

config/name="Subdivision Surfaces Blend Import"
GODOT
cat >"$project/rig.blend.import" <<'IMPORT'
[remap]

importer="scene"
importer_version=1

[params]

subdivision/convert_quads=true
subdivision/level=2
IMPORT
cat >"$project/.xdg/config/godot/editor_settings-4.6.tres" <<'SETTINGS'
[gd_resource type="EditorSettings" format=3]

[resource]
filesystem/import/blender/blender_path = "/usr/bin/blender"
SETTINGS
cat >"$project/check.gd" <<'CHECK'
extends SceneTree

func _initialize() -> void:
	var scene: PackedScene = load("res://rig.blend")
	var root := scene.instantiate() if scene else null
	var tubes := root.find_children("*", "SubdivMeshInstance3D", true, false) if root else []
	var players := root.find_children("*", "AnimationPlayer", true, false) if root else []
	var ok: bool = tubes.size() == 1 and tubes[0].subdiv_level == 2 and tubes[0].get("blend_shapes/Swell") != null \
			and players.size() == 1 and players[0].get_animation_list().size() >= 2
	print("converted nodes: %d, animations: %s" % [tubes.size(), players[0].get_animation_list() if players else []])
	print("1 passed, 0 failed" if ok else "0 passed, 1 failed")
	if root:
		root.free()
	quit(0 if ok else 1)
CHECK
export XDG_CONFIG_HOME="$project/.xdg/config" XDG_DATA_HOME="$project/.xdg/data" XDG_CACHE_HOME="$project/.xdg/cache"
subdiv_run "$SUBDIV_PROJECT/scripts/import-project.sh" "$project"
subdiv_run godot --headless --path "$project" --script res://check.gd 2>&1 | grep -E "converted nodes|passed|ERROR" 
