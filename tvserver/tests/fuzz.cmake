# The server's parsers of client bytes under libFuzzer (fuzz preset): request
# lines, verb arguments, palettes, thumbnails and uploaded pack headers. The
# corpora are replayed in every build that has tests. This fragment is the
# only one the fuzz preset, which builds no tests, reads.

tavisk_fuzz(NAME tvserver_line_fuzz
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/protocol/fuzz/line_fuzz.cpp
                    ${CMAKE_SOURCE_DIR}/tvserver/protocol/line_assembler.cpp
                    ${CMAKE_SOURCE_DIR}/tvserver/protocol/protocol_text.cpp
            LIBS tavisk_kernel
            CORPUS ${CMAKE_CURRENT_LIST_DIR}/protocol/fuzz/corpus)

tavisk_fuzz(NAME tvserver_catalogue_args_fuzz
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue/args_fuzz.cpp
            LIBS tvserver_core
            CORPUS ${CMAKE_CURRENT_LIST_DIR}/catalogue/corpus)

tavisk_fuzz(NAME tvserver_transfer_fuzz
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer/transfer_fuzz.cpp
            LIBS tvserver_core
            CORPUS ${CMAKE_CURRENT_LIST_DIR}/transfer/fuzz_corpus)
