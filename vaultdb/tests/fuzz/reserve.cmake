# The reservation file readers and the date rules under libFuzzer (fuzz
# preset); the corpus is replayed in every build that has tests.
tavisk_fuzz(NAME vaultdb_reserve_file_fuzz SOURCES reserve/reserve_file_fuzz.cpp LIBS vaultdb_internal
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/reserve/corpus)
