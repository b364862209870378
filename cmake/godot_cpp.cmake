# godot-cpp, built from source as part of this project (as godot-cpp-template
# does), against the API of the engine at hand.
#
# GODOT_CPP_PATH names a godot-cpp checkout; without it, the checkout beside
# the project (../shared/godot-cpp) is used when present, else godot-cpp is
# fetched at the commit this project is tested with.
#
# The API: GODOTCPP_API_VERSION (for instance 4.3) picks one of godot-cpp's
# own API files; GODOTCPP_CUSTOM_API_FILE names a dumped one. With neither, the
# API is dumped once from the engine found as GODOT (environment or cache),
# so the library fits the engine it is tested in.

set(GODOT_CPP_PATH "" CACHE PATH "A godot-cpp source checkout")
set(SUBDIV_GODOT_CPP_COMMIT 9c8aeff0f58ad030f3d1030e8262de1322cd0ccd)

if(NOT GODOT_CPP_PATH AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/../shared/godot-cpp/CMakeLists.txt")
  get_filename_component(_shared_godot_cpp "${CMAKE_CURRENT_SOURCE_DIR}/../shared/godot-cpp" ABSOLUTE)
  set(GODOT_CPP_PATH "${_shared_godot_cpp}" CACHE PATH "A godot-cpp source checkout" FORCE)
endif()

if(NOT GODOTCPP_CUSTOM_API_FILE AND NOT GODOTCPP_API_VERSION)
  set(_api_dir "${CMAKE_BINARY_DIR}/engine-api")
  set(_api_file "${_api_dir}/extension_api.json")
  if(NOT EXISTS "${_api_file}")
    find_program(GODOT NAMES godot godot4 HINTS ENV GODOT REQUIRED)
    file(MAKE_DIRECTORY "${_api_dir}")
    message(STATUS "Dumping the engine API from ${GODOT}")
    execute_process(COMMAND "${GODOT}" --headless --dump-extension-api
      WORKING_DIRECTORY "${_api_dir}" RESULT_VARIABLE _dump_result OUTPUT_QUIET ERROR_QUIET)
    if(NOT EXISTS "${_api_file}")
      message(FATAL_ERROR "${GODOT} --headless --dump-extension-api wrote no API file (${_dump_result}).")
    endif()
  endif()
  set(GODOTCPP_CUSTOM_API_FILE "${_api_file}" CACHE FILEPATH "Path to a custom GDExtension API JSON file")
endif()

# Its headers are not ours to keep warning-free.
set(GODOTCPP_SYSTEM_HEADERS ON CACHE BOOL "Expose godot-cpp headers as SYSTEM.")

if(GODOT_CPP_PATH)
  add_subdirectory("${GODOT_CPP_PATH}" "${CMAKE_BINARY_DIR}/godot-cpp" EXCLUDE_FROM_ALL)
else()
  include(FetchContent)
  FetchContent_Declare(godot-cpp
    GIT_REPOSITORY https://github.com/godotengine/godot-cpp.git
    GIT_TAG ${SUBDIV_GODOT_CPP_COMMIT})
  FetchContent_MakeAvailable(godot-cpp)
endif()

# godot-cpp's class-reference generator runs in this project's scope.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
