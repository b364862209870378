@tool
class_name TestSuite
extends Node
## Base of every test file in suites/: each method named test_* is one test.
## A test fails on a failed check, on a script error, and on any error or
## warning the engine reports that it did not announce with expect_error().
## Tests may await (frames, signals); the node is in the scene tree.

var _failures: Array[String] = []
var _expected: Array[String] = []
var _engine_reports_allowed := false


## Announces an engine report (error or warning) whose text contains p_text;
## the test fails if it does not come.
func expect_error(p_text: String) -> void:
	_expected.append(p_text)


## For tests that feed the extension bad input at random: engine reports of any
## kind may come; script errors still fail the test.
func allow_engine_reports() -> void:
	_engine_reports_allowed = true


func check(p_condition: bool, p_message: String = "") -> bool:
	if not p_condition:
		_fail("check failed" + (": " + p_message if p_message else ""))
	return p_condition


func check_eq(p_actual: Variant, p_expected: Variant, p_message: String = "") -> bool:
	var equal: bool = typeof(p_actual) == typeof(p_expected) and p_actual == p_expected
	if not equal:
		_fail("expected %s, got %s%s" % [_shown(p_expected), _shown(p_actual), ": " + p_message if p_message else ""])
	return equal


## Compares numbers, vectors and arrays of them within p_tolerance per component.
func check_near(p_actual: Variant, p_expected: Variant, p_tolerance: float = 1e-5, p_message: String = "") -> bool:
	var near: bool = _near(p_actual, p_expected, p_tolerance)
	if not near:
		_fail("expected %s within %s, got %s%s" % [_shown(p_expected), p_tolerance, _shown(p_actual),
				": " + p_message if p_message else ""])
	return near


func fail(p_message: String) -> void:
	_fail(p_message)


## Waits for p_count process frames.
func frames(p_count: int = 1) -> void:
	for i in p_count:
		await get_tree().process_frame


func _fail(p_message: String) -> void:
	var where := ""
	for frame in get_stack():
		if frame.source.begins_with("res://suites/"):
			where = "%s:%d: " % [frame.source.get_file(), frame.line]
			break
	_failures.append(where + p_message)


func _near(p_actual: Variant, p_expected: Variant, p_tolerance: float) -> bool:
	match typeof(p_expected):
		TYPE_INT, TYPE_FLOAT:
			return typeof(p_actual) in [TYPE_INT, TYPE_FLOAT] and absf(p_actual - p_expected) <= p_tolerance
		TYPE_VECTOR2, TYPE_VECTOR3, TYPE_VECTOR4, TYPE_QUATERNION, TYPE_COLOR:
			if typeof(p_actual) != typeof(p_expected):
				return false
			var difference = p_actual - p_expected
			for i in _component_count(p_expected):
				if absf(difference[i]) > p_tolerance:
					return false
			return true
	if _is_array(p_expected):
		if not _is_array(p_actual) or p_actual.size() != p_expected.size():
			return false
		for i in p_expected.size():
			if not _near(p_actual[i], p_expected[i], p_tolerance):
				return false
		return true
	return typeof(p_actual) == typeof(p_expected) and p_actual == p_expected


static func _component_count(p_value: Variant) -> int:
	match typeof(p_value):
		TYPE_VECTOR2:
			return 2
		TYPE_VECTOR3:
			return 3
	return 4


static func _is_array(p_value: Variant) -> bool:
	return typeof(p_value) >= TYPE_ARRAY and typeof(p_value) <= TYPE_PACKED_VECTOR4_ARRAY


static func _shown(p_value: Variant) -> String:
	var text := var_to_str(p_value)
	return text if text.length() < 300 else text.left(300) + "…"


# Called by the runner once a test and its node are done: what failed,
# including reports that were not announced and announced reports that did
# not come. A report matching an announced text may come more than once.
static func _judge(p_failures: Array[String], p_expected: Array[String], p_reports: Array[String],
		p_engine_reports_allowed: bool = false) -> Array[String]:
	var failures := p_failures.duplicate()
	var missing := p_expected.duplicate()
	for report in p_reports:
		if p_engine_reports_allowed and not report.begins_with("SCRIPT ERROR"):
			continue
		var matched := -1
		for i in missing.size():
			if report.contains(missing[i]):
				matched = i
				break
		if matched >= 0:
			missing.remove_at(matched)
		elif not p_expected.any(func(text: String) -> bool: return report.contains(text)):
			failures.append("unexpected report: " + report)
	for text in missing:
		failures.append("expected a report containing \"%s\", none came" % text)
	return failures
