# subdiv_add_extension(<target> <output directory> [CORE <core target>] [SANITIZE <sanitizers>])
#
# The extension as a shared library the engine loads, named as
# subdiv.gdextension lists it (libsubdiv.<platform>.<template>.<arch>), linking
# the engine-free core (subdiv_core unless CORE names another) and exporting
# the entry symbol alone. With SANITIZE its own sources are built with the
# given sanitizers, for a test run with their runtimes preloaded into the
# engine; CORE then names a core built with them too.

get_target_property(SUBDIV_GODOT_CPP_SUFFIX godot-cpp GODOTCPP_SUFFIX)
get_target_property(SUBDIV_GODOT_CPP_TARGET godot-cpp GODOTCPP_TARGET)

file(GLOB_RECURSE SUBDIV_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/*.cpp")
list(FILTER SUBDIV_SOURCES EXCLUDE REGEX "/src/core/")
file(GLOB_RECURSE SUBDIV_HEADERS CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/*.h")
list(FILTER SUBDIV_HEADERS EXCLUDE REGEX "/src/core/")
file(GLOB SUBDIV_DOC_CLASSES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/doc_classes/*.xml")

function(subdiv_add_extension p_target p_output_dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "CORE;SANITIZE" "")
  if(NOT arg_CORE)
    set(arg_CORE subdiv_core)
  endif()
  add_library(${p_target} SHARED ${SUBDIV_SOURCES})
  target_include_directories(${p_target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${p_target} PRIVATE godot-cpp ${arg_CORE})
  subdiv_warnings(${p_target})
  subdiv_check_godot_cpp_profile(${p_target} ${SUBDIV_SOURCES} ${SUBDIV_HEADERS})
  if(arg_SANITIZE)
    subdiv_sanitize(${p_target} "${arg_SANITIZE}")
    target_compile_definitions(${p_target} PRIVATE ASAN_ENABLED UBSAN_ENABLED)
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

  # The entry symbol alone is exported.
  if(WIN32)
    target_sources(${p_target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/exports/subdiv.def")
  elseif(APPLE)
    target_link_options(${p_target} PRIVATE "LINKER:-exported_symbol,_gdextension_init")
  else()
    target_link_options(${p_target} PRIVATE "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/exports/subdiv.map")
    set_property(TARGET ${p_target} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/exports/subdiv.map")
  endif()

  # Release builds ship without their symbol tables.
  if(NOT MSVC AND NOT APPLE)
    target_link_options(${p_target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
  endif()

  # macOS builds are named without an architecture, since they may be universal.
  set(_suffix "${SUBDIV_GODOT_CPP_SUFFIX}")
  if(APPLE)
    string(REGEX REPLACE "\\.[^.]+$" "" _suffix "${_suffix}")
  endif()
  set_target_properties(${p_target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    PREFIX "lib"
    OUTPUT_NAME "subdiv${_suffix}"
    LIBRARY_OUTPUT_DIRECTORY "$<1:${p_output_dir}>"
    RUNTIME_OUTPUT_DIRECTORY "$<1:${p_output_dir}>")
endfunction()
