# Tape attributes: the setters, their record-file mirror, stamps and notices,
# on the tape tests' database fixture.
tavisk_test(NAME vaultdb_attribute_tests
  SOURCES attributes/attributes_test.cpp
  OBJECTS vaultdb_temp_root vaultdb_fake_windows vaultdb_tape_fixture
  LIBS vaultdb_internal LABELS unit)
target_include_directories(vaultdb_attribute_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
vaultdb_uses_test_texts(vaultdb_attribute_tests)

# The setters that reach a removable medium's tapes, on the removable-media
# tests' fixture.
tavisk_test(NAME vaultdb_ext_attribute_tests
  SOURCES attributes/ext_attributes_test.cpp extmedia/ext_fixture.cpp
  OBJECTS vaultdb_temp_root vaultdb_fake_windows
  LIBS vaultdb_internal LABELS unit)
target_include_directories(vaultdb_ext_attribute_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
vaultdb_uses_test_texts(vaultdb_ext_attribute_tests)
