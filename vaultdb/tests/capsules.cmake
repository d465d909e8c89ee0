# Capsule lists, tape registration, record files and list references.
tavisk_test(NAME vaultdb_capsule_tests
  SOURCES capsules/password_digest_test.cpp capsules/capsule_list_test.cpp capsules/record_file_test.cpp
          capsules/registration_test.cpp capsules/references_test.cpp capsules/capsule_fixture.cpp
          capsules/restore_test.cpp capsules/operation_kill_test.cpp
  OBJECTS ${VAULTDB_TEST_SUPPORT}
  # The kill cases replay an operation once for every write it makes, each
  # with its files synced: about 50 s of waiting on the disk under the
  # sanitizers, twice that on a busy machine.
  LIBS vaultdb_internal LABELS unit TIMEOUT 300)
target_include_directories(vaultdb_capsule_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
vaultdb_uses_test_texts(vaultdb_capsule_tests)

