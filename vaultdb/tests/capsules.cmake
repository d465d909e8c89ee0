# Capsule lists, tape registration, record files and list references.
tavisk_test(NAME vaultdb_capsule_tests
  SOURCES capsules/password_digest_test.cpp capsules/capsule_list_test.cpp capsules/record_file_test.cpp
          capsules/registration_test.cpp capsules/references_test.cpp capsules/capsule_fixture.cpp
          capsules/restore_test.cpp capsules/operation_kill_test.cpp
  OBJECTS ${VAULTDB_TEST_SUPPORT}
  LIBS vaultdb_internal LABELS unit)
target_include_directories(vaultdb_capsule_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
vaultdb_uses_test_texts(vaultdb_capsule_tests)

