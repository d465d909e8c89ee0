# The database's network client (vaultdb/network) against the real server:
# the program runs in a machine root of its own, and the test process, a
# client of the same database, reaches it only through the library's network
# exports, from another address of the loopback network.
tavisk_test(NAME tvserver_client_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/client/peer_address.cpp
          ${CMAKE_CURRENT_LIST_DIR}/client/client_fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/client/connect_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/client/remote_data_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/client/remote_change_test.cpp
  LIBS tvserver_test_support ${CMAKE_DL_LIBS} LABELS process TIMEOUT 180)
if(TARGET tvserver_client_process_tests)
  # The platform's socket library must find the connect() of peer_address.cpp.
  set_target_properties(tvserver_client_process_tests PROPERTIES
    ENABLE_EXPORTS ON BUILD_RPATH ${TAVISK_BIN_DIR})
endif()
# A second process that lists the server caches (built with the network
# client's own tests).
if(TARGET tvserver_client_process_tests AND TARGET vaultdb_network_cache_lister)
  target_compile_definitions(tvserver_client_process_tests PRIVATE
    NETWORK_CACHE_LISTER="$<TARGET_FILE:vaultdb_network_cache_lister>")
  add_dependencies(tvserver_client_process_tests vaultdb_network_cache_lister)
endif()
