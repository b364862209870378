# OpenSubdiv for the core, as the target OpenSubdiv::osdCPU.
#
# By default OpenSubdiv's CPU refinement (sdc, vtr, far and bfr) is compiled
# here into a static library, so the extension needs no OpenSubdiv on a
# player's machine. Its sources come from OPENSUBDIV_SOURCE_DIR (CMake or
# environment variable) when set, else from ../shared/opensubdiv beside the
# project when present, else from OpenSubdiv's public repository at the tag
# this project is tested with. SUBDIV_SYSTEM_OPENSUBDIV links an installed
# OpenSubdiv instead (Debian's libosd-dev, for development).

option(SUBDIV_SYSTEM_OPENSUBDIV "Link an installed OpenSubdiv instead of building it from source" OFF)
set(SUBDIV_OPENSUBDIV_TAG v3_6_0)
set(SUBDIV_OPENSUBDIV_MINIMUM_VERSION 3.4)

if(SUBDIV_SYSTEM_OPENSUBDIV)
  find_package(OpenSubdiv ${SUBDIV_OPENSUBDIV_MINIMUM_VERSION} REQUIRED)
  return()
endif()

if(NOT DEFINED OPENSUBDIV_SOURCE_DIR AND DEFINED ENV{OPENSUBDIV_SOURCE_DIR})
  set(OPENSUBDIV_SOURCE_DIR "$ENV{OPENSUBDIV_SOURCE_DIR}")
endif()
if(NOT OPENSUBDIV_SOURCE_DIR AND EXISTS "${PROJECT_SOURCE_DIR}/../shared/opensubdiv/opensubdiv/version.h")
  get_filename_component(OPENSUBDIV_SOURCE_DIR "${PROJECT_SOURCE_DIR}/../shared/opensubdiv" ABSOLUTE)
endif()
if(NOT OPENSUBDIV_SOURCE_DIR)
  include(FetchContent)
  # Only populated: OpenSubdiv's own CMake build is not used.
  FetchContent_Declare(opensubdiv
    GIT_REPOSITORY https://github.com/PixarAnimationStudios/OpenSubdiv.git
    GIT_TAG ${SUBDIV_OPENSUBDIV_TAG}
    GIT_SHALLOW TRUE
    SOURCE_SUBDIR no-cmake-build)
  FetchContent_MakeAvailable(opensubdiv)
  set(OPENSUBDIV_SOURCE_DIR "${opensubdiv_SOURCE_DIR}")
endif()
set(OPENSUBDIV_SOURCE_DIR "${OPENSUBDIV_SOURCE_DIR}" CACHE PATH "OpenSubdiv's source tree (the folder holding opensubdiv/version.h)")

set(_osd_version_header "${OPENSUBDIV_SOURCE_DIR}/opensubdiv/version.h")
if(NOT EXISTS "${_osd_version_header}")
  message(FATAL_ERROR "OPENSUBDIV_SOURCE_DIR (${OPENSUBDIV_SOURCE_DIR}) holds no opensubdiv/version.h.")
endif()
include(opensubdiv_version)
subdiv_opensubdiv_header_version("${_osd_version_header}" OpenSubdiv_VERSION)
if(OpenSubdiv_VERSION VERSION_LESS SUBDIV_OPENSUBDIV_MINIMUM_VERSION)
  message(FATAL_ERROR "OpenSubdiv ${OpenSubdiv_VERSION} in ${OPENSUBDIV_SOURCE_DIR} is older than ${SUBDIV_OPENSUBDIV_MINIMUM_VERSION}.")
endif()
message(STATUS "OpenSubdiv ${OpenSubdiv_VERSION} from source: ${OPENSUBDIV_SOURCE_DIR}")

file(GLOB _osd_sources CONFIGURE_DEPENDS
  "${OPENSUBDIV_SOURCE_DIR}/opensubdiv/version.cpp"
  "${OPENSUBDIV_SOURCE_DIR}/opensubdiv/sdc/*.cpp"
  "${OPENSUBDIV_SOURCE_DIR}/opensubdiv/vtr/*.cpp"
  "${OPENSUBDIV_SOURCE_DIR}/opensubdiv/far/*.cpp"
  "${OPENSUBDIV_SOURCE_DIR}/opensubdiv/bfr/*.cpp")
add_library(subdiv_opensubdiv STATIC ${_osd_sources})
target_include_directories(subdiv_opensubdiv SYSTEM PUBLIC "${OPENSUBDIV_SOURCE_DIR}")
# M_PI and friends, which MinGW's math.h hides otherwise (its headers use them too).
target_compile_definitions(subdiv_opensubdiv PUBLIC $<$<PLATFORM_ID:Windows>:_USE_MATH_DEFINES>)
set_target_properties(subdiv_opensubdiv PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  POSITION_INDEPENDENT_CODE ON)
add_library(OpenSubdiv::osdCPU ALIAS subdiv_opensubdiv)
