# subdiv_add_core(<target> [SANITIZE <sanitizers>])
#
# The engine-free core (src/core/*.cpp) as a static library, which the
# extension, the unit tests and the benchmarks link. With SANITIZE the core is
# built with the given sanitizers (as in -fsanitize=<sanitizers>), for the
# sanitized extension and unit tests.

file(GLOB SUBDIV_CORE_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/core/*.cpp")

function(subdiv_add_core p_target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SANITIZE" "")
  add_library(${p_target} STATIC ${SUBDIV_CORE_SOURCES})
  target_include_directories(${p_target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${p_target} PUBLIC OpenSubdiv::osdCPU Threads::Threads)
  # MinGW's C++ runtime and winpthread go into whatever links the core, so
  # that it needs no DLL beside it (godot-cpp does the same for the extension).
  if(MINGW)
    target_link_options(${p_target} PUBLIC -static -static-libgcc -static-libstdc++)
  endif()
  subdiv_warnings(${p_target})
  if(arg_SANITIZE)
    subdiv_sanitize(${p_target} "${arg_SANITIZE}")
  endif()
  set_target_properties(${p_target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

function(subdiv_warnings p_target)
  if(MSVC)
    target_compile_options(${p_target} PRIVATE /W4)
  else()
    target_compile_options(${p_target} PRIVATE -Wall -Wextra)
  endif()
endfunction()

# Sanitizers that stop at their first report, also on whatever links the target.
function(subdiv_sanitize p_target p_sanitizers)
  # AddressSanitizer and ThreadSanitizer stop or go on by their options.
  set(_no_recover "${p_sanitizers}")
  string(REPLACE "," ";" _no_recover "${_no_recover}")
  list(REMOVE_ITEM _no_recover address thread)
  string(REPLACE ";" "," _no_recover "${_no_recover}")
  target_compile_options(${p_target} PRIVATE -fsanitize=${p_sanitizers} -fno-omit-frame-pointer)
  if(_no_recover)
    target_compile_options(${p_target} PRIVATE -fno-sanitize-recover=${_no_recover})
  endif()
  target_link_options(${p_target} PUBLIC -fsanitize=${p_sanitizers})
endfunction()
