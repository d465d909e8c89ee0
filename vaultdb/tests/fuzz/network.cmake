# The reply reader of the network client under libFuzzer: bytes a server
# sends, through the line assembler and the reply parser.
tavisk_fuzz(NAME vaultdb_reply_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/../network/fuzz/reply_fuzz.cpp
  LIBS vaultdb_internal CORPUS ${CMAKE_CURRENT_LIST_DIR}/../network/fuzz/corpus)
