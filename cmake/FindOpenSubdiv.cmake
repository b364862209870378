# Finds an installed OpenSubdiv's CPU library and provides the target
# OpenSubdiv::osdCPU, with OpenSubdiv_VERSION read from its version.h and
# checked against the version asked for.
#
# The package's own config file is the first choice. Debian's libosd-dev ships
# a config file that names static archives the package does not contain, and
# loading it then stops the configure step, so the config file is first tried
# in a separate probe project, once per build tree (the result is cached in
# OpenSubdiv_CONFIG_WORKS); when that fails, the headers and the shared library
# are found directly.

if(TARGET OpenSubdiv::osdCPU)
  set(OpenSubdiv_FOUND TRUE)
  return()
endif()

if(NOT DEFINED OpenSubdiv_CONFIG_WORKS)
  set(_probe_dir "${CMAKE_BINARY_DIR}/opensubdiv_probe")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/opensubdiv_probe" -B "${_probe_dir}"
            "-DCMAKE_PREFIX_PATH=${CMAKE_PREFIX_PATH}" "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}"
    RESULT_VARIABLE _probe_configure OUTPUT_QUIET ERROR_QUIET)
  set(_config_works FALSE)
  if(_probe_configure EQUAL 0)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${_probe_dir}"
      RESULT_VARIABLE _probe_build OUTPUT_QUIET ERROR_QUIET)
    if(_probe_build EQUAL 0)
      set(_config_works TRUE)
    endif()
  endif()
  set(OpenSubdiv_CONFIG_WORKS ${_config_works} CACHE BOOL "Whether OpenSubdiv's own CMake config file can be used")
  mark_as_advanced(OpenSubdiv_CONFIG_WORKS)
endif()

if(OpenSubdiv_CONFIG_WORKS)
  find_package(OpenSubdiv CONFIG REQUIRED)
  get_target_property(OpenSubdiv_INCLUDE_DIR OpenSubdiv::osdCPU INTERFACE_INCLUDE_DIRECTORIES)
else()
  find_path(OpenSubdiv_INCLUDE_DIR NAMES opensubdiv/far/topologyRefiner.h)
  find_library(OpenSubdiv_osdCPU_LIBRARY NAMES osdCPU)
  mark_as_advanced(OpenSubdiv_INCLUDE_DIR OpenSubdiv_osdCPU_LIBRARY)
endif()

unset(OpenSubdiv_VERSION)
foreach(_include_dir IN LISTS OpenSubdiv_INCLUDE_DIR)
  if(NOT OpenSubdiv_VERSION AND EXISTS "${_include_dir}/opensubdiv/version.h")
    include("${CMAKE_CURRENT_LIST_DIR}/opensubdiv_version.cmake")
    subdiv_opensubdiv_header_version("${_include_dir}/opensubdiv/version.h" OpenSubdiv_VERSION)
  endif()
endforeach()

include(FindPackageHandleStandardArgs)
if(OpenSubdiv_CONFIG_WORKS)
  find_package_handle_standard_args(OpenSubdiv REQUIRED_VARS OpenSubdiv_INCLUDE_DIR VERSION_VAR OpenSubdiv_VERSION)
  return()
endif()
find_package_handle_standard_args(OpenSubdiv
  REQUIRED_VARS OpenSubdiv_osdCPU_LIBRARY OpenSubdiv_INCLUDE_DIR
  VERSION_VAR OpenSubdiv_VERSION)

if(OpenSubdiv_FOUND)
  add_library(OpenSubdiv::osdCPU UNKNOWN IMPORTED)
  set_target_properties(OpenSubdiv::osdCPU PROPERTIES
    IMPORTED_LOCATION "${OpenSubdiv_osdCPU_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${OpenSubdiv_INCLUDE_DIR}")
endif()
