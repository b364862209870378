@tool
extends Node
## Runs the test files named after "--" on the command line (paths under
## res://suites/), one test method at a time, and prints one line per failed
## test and a closing tally that tests/run-in-engine.sh reads.

const TALLY := "SUBDIV-TESTS passed=%d failed=%d"

var _log := preload("res://lib/error_log.gd").new()


func _ready() -> void:
	# In the editor only the test runner plugin starts it, not an opened scene.
	if Engine.is_editor_hint() and not get_parent() is EditorPlugin:
		return
	OS.add_logger(_log)
	print("SUBDIV-TESTS begin")
	var passed := 0
	var failed := 0
	for path in OS.get_cmdline_user_args():
		var script: GDScript = load(path)
		if script == null or not script.can_instantiate():
			print("FAIL %s: the test file does not load" % path)
			failed += 1
			continue
		for name in _test_names(script):
			var failures: Array[String] = await _run_test(script, name)
			if failures.is_empty():
				passed += 1
				continue
			failed += 1
			for failure in failures:
				print("FAIL %s::%s: %s" % [path.get_file().get_basename(), name, failure])
	for report in _log.take():
		print("FAIL outside any test: " + report)
		failed += 1
	OS.remove_logger(_log)
	print(TALLY % [passed, failed])
	get_tree().quit(1 if failed else 0)


func _test_names(p_script: GDScript) -> Array[String]:
	var names: Array[String] = []
	for method in p_script.get_script_method_list():
		if method.name.begins_with("test_") and not names.has(method.name):
			names.append(method.name)
	return names


# Each test gets a fresh instance of its file, in the tree, freed afterwards,
# with a frame on both sides so that deferred work lands inside the test.
func _run_test(p_script: GDScript, p_name: String) -> Array[String]:
	var suite: TestSuite = p_script.new()
	add_child(suite)
	await suite.call(p_name)
	await get_tree().process_frame
	var failures := suite._failures
	var expected := suite._expected
	var engine_reports_allowed := suite._engine_reports_allowed
	suite.free()
	return TestSuite._judge(failures, expected, _log.take(), engine_reports_allowed)
