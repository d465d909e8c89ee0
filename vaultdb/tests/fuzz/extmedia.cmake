# The parsers of files found on a removable medium (the library file and
# tape file names) under libFuzzer (fuzz preset); the corpus is replayed in
# every build that has tests.
tavisk_fuzz(NAME vaultdb_extlib_fuzz SOURCES extmedia/fuzz/ext_library_fuzz.cpp LIBS vaultdb_internal
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/extmedia/fuzz/corpus)
