# subdiv_add_extension(<target> <output directory> [SANITIZE])
#
# The extension as a shared library the engine loads, named as
# subdiv.gdextension lists it (libsubdiv.<platform>.<template>.<arch>). With
# SANITIZE it is built with AddressSanitizer and UndefinedBehaviorSanitizer,
# for a test run with their runtimes preloaded into the engine.

get_target_property(SUBDIV_GODOT_CPP_SUFFIX godot-cpp GODOTCPP_SUFFIX)
get_target_property(SUBDIV_GODOT_CPP_TARGET godot-cpp GODOTCPP_TARGET)

function(subdiv_add_extension p_target p_output_dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "SANITIZE" "" "")
  add_library(${p_target} SHARED ${SUBDIV_SOURCES})
  target_include_directories(${p_target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${p_target} PRIVATE godot-cpp OpenSubdiv::osdCPU Threads::Threads)
  if(MSVC)
    target_compile_options(${p_target} PRIVATE /W4)
  else()
    target_compile_options(${p_target} PRIVATE -Wall -Wextra)
  endif()
  if(arg_SANITIZE)
    target_compile_options(${p_target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                               -fno-omit-frame-pointer)
    target_compile_definitions(${p_target} PRIVATE ASAN_ENABLED UBSAN_ENABLED)
    target_link_options(${p_target} PRIVATE -fsanitize=address,undefined)
  endif()

  # The class reference, shown by the editor's help (debug and editor builds).
  if(SUBDIV_GODOT_CPP_TARGET MATCHES "editor|template_debug")
    if(TARGET generate_doc_source)
      target_sources(${p_target} PRIVATE "${PROJECT_BINARY_DIR}/gen/doc_source.cpp")
      add_dependencies(${p_target} generate_doc_source)
    else()
      target_doc_sources(${p_target} "${SUBDIV_DOC_CLASSES}")
    endif()
  endif()

  # OpenSubdiv's shared library is looked up beside the extension's own.
  if(APPLE)
    set(_rpath "@loader_path")
  else()
    set(_rpath "$ORIGIN")
  endif()
  # macOS builds are named without an architecture, since they may be universal.
  set(_suffix "${SUBDIV_GODOT_CPP_SUFFIX}")
  if(APPLE)
    string(REGEX REPLACE "\\.[^.]+$" "" _suffix "${_suffix}")
  endif()
  set_target_properties(${p_target} PROPERTIES
    BUILD_RPATH "${_rpath}"
    INSTALL_RPATH "${_rpath}"
    CXX_VISIBILITY_PRESET hidden
    PREFIX "lib"
    OUTPUT_NAME "subdiv${_suffix}"
    LIBRARY_OUTPUT_DIRECTORY "$<1:${p_output_dir}>"
    RUNTIME_OUTPUT_DIRECTORY "$<1:${p_output_dir}>")
endfunction()
