# Capsule copy and move: single capsules, selections and list groups across
# folders and drives, with progress, cancel and the refusals of each state;
# on the platform's own files in a temporary machine root. The kill loops
# run a copy or move some 140 times each, in two cases of half the steps:
# up to 35 s a case on a loaded machine.
tavisk_test(NAME vaultdb_copy_tests
  SOURCES copy/copy_fixture.cpp copy/copy_test.cpp copy/move_test.cpp copy/group_test.cpp
          copy/copy_kill_test.cpp copy/folder_snapshot.cpp copy/folder_snapshot_test.cpp
  OBJECTS vaultdb_temp_root vaultdb_fake_windows vaultdb_db_consistency vaultdb_tape_fixture
  LIBS vaultdb_internal LABELS unit TIMEOUT 300)
target_include_directories(vaultdb_copy_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
vaultdb_uses_test_texts(vaultdb_copy_tests)

# A source recorded or played by another process (the recording tests'
# tape client) while this one copies and moves it.
tavisk_test(NAME vaultdb_copy_process_tests
  SOURCES copy/copy_process_test.cpp copy/copy_fixture.cpp
  OBJECTS vaultdb_temp_root vaultdb_fake_windows vaultdb_tape_fixture
  LIBS vaultdb_internal LABELS process TIMEOUT 180)
target_include_directories(vaultdb_copy_process_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(vaultdb_copy_process_tests PRIVATE
  VAULTDB_HELPER_DIR="${CMAKE_BINARY_DIR}/tests/vaultdb_helpers")
set_target_properties(vaultdb_copy_process_tests PROPERTIES BUILD_RPATH ${TAVISK_BIN_DIR})
add_dependencies(vaultdb_copy_process_tests vaultdb_tape_client)
vaultdb_uses_test_texts(vaultdb_copy_process_tests)
