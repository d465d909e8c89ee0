# tavisk_resources(TARGET target SCRIPT file.tvrc [HEADER include/path.h])
# Compiles a resource script with tavrc into the target: its strings, its
# directory of typed resources and its version block. HEADER writes the ids
# header, which every target of the build includes by that path. A program
# exports its two tables by name, so GetModuleHandle(NULL) finds them.
set(TAVISK_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)

function(tavisk_resources)
  cmake_parse_arguments(R "" "TARGET;SCRIPT;HEADER" "" ${ARGN})
  get_filename_component(script ${R_SCRIPT} ABSOLUTE)
  get_filename_component(name ${script} NAME_WE)
  get_filename_component(folder ${script} DIRECTORY)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/tavrc/${name}.cpp)
  set(outputs ${source})
  set(args ${script} ${source})
  if(R_HEADER)
    set(header ${TAVISK_GENERATED_INCLUDE_DIR}/${R_HEADER})
    get_filename_component(header_folder ${header} DIRECTORY)
    file(MAKE_DIRECTORY ${header_folder})
    list(APPEND outputs ${header})
    list(APPEND args ${header} ${R_HEADER})
  endif()
  # Every PNG beside the script may be named by it.
  file(GLOB images CONFIGURE_DEPENDS ${folder}/*.png)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/tavrc
    COMMAND tavrc ${args}
    DEPENDS tavrc ${script} ${images}
    COMMENT "Compiling resources ${name}.tvrc"
    VERBATIM)
  target_sources(${R_TARGET} PRIVATE ${outputs})
  target_include_directories(${R_TARGET} PUBLIC ${TAVISK_GENERATED_INCLUDE_DIR} PRIVATE ${CMAKE_SOURCE_DIR})
  get_target_property(type ${R_TARGET} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${R_TARGET} PRIVATE
      -Wl,--export-dynamic-symbol=tavisk_string_table
      -Wl,--export-dynamic-symbol=tavisk_resources)
  endif()
endfunction()
