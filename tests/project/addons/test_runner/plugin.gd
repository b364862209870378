@tool
extends EditorPlugin
## Starts the runner in the editor when the command line names editor test
## files; otherwise (the editor opened for work or for an import) does nothing.

const EDITOR_SUITES := "res://suites/editor/"
# The editor settles (first scan, docks, help) over its first frames.
const SETTLE_FRAMES := 30


func _ready() -> void:
	if not Array(OS.get_cmdline_user_args()).any(func(path: String) -> bool: return path.begins_with(EDITOR_SUITES)):
		return
	for i in SETTLE_FRAMES:
		await get_tree().process_frame
	add_child(preload("res://lib/runner.gd").new())
