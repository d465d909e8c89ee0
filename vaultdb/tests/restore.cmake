# A folder that comes back: the list data of its list tapes follows its
# movie tapes to the IDs they get again; on the platform's own files.
tavisk_test(NAME vaultdb_restore_tests
  SOURCES restore/restore_lists_test.cpp capsules/capsule_fixture.cpp
  OBJECTS ${VAULTDB_TEST_SUPPORT}
  LIBS vaultdb_internal LABELS unit)
target_include_directories(vaultdb_restore_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
vaultdb_uses_test_texts(vaultdb_restore_tests)
