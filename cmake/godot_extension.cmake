# The real extension: a shared library that the engine loads, built against a
# godot-cpp checkout that holds include/, gen/include/, gdextension/ and the
# static library that its own build produced. This project never builds
# godot-cpp itself.

foreach(_dir include gen/include gdextension)
  if(NOT IS_DIRECTORY "${GODOT_CPP_PATH}/${_dir}")
    message(FATAL_ERROR "GODOT_CPP_PATH (${GODOT_CPP_PATH}) has no ${_dir}/ folder; point it at a godot-cpp checkout.")
  endif()
endforeach()

# The engine loads template_debug builds in the editor and in debug exports,
# template_release builds in release exports. The template is chosen apart
# from the optimisation level, and must match the godot-cpp library's.
set(SUBDIV_TEMPLATE debug CACHE STRING "Which engine template to build for: debug or release")
set_property(CACHE SUBDIV_TEMPLATE PROPERTY STRINGS debug release)
if(NOT SUBDIV_TEMPLATE MATCHES "^(debug|release)$")
  message(FATAL_ERROR "SUBDIV_TEMPLATE must be debug or release, not '${SUBDIV_TEMPLATE}'.")
endif()
set(_subdiv_variant "${SUBDIV_TEMPLATE}")

file(GLOB _godot_cpp_libraries
  "${GODOT_CPP_PATH}/bin/libgodot-cpp*template_${SUBDIV_TEMPLATE}*${CMAKE_STATIC_LIBRARY_SUFFIX}"
  "${GODOT_CPP_PATH}/bin/godot-cpp*template_${SUBDIV_TEMPLATE}*${CMAKE_STATIC_LIBRARY_SUFFIX}")
set(GODOT_CPP_LIBRARY "" CACHE FILEPATH "The built godot-cpp static library (found in GODOT_CPP_PATH/bin when empty)")
if(NOT GODOT_CPP_LIBRARY)
  list(LENGTH _godot_cpp_libraries _count)
  if(_count EQUAL 0)
    message(FATAL_ERROR "No built godot-cpp library in ${GODOT_CPP_PATH}/bin; build godot-cpp first or set GODOT_CPP_LIBRARY.")
  endif()
  list(GET _godot_cpp_libraries 0 GODOT_CPP_LIBRARY)
endif()
message(STATUS "godot-cpp library: ${GODOT_CPP_LIBRARY}")

add_library(subdiv SHARED ${SUBDIV_SOURCES})
target_include_directories(subdiv PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/src"
  "${GODOT_CPP_PATH}/include"
  "${GODOT_CPP_PATH}/gen/include"
  "${GODOT_CPP_PATH}/gdextension")
target_link_libraries(subdiv PRIVATE "${GODOT_CPP_LIBRARY}" OpenSubdiv::osdCPU)
if(MSVC)
  target_compile_options(subdiv PRIVATE /W4)
  # As godot-cpp builds itself with MSVC.
  target_compile_definitions(subdiv PRIVATE TYPED_METHOD_BIND NOMINMAX)
  set_property(TARGET subdiv PROPERTY MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
else()
  target_compile_options(subdiv PRIVATE ${SUBDIV_WARNINGS})
endif()
if(SUBDIV_TEMPLATE STREQUAL "debug")
  target_compile_definitions(subdiv PRIVATE DEBUG_ENABLED DEBUG_METHODS_ENABLED)
endif()
# A godot-cpp built with precision=double needs the same real_t here.
option(SUBDIV_DOUBLE_PRECISION "godot-cpp was built with precision=double" OFF)
if(SUBDIV_DOUBLE_PRECISION)
  target_compile_definitions(subdiv PRIVATE REAL_T_IS_DOUBLE)
endif()

# The file name follows the engine's platform.target.arch convention, which
# demo/addons/subdiv/subdiv.gdextension lists; macOS builds are named without
# an architecture, since they may be universal.
if(APPLE)
  set(_subdiv_platform_suffix "macos.template_${_subdiv_variant}")
else()
  if(WIN32)
    set(_subdiv_platform windows)
  else()
    set(_subdiv_platform linux)
  endif()
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _subdiv_processor)
  if(_subdiv_processor MATCHES "^(aarch64|arm64)$")
    set(_subdiv_arch arm64)
  else()
    set(_subdiv_arch x86_64)
  endif()
  set(_subdiv_platform_suffix "${_subdiv_platform}.template_${_subdiv_variant}.${_subdiv_arch}")
endif()

# OpenSubdiv's shared library is looked up beside the extension's own.
if(APPLE)
  set(_subdiv_rpath "@loader_path")
else()
  set(_subdiv_rpath "$ORIGIN")
endif()

set_target_properties(subdiv PROPERTIES
  BUILD_RPATH "${_subdiv_rpath}"
  INSTALL_RPATH "${_subdiv_rpath}"
  CXX_VISIBILITY_PRESET hidden
  PREFIX "lib"
  OUTPUT_NAME "subdiv.${_subdiv_platform_suffix}"
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/demo/addons/subdiv/bin"
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/demo/addons/subdiv/bin")

install(TARGETS subdiv LIBRARY DESTINATION addons/subdiv/bin RUNTIME DESTINATION addons/subdiv/bin)
