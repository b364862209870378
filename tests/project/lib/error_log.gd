@tool
extends Logger
## Collects every error and warning the engine reports while the suite runs,
## so that a test can expect some and fail on any other.

var _mutex := Mutex.new()
var _entries: Array[String] = []


func _log_error(function: String, file: String, line: int, code: String, rationale: String,
		_editor_notify: bool, error_type: int, _script_backtrace: Array[ScriptBacktrace]) -> void:
	var kind: String = ["ERROR", "WARNING", "SCRIPT ERROR", "SHADER ERROR"][error_type]
	var text := "%s: %s" % [kind, code]
	if rationale:
		text += " " + rationale
	text += " [%s, %s:%d]" % [function, file.get_file(), line]
	_mutex.lock()
	_entries.append(text)
	_mutex.unlock()


func _log_message(_message: String, _error: bool) -> void:
	pass


## Returns the reports since the last call and forgets them.
func take() -> Array[String]:
	_mutex.lock()
	var taken := _entries
	_entries = []
	_mutex.unlock()
	return taken
