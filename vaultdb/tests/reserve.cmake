# The reservation table and its operations: the time rules as pure functions,
# the exports on an in-memory database with a fake tape side, and clients in
# separate processes sharing one reservation table. (The fuzz target of the
# reservation file is in fuzz/reserve.cmake.)
tavisk_test(NAME vaultdb_reserve_unit_tests
  SOURCES reserve/reserve_time_test.cpp
  LIBS vaultdb_internal LABELS unit)

tavisk_test(NAME vaultdb_reserve_tests
  SOURCES reserve/reserve_ops_test.cpp reserve/reserve_fixture.cpp reserve/fake_tape_side.cpp
  OBJECTS ${VAULTDB_TEST_SUPPORT}
  LIBS vaultdb_internal LABELS unit)
target_include_directories(vaultdb_reserve_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
vaultdb_uses_test_texts(vaultdb_reserve_tests)

# The operations with the library's own tape side, on the tape tests'
# database fixture: what a reservation writes into its tape and what its
# deletion gives back.
tavisk_test(NAME vaultdb_reserve_tape_side_tests
  SOURCES reserve/reserve_tape_side_test.cpp
  OBJECTS vaultdb_temp_root vaultdb_fake_windows vaultdb_tape_fixture
  LIBS vaultdb_internal LABELS unit)
target_include_directories(vaultdb_reserve_tape_side_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
vaultdb_uses_test_texts(vaultdb_reserve_tape_side_tests)

# One client command per process; the test starts them one after the other.
add_executable(reserve_client reserve/reserve_client.cpp)
target_link_libraries(reserve_client PRIVATE vaultdb tavisk_kernel tavisk_user)
set_target_properties(reserve_client PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/vaultdb_helpers BUILD_RPATH ${TAVISK_BIN_DIR})
tavisk_test(NAME vaultdb_reserve_process_tests
  SOURCES reserve/reserve_process_test.cpp
  OBJECTS vaultdb_temp_root
  LIBS vaultdb_internal LABELS process TIMEOUT 180)
target_include_directories(vaultdb_reserve_process_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(vaultdb_reserve_process_tests PRIVATE
  VAULTDB_HELPER_DIR="${CMAKE_BINARY_DIR}/tests/vaultdb_helpers" VAULTDB_BIN_DIR="${TAVISK_BIN_DIR}")
set_target_properties(vaultdb_reserve_process_tests PROPERTIES BUILD_RPATH ${TAVISK_BIN_DIR})
add_dependencies(vaultdb_reserve_process_tests reserve_client)
vaultdb_uses_test_texts(vaultdb_reserve_process_tests)
