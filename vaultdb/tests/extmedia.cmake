# Removable-media libraries and their tapes: the library file's bytes, the
# shared table of mounted media, mounting, swapping and removing media by
# changing the folder behind a removable drive letter.

# (The library-file fuzz target is in fuzz/extmedia.cmake.)
tavisk_test(NAME vaultdb_extmedia_tests
  SOURCES extmedia/library_file_test.cpp extmedia/ext_media_test.cpp extmedia/ext_tape_test.cpp
          extmedia/ext_fixture.cpp
  OBJECTS vaultdb_temp_root vaultdb_fake_windows
  LIBS vaultdb_internal LABELS unit)
target_include_directories(vaultdb_extmedia_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
vaultdb_uses_test_texts(vaultdb_extmedia_tests)
# Two network player files that differ only in their version block's text.
foreach(v 1 2)
  add_library(vaultdb_test_player_v${v} MODULE)
  tavisk_resources(TARGET vaultdb_test_player_v${v} SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/extmedia/players/player_v${v}.tvrc)
  set_target_properties(vaultdb_test_player_v${v} PROPERTIES
    OUTPUT_NAME player_v${v} PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/vaultdb_helpers)
  add_dependencies(vaultdb_extmedia_tests vaultdb_test_player_v${v})
endforeach()
target_compile_definitions(vaultdb_extmedia_tests PRIVATE
  VAULTDB_PLAYER_DIR="${CMAKE_BINARY_DIR}/tests/vaultdb_helpers")

# A second database process on the same machine root.
add_executable(vaultdb_ext_client extmedia/helpers/ext_client.cpp)
target_link_libraries(vaultdb_ext_client PRIVATE vaultdb_internal tavisk_kernel tavisk_user)
set_target_properties(vaultdb_ext_client PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/vaultdb_helpers BUILD_RPATH ${TAVISK_BIN_DIR})
tavisk_test(NAME vaultdb_extmedia_process_tests
  SOURCES extmedia/ext_process_test.cpp extmedia/ext_fixture.cpp
  OBJECTS vaultdb_temp_root vaultdb_fake_windows
  LIBS vaultdb_internal LABELS process TIMEOUT 120)
target_include_directories(vaultdb_extmedia_process_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(vaultdb_extmedia_process_tests PRIVATE
  VAULTDB_EXT_HELPER="$<TARGET_FILE:vaultdb_ext_client>")
set_target_properties(vaultdb_extmedia_process_tests PROPERTIES BUILD_RPATH ${TAVISK_BIN_DIR})
add_dependencies(vaultdb_extmedia_process_tests vaultdb_ext_client)
vaultdb_uses_test_texts(vaultdb_extmedia_process_tests)
