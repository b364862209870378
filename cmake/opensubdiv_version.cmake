# subdiv_opensubdiv_header_version(<version.h> <output variable>)
#
# Reads OpenSubdiv's version (major.minor.patch) from its version.h.
function(subdiv_opensubdiv_header_version p_header p_output)
  file(STRINGS "${p_header}" _defines REGEX "^#define OPENSUBDIV_VERSION_(MAJOR|MINOR|PATCH) ")
  set(_parts "")
  foreach(_part MAJOR MINOR PATCH)
    string(REGEX MATCH "OPENSUBDIV_VERSION_${_part} +([0-9]+)" _match "${_defines}")
    list(APPEND _parts "${CMAKE_MATCH_1}")
  endforeach()
  string(REPLACE ";" "." _version "${_parts}")
  set(${p_output} "${_version}" PARENT_SCOPE)
endfunction()
