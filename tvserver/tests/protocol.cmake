# The command side's tests (listener, connections, line protocol) and the
# process-test support every area of the server uses.

if(TAVISK_TESTS)
  # tvserver/tests/support: a machine root with a port of its own, the
  # settings, the real program or an in-process listener, and a blocking
  # command client. Link it as `tvserver_test_support`.
  add_library(tvserver_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/support/command_client.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/server_process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/in_process_server.cpp)
  target_link_libraries(tvserver_test_support PUBLIC tvserver_core tavisk_testroot GTest::gtest)
  target_compile_definitions(tvserver_test_support PRIVATE TAVISK_BIN_DIR="${TAVISK_BIN_DIR}")
  # The process tests start the program, which (as the in-process tests)
  # takes its texts from the resource library.
  add_dependencies(tvserver_test_support tvserver)
  if(TARGET tvserverres)
    add_dependencies(tvserver_test_support tvserverres)
  endif()
endif()

tavisk_test(NAME tvserver_protocol_unit_tests
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/protocol/line_assembler_test.cpp
                    ${CMAKE_CURRENT_LIST_DIR}/protocol/protocol_text_test.cpp
            LIBS tvserver_core LABELS unit TIMEOUT 60)

tavisk_test(NAME tvserver_protocol_process_tests
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/protocol/connection_test.cpp
                    ${CMAKE_CURRENT_LIST_DIR}/protocol/listener_test.cpp
            LIBS tvserver_test_support Threads::Threads LABELS process TIMEOUT 120)
# The real program, started as a separate process.
tavisk_test(NAME tvserver_protocol_program_tests
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/protocol/program_test.cpp
            LIBS tvserver_test_support LABELS process TIMEOUT 120)
foreach(t tvserver_protocol_unit_tests tvserver_protocol_process_tests
          tvserver_protocol_program_tests)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES BUILD_RPATH ${TAVISK_BIN_DIR})
  endif()
endforeach()

