# The filter's parsers of stream and server bytes under libFuzzer (fuzz
# preset): MPEG headers, the live buffer and its timeline, reply lines. The
# corpora are replayed in every build that has tests.
tavisk_fuzz(NAME netsrcfilt_header_scan_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/header_scan_fuzz.cpp
  LIBS netsrcfilt_objects CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz_corpus)
tavisk_fuzz(NAME netsrcfilt_live_buffer_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/mpg_buf_fuzz.cpp
  LIBS netsrcfilt_objects CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz_corpus_live)
tavisk_fuzz(NAME netsrcfilt_live_timeline_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/live_timeline_fuzz.cpp
  LIBS netsrcfilt_objects CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz_corpus_timeline)
tavisk_fuzz(NAME netsrcfilt_reply_lines_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/reply_lines_fuzz.cpp
  LIBS netsrcfilt_objects CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz_corpus_replies)
