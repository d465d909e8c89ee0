# The record-file and capsule-list parsers under libFuzzer (fuzz preset);
# the corpus is replayed in every build that has tests.
tavisk_fuzz(NAME vaultdb_record_file_fuzz SOURCES capsules/record_file_fuzz.cpp LIBS vaultdb_internal
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/capsules/corpus)
