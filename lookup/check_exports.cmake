# Checks that a library exports exactly the functions its header declares
# with TAVISK_EXPORT (plus its load hook DllMain), so a declared export that
# was never defined, or a helper that leaked out, fails the build's tests.
#
#   cmake -DLIBRARY=bin/x.so -DHEADER=x.h -DNM=nm -P check_exports.cmake
file(READ ${HEADER} Text)
string(REGEX MATCHALL "TAVISK_EXPORT[^;(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\\(" Decls "${Text}")
set(Declared "")
foreach(D IN LISTS Decls)
  string(REGEX REPLACE ".*[ *]([A-Za-z_][A-Za-z0-9_]*)\\($" "\\1" Name "${D}")
  list(APPEND Declared ${Name})
endforeach()
list(SORT Declared)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE Symbols RESULT_VARIABLE R)
if(NOT R EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [TDRB] [A-Za-z_][A-Za-z0-9_@.]*" Lines "${Symbols}")
set(Exported "")
foreach(L IN LISTS Lines)
  string(REGEX REPLACE "^[0-9a-f]+ [TDRB] " "" Name "${L}")
  if(NOT Name MATCHES "^(_init|_fini|_edata|_end|__bss_start|DllMain)$")
    list(APPEND Exported ${Name})
  endif()
endforeach()
list(SORT Exported)

set(Missing ${Declared})
list(REMOVE_ITEM Missing ${Exported})
set(Extra ${Exported})
list(REMOVE_ITEM Extra ${Declared})
list(LENGTH Declared Count)
if(Missing OR Extra)
  message(FATAL_ERROR "${LIBRARY}: not exported: ${Missing}; exported but not declared: ${Extra}")
endif()
message(STATUS "${LIBRARY}: ${Count} exports as declared")
