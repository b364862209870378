# GoogleTest as GTest::gtest_main: the installed one, or, when cross-compiling
# or when none is installed, built from source: GTEST_SOURCE_DIR, else
# Debian's googletest package (/usr/src/googletest), else the public
# repository at a pinned release.

if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest QUIET)
  if(GTest_FOUND)
    return()
  endif()
endif()

set(GTEST_SOURCE_DIR "" CACHE PATH "GoogleTest's source tree, built when cross-compiling")
if(NOT GTEST_SOURCE_DIR AND EXISTS /usr/src/googletest/CMakeLists.txt)
  set(GTEST_SOURCE_DIR /usr/src/googletest)
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
if(GTEST_SOURCE_DIR)
  add_subdirectory("${GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
else()
  include(FetchContent)
  FetchContent_Declare(googletest
    GIT_REPOSITORY https://github.com/google/googletest.git
    GIT_TAG v1.17.0
    GIT_SHALLOW TRUE)
  FetchContent_MakeAvailable(googletest)
endif()
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
