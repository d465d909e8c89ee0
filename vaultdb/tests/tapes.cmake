# Tapes: information records, data files and chains, creation, deletion,
# opening and closing, capsule data, disk space.

# Pure logic: transfers in pieces, tape ID slots, the space arithmetic.
tavisk_test(NAME vaultdb_tape_unit_tests
  SOURCES tapes/tape_unit_test.cpp tapes/recording_repair_test.cpp
  LIBS vaultdb_internal LABELS unit)
target_include_directories(vaultdb_tape_unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# The tape operations on the platform's own files in a temporary machine
# root, with stand-in client windows and a clock the tests move.
tavisk_test(NAME vaultdb_tape_tests
  SOURCES tapes/tape_life_test.cpp tapes/tape_data_test.cpp tapes/tape_space_test.cpp tapes/capsule_places_test.cpp
  OBJECTS vaultdb_temp_root vaultdb_fake_windows vaultdb_tape_fixture
  LIBS vaultdb_internal LABELS unit)
target_include_directories(vaultdb_tape_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
vaultdb_uses_test_texts(vaultdb_tape_tests)

# A recording process and a viewing process on one tape.
add_executable(vaultdb_tape_client tapes/tape_client.cpp)
target_link_libraries(vaultdb_tape_client PRIVATE vaultdb tavisk_kernel tavisk_user)
set_target_properties(vaultdb_tape_client PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/vaultdb_helpers BUILD_RPATH ${TAVISK_BIN_DIR})
tavisk_test(NAME vaultdb_tape_process_tests
  SOURCES tapes/tape_process_test.cpp
  OBJECTS vaultdb_temp_root
  LIBS vaultdb_internal LABELS process TIMEOUT 120)
target_include_directories(vaultdb_tape_process_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(vaultdb_tape_process_tests PRIVATE
  VAULTDB_HELPER_DIR="${CMAKE_BINARY_DIR}/tests/vaultdb_helpers")
set_target_properties(vaultdb_tape_process_tests PROPERTIES BUILD_RPATH ${TAVISK_BIN_DIR})
add_dependencies(vaultdb_tape_process_tests vaultdb_tape_client)
vaultdb_uses_test_texts(vaultdb_tape_process_tests)

# Recording processes killed at random moments, alone and beside another
# client; about a second a round.
tavisk_test(NAME vaultdb_tape_kill_tests
  SOURCES tapes/tape_kill_test.cpp
  OBJECTS vaultdb_temp_root
  LIBS vaultdb_internal LABELS process TIMEOUT 180)
target_include_directories(vaultdb_tape_kill_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(vaultdb_tape_kill_tests PRIVATE
  VAULTDB_HELPER_DIR="${CMAKE_BINARY_DIR}/tests/vaultdb_helpers")
set_target_properties(vaultdb_tape_kill_tests PROPERTIES BUILD_RPATH ${TAVISK_BIN_DIR})
add_dependencies(vaultdb_tape_kill_tests vaultdb_tape_client)
vaultdb_uses_test_texts(vaultdb_tape_kill_tests)
