# Folder refresh: record files copied in, changed and deleted, cabinets that
# drifted apart, and the doubts that must never remove anything; on the
# platform's own files in a temporary machine root.
tavisk_test(NAME vaultdb_refresh_tests
  SOURCES refresh/folder_refresh_test.cpp capsules/capsule_fixture.cpp
  OBJECTS ${VAULTDB_TEST_SUPPORT}
  LIBS vaultdb_internal LABELS unit TIMEOUT 120
  # Waits out the real 15-second lock time-out.
  PROCESS_CASES "FolderRefresh.KeepsEverythingWhenTheCapsuleListLockTimesOut")
target_include_directories(vaultdb_refresh_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
vaultdb_uses_test_texts(vaultdb_refresh_tests)
