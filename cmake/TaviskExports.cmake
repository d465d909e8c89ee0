# Export lists. A shared library exports exactly the symbols of its list,
# "<target>.exports" beside the CMakeLists.txt that makes it: one symbol a
# line, as `nm -D` prints it (C++ names mangled); '#' starts a comment.
#
# The list does two things. It becomes the library's linker version script,
# which keeps every other symbol local: hidden visibility by default already
# hides the suite's own code, but the std:: template code the compiler emits
# for a library keeps default visibility, and only a version script stops it
# from leaving. And it is checked by the unit test "<target>.exports", which
# compares `nm -D --defined-only` of the built library with the list, so a
# listed symbol that is not defined any more, or one that leaks out, fails.
#
# A library joins by having the list: tavisk_library calls tavisk_exports
# for every library it makes. A library made otherwise calls
# tavisk_exports(<target>) itself (LIST names a list kept elsewhere).

find_program(TAVISK_NM nm)
set(TAVISK_EXPORTS_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_export_list.cmake)

function(tavisk_exports target)
  cmake_parse_arguments(E "" "LIST" "" ${ARGN})
  if(NOT E_LIST)
    set(E_LIST ${CMAKE_CURRENT_SOURCE_DIR}/${target}.exports)
  endif()
  if(NOT EXISTS ${E_LIST})
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${E_LIST})
  file(STRINGS ${E_LIST} Lines)
  set(Script "{\n  global:\n")
  foreach(Line IN LISTS Lines)
    string(REGEX REPLACE "#.*" "" Line "${Line}")
    string(STRIP "${Line}" Line)
    if(Line)
      string(APPEND Script "    ${Line};\n")
    endif()
  endforeach()
  string(APPEND Script "  local:\n    *;\n};\n")
  # Written only when it changed, so that a new configure does not relink.
  set(Map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(WRITE ${Map}.new "${Script}")
  file(COPY_FILE ${Map}.new ${Map} ONLY_IF_DIFFERENT)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${Map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${Map})
  if(TAVISK_TESTS AND TAVISK_NM)
    add_test(NAME ${target}.exports
             COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DLIST=${E_LIST} -DNM=${TAVISK_NM}
                     -P ${TAVISK_EXPORTS_CHECK})
    set_tests_properties(${target}.exports PROPERTIES LABELS unit)
  endif()
endfunction()
