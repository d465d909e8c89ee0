# The channel table file under libFuzzer (fuzz preset); the corpus is
# replayed in every build that has tests.
tavisk_fuzz(NAME chandb_file_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/channel_file_fuzz.cpp LIBS chandb_logic
            CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz_corpus)
