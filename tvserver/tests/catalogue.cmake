# The tape, cabinet, reservation, channel and server-information verbs,
# driven in-process through a scripted connection on a machine of their own.
tavisk_test(NAME tvserver_catalogue_unit_tests
  SOURCES catalogue/tape_list_test.cpp
  LIBS tvserver_core LABELS unit)

tavisk_test(NAME tvserver_catalogue_tests
  SOURCES catalogue/scripted_connection.cpp catalogue/tape_verbs_test.cpp catalogue/reserve_verbs_test.cpp
          catalogue/server_info_test.cpp
  LIBS tvserver_core tavisk_testroot LABELS "unit;process" TIMEOUT 180)
target_include_directories(tvserver_catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue)

# Started by the reservation tests as the timer recording manager.
add_executable(tvserver_fake_schedmgr catalogue/fake_schedmgr.cpp)
set_target_properties(tvserver_fake_schedmgr PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(tvserver_catalogue_tests tvserver_fake_schedmgr)


# The same verbs through the real program over TCP (test support of the
# protocol tests: tvserver/tests/protocol.cmake).
tavisk_test(NAME tvserver_catalogue_process_tests
  SOURCES catalogue/program_test.cpp
  LIBS tvserver_test_support LABELS process TIMEOUT 120)
