# The engine classes godot-cpp is generated for: godot-cpp's build profile
# (cmake/godot_cpp_profile.json, "enabled_classes"; their parents are added),
# applied by godot-cpp's own build_profile.py. The trimmed API is written only
# when it changes, since godot-cpp regenerates and recompiles all its bindings
# whenever the API file is newer than they are.
#
# subdiv_check_godot_cpp_profile(<target> <sources...>) makes <target> wait for
# a check, run whenever a source changes, that every engine class whose header
# the sources include is in the trimmed API, so that a class missing from the
# profile is named at build time.

set(SUBDIV_GODOT_CPP_PROFILE "${CMAKE_CURRENT_LIST_DIR}/godot_cpp_profile.json")
set(_profile_tool "${CMAKE_CURRENT_LIST_DIR}/godot_cpp_profile.py")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${SUBDIV_GODOT_CPP_PROFILE}" "${_profile_tool}")

function(subdiv_trim_engine_api p_api_file p_trimmed_file)
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${_profile_tool}" trim "${GODOT_CPP_PATH}" "${SUBDIV_GODOT_CPP_PROFILE}"
            "${p_api_file}" "${p_trimmed_file}"
    RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "The engine API ${p_api_file} could not be trimmed to ${SUBDIV_GODOT_CPP_PROFILE}.")
  endif()
endfunction()

function(subdiv_check_godot_cpp_profile p_target)
  set(_stamp "${CMAKE_CURRENT_BINARY_DIR}/${p_target}.profile-checked")
  add_custom_command(OUTPUT "${_stamp}"
    COMMAND "${Python3_EXECUTABLE}" "${_profile_tool}" check "${GODOT_CPP_PATH}" "${SUBDIV_ENGINE_API_FILE}"
            "${SUBDIV_TRIMMED_API_FILE}"
            "${_stamp}" ${ARGN}
    DEPENDS "${_profile_tool}" "${SUBDIV_TRIMMED_API_FILE}" ${ARGN}
    COMMENT "Checking the engine classes ${p_target} uses against the godot-cpp build profile"
    VERBATIM)
  add_custom_target(${p_target}_profile_check DEPENDS "${_stamp}")
  add_dependencies(${p_target} ${p_target}_profile_check)
endfunction()
