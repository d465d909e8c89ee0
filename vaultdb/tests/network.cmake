# The database's network client: command lines, reply parsers, sessions
# against a scripted server on the loopback, server table and registered
# servers.

# The network client with the core it stands on, for the tests of this area:
# they build and run while other areas of the library are half-written.
file(GLOB VAULTDB_NETWORK_TEST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/vaultdb/core/*.cpp ${CMAKE_SOURCE_DIR}/vaultdb/network/*.cpp)
# The remote tape operations and attribute setters stand on the tape records
# of vaultdb/tapes and are tested with the whole library.
list(FILTER VAULTDB_NETWORK_TEST_SOURCES EXCLUDE REGEX "network/remote_(tapes|attributes)\\.cpp$")
add_library(vaultdb_network_internal STATIC ${VAULTDB_NETWORK_TEST_SOURCES})
target_include_directories(vaultdb_network_internal PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vaultdb_network_internal PUBLIC tavisk_kernel tavisk_user tavisk_net tavisk_common tavisk_netline)

if(NOT TAVISK_TESTS)
  return()
endif()

# Command lines and reply parsing: pure, no platform state.
tavisk_test(NAME vaultdb_network_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/network/command_line_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/network/reply_parser_test.cpp
  LIBS vaultdb_network_internal LABELS unit)

# Sessions and commands against the scripted server on the loopback, each in
# its own temporary machine root.
tavisk_test(NAME vaultdb_network_session_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/network/session_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/network/server_cache_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/network/remote_data_test.cpp
  OBJECTS vaultdb_temp_root
  LIBS vaultdb_network_internal tavisk_netline_scripted LABELS unit TIMEOUT 60
  # Wait out real reply and send time-outs.
  PROCESS_CASES "NetSessionTest.ATricklingReplyNeverTimesOut:NetSessionTest.SilenceTimesOutAndTheLateReplyIsNotTakenForTheNextOne:RemoteDataTest.AServerThatDoesNotTakeTheDataFillsTheQueueAndTimesOut")
target_include_directories(vaultdb_network_session_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
if(COMMAND vaultdb_uses_test_texts)
  vaultdb_uses_test_texts(vaultdb_network_session_tests)
else()
  # Built apart from the rest of the library: the network client reads no text.
  target_compile_definitions(vaultdb_network_session_tests PRIVATE
    VAULTDB_FULL_TEXTS="${CMAKE_CURRENT_LIST_FILE}")
endif()

# The remote tape operations with the whole library (the tape records of
# vaultdb/tapes).
if(NOT TARGET vaultdb_internal)
  return()
endif()
tavisk_test(NAME vaultdb_network_tape_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/network/remote_tapes_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/network/remote_attributes_test.cpp
  OBJECTS vaultdb_temp_root vaultdb_fake_windows
  LIBS vaultdb_internal tavisk_netline_scripted LABELS unit TIMEOUT 60
  # Follow a recording that is written in real time.
  PROCESS_CASES "RemoteTapesTest.AReadWaitingAtTheEndOfARecordingEndsWithIt:RemoteTapesTest.ReadingARecordingFollowsItUntilItEnds")
target_include_directories(vaultdb_network_tape_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
vaultdb_uses_test_texts(vaultdb_network_tape_tests)

# The caches seen from a second process.
add_executable(vaultdb_network_cache_lister ${CMAKE_CURRENT_LIST_DIR}/network/cache_lister.cpp)
target_link_libraries(vaultdb_network_cache_lister PRIVATE vaultdb_internal)
set_target_properties(vaultdb_network_cache_lister PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/vaultdb_helpers BUILD_RPATH ${TAVISK_BIN_DIR})
tavisk_test(NAME vaultdb_network_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/network/cache_process_test.cpp
  OBJECTS vaultdb_temp_root
  LIBS vaultdb_internal tavisk_netline_scripted LABELS process TIMEOUT 120)
target_include_directories(vaultdb_network_process_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(vaultdb_network_process_tests PRIVATE
  NETWORK_CACHE_LISTER="$<TARGET_FILE:vaultdb_network_cache_lister>"
  VAULTDB_CLIENT_HELPER="$<TARGET_FILE:vaultdb_client>")
add_dependencies(vaultdb_network_process_tests vaultdb_network_cache_lister vaultdb_client)
vaultdb_uses_test_texts(vaultdb_network_process_tests)
