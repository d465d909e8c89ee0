# The tape data transfer, the data ports and the capsule index service,
# driven in-process: a connection thread with its message loop runs the
# verbs against the database of a machine of its own, and the tests are the
# client on real TCP data connections.

tavisk_test(NAME tvserver_transfer_unit_tests
  SOURCES transfer/transfer_unit_test.cpp
  LIBS tvserver_core LABELS unit)

tavisk_test(NAME tvserver_transfer_tests
  SOURCES transfer/connection_thread.cpp transfer/data_client.cpp transfer/transfer_fixture.cpp
          transfer/transfer_verbs_test.cpp transfer/streaming_test.cpp transfer/index_verbs_test.cpp
  LIBS tvserver_core tavisk_testroot LABELS unit TIMEOUT 120
  # Streams follow recordings written in real time; an upload is given up
  # after ten real seconds.
  PROCESS_CASES "StreamingTest.*:TransferTest.AnUploadThatNeverReachesItsSizeIsDeletedAfterTenSeconds")
target_include_directories(tvserver_transfer_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/transfer)

# The same through the real program, started in a machine of its own.
tavisk_test(NAME tvserver_transfer_process_tests
  SOURCES transfer/data_client.cpp transfer/program_transfer_test.cpp
  LIBS tvserver_test_support LABELS process TIMEOUT 120)

foreach(t tvserver_transfer_unit_tests tvserver_transfer_tests tvserver_transfer_process_tests)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES BUILD_RPATH ${TAVISK_BIN_DIR})
  endif()
endforeach()

