# godot-cpp, built from source as part of this project (as godot-cpp-template
# does), against the API of the engine at hand trimmed to the engine classes
# the extension uses (cmake/godot_cpp_profile.cmake).
#
# GODOT_CPP_PATH names a godot-cpp checkout; without it, the checkout beside
# the project (../shared/godot-cpp) is used when present, else godot-cpp is
# fetched at the commit this project is tested with.
#
# The API: GODOTCPP_API_VERSION (for instance 4.3) picks one of godot-cpp's
# own API files; GODOTCPP_CUSTOM_API_FILE names a dumped one. With neither, the
# API is dumped from the engine found as GODOT (environment or cache), and
# dumped again when that engine's version changes, so the library fits the
# engine it is tested in.

set(GODOT_CPP_PATH "" CACHE PATH "A godot-cpp source checkout")
set(SUBDIV_GODOT_CPP_COMMIT 9c8aeff0f58ad030f3d1030e8262de1322cd0ccd)

if(NOT GODOT_CPP_PATH AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/../shared/godot-cpp/CMakeLists.txt")
  get_filename_component(_shared_godot_cpp "${CMAKE_CURRENT_SOURCE_DIR}/../shared/godot-cpp" ABSOLUTE)
  set(GODOT_CPP_PATH "${_shared_godot_cpp}" CACHE PATH "A godot-cpp source checkout" FORCE)
endif()
if(NOT GODOT_CPP_PATH)
  include(FetchContent)
  # Only populated here: it is added below like a local checkout.
  FetchContent_Declare(godot-cpp
    GIT_REPOSITORY https://github.com/godotengine/godot-cpp.git
    GIT_TAG ${SUBDIV_GODOT_CPP_COMMIT}
    SOURCE_SUBDIR no-cmake-build)
  FetchContent_MakeAvailable(godot-cpp)
  set(GODOT_CPP_PATH "${godot-cpp_SOURCE_DIR}" CACHE PATH "A godot-cpp source checkout" FORCE)
endif()

# godot-cpp is given the trimmed API as GODOTCPP_CUSTOM_API_FILE; a file the
# user names there instead is remembered as the one to trim.
set(SUBDIV_TRIMMED_API_FILE "${CMAKE_BINARY_DIR}/engine-api/extension_api.trimmed.json")
if(NOT "${GODOTCPP_CUSTOM_API_FILE}" STREQUAL "${SUBDIV_TRIMMED_API_FILE}")
  set(SUBDIV_API_SOURCE_FILE "${GODOTCPP_CUSTOM_API_FILE}" CACHE INTERNAL "The API file trimmed for godot-cpp, empty for the engine's")
endif()

if(SUBDIV_API_SOURCE_FILE)
  set(SUBDIV_ENGINE_API_FILE "${SUBDIV_API_SOURCE_FILE}")
elseif(GODOTCPP_API_VERSION)
  string(REPLACE "." "-" _api_version "${GODOTCPP_API_VERSION}")
  set(SUBDIV_ENGINE_API_FILE "${GODOT_CPP_PATH}/gdextension/extension_api-${_api_version}.json")
else()
  find_program(GODOT NAMES godot godot4 HINTS ENV GODOT REQUIRED)
  set(_api_dir "${CMAKE_BINARY_DIR}/engine-api")
  set(SUBDIV_ENGINE_API_FILE "${_api_dir}/extension_api.json")
  set(_version_file "${_api_dir}/engine-version.txt")
  execute_process(COMMAND "${GODOT}" --headless --version
    OUTPUT_VARIABLE _engine_version OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _version_result)
  if(NOT _version_result EQUAL 0 OR NOT _engine_version)
    message(FATAL_ERROR "${GODOT} --headless --version did not answer (${_version_result}).")
  endif()
  set(_dumped_version "")
  if(EXISTS "${_version_file}" AND EXISTS "${SUBDIV_ENGINE_API_FILE}")
    file(READ "${_version_file}" _dumped_version)
  endif()
  if(NOT _dumped_version STREQUAL _engine_version)
    file(MAKE_DIRECTORY "${_api_dir}")
    file(REMOVE "${SUBDIV_ENGINE_API_FILE}")
    message(STATUS "Dumping the engine API from ${GODOT} (${_engine_version})")
    execute_process(COMMAND "${GODOT}" --headless --dump-extension-api
      WORKING_DIRECTORY "${_api_dir}" RESULT_VARIABLE _dump_result OUTPUT_QUIET ERROR_QUIET)
    if(NOT EXISTS "${SUBDIV_ENGINE_API_FILE}")
      message(FATAL_ERROR "${GODOT} --headless --dump-extension-api wrote no API file (${_dump_result}).")
    endif()
    file(WRITE "${_version_file}" "${_engine_version}")
  endif()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
include(godot_cpp_profile)
subdiv_trim_engine_api("${SUBDIV_ENGINE_API_FILE}" "${SUBDIV_TRIMMED_API_FILE}")
set(GODOTCPP_CUSTOM_API_FILE "${SUBDIV_TRIMMED_API_FILE}" CACHE FILEPATH "Path to a custom GDExtension API JSON file" FORCE)

# Its headers are not ours to keep warning-free.
set(GODOTCPP_SYSTEM_HEADERS ON CACHE BOOL "Expose godot-cpp headers as SYSTEM.")
add_subdirectory("${GODOT_CPP_PATH}" "${CMAKE_BINARY_DIR}/godot-cpp" EXCLUDE_FROM_ALL)
