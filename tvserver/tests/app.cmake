# The program's start-up, settings, main window, connection log and browse
# responder; the program itself in a machine of its own.

# The program's services without the main window (which stands on the
# command listener), so these tests build while other areas are half-written.
file(GLOB TVSERVER_APP_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tvserver/app/*.cpp)
list(FILTER TVSERVER_APP_TEST_SOURCES EXCLUDE REGEX "/app/(main|main_window|srv_app)\\.cpp$")
add_library(tvserver_app_internal STATIC ${TVSERVER_APP_TEST_SOURCES})
target_include_directories(tvserver_app_internal PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tvserver_app_internal PUBLIC
  tavisk_kernel tavisk_user tavisk_net tavisk_common qualtab)

tavisk_test(NAME tvserver_app_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/start_rules_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/app/log_and_browse_test.cpp
  LIBS tvserver_app_internal LABELS unit)

tavisk_test(NAME tvserver_app_settings_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/settings_test.cpp
  LIBS tvserver_app_internal tavisk_testroot LABELS unit)
add_dependencies(tvserver_app_settings_tests tvserverres)

# Real server processes: the program is copied into each test's machine
# root, so its log file lands there, and finds the build's libraries through
# LD_LIBRARY_PATH.
tavisk_test(NAME tvserver_app_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/server_process_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/app/server_users_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/app/server_driven_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/app/server_flood_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/app/server_process.cpp
  LIBS tvserver_test_support tavisk_testroot tavisk_kernel tavisk_user tavisk_net
  LABELS process TIMEOUT 120)
target_compile_definitions(tvserver_app_process_tests PRIVATE
  TVSERVER_PROGRAM="$<TARGET_FILE:tvserver>"
  TVSERVER_PLAYER_DIR="${CMAKE_BINARY_DIR}/tests/tvserver_helpers")
add_dependencies(tvserver_app_process_tests tvserver tvserverres tvserver_test_player)

# The whole start-up sequence in the test's process.
tavisk_test(NAME tvserver_app_restart_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/restart_test.cpp
  LIBS tvserver_core tavisk_testroot LABELS unit TIMEOUT 60)
add_dependencies(tvserver_app_restart_tests tvserverres)

# The main window and its dialogs, driven inside the start-up sequence.
tavisk_test(NAME tvserver_main_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/main_window_test.cpp
          ${CMAKE_SOURCE_DIR}/tools/testing/ui/image_compare.cpp
  LIBS tvserver_core tavisk_testroot tavisk_shell tavisk_gdi LABELS unit TIMEOUT 60)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TVSERVER_TEST_CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(tvserver_main_window_tests PRIVATE PkgConfig::TVSERVER_TEST_CAIRO)
target_compile_definitions(tvserver_main_window_tests PRIVATE
  TVSERVER_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
# A player file with a version block, for the player version text.
add_library(tvserver_test_player MODULE)
tavisk_resources(TARGET tvserver_test_player SCRIPT ${CMAKE_CURRENT_LIST_DIR}/app/player_version.tvrc)
set_target_properties(tvserver_test_player PROPERTIES
  OUTPUT_NAME nimbelplayer PREFIX "" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tvserver_helpers)
target_compile_definitions(tvserver_main_window_tests PRIVATE
  TVSERVER_PLAYER_DIR="${CMAKE_BINARY_DIR}/tests/tvserver_helpers")
add_dependencies(tvserver_main_window_tests tvserverres tvserver_test_player)

tavisk_test(NAME tvserver_event_hook_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/event_hook_test.cpp
  LIBS tvserver_core tavisk_testroot LABELS unit)

# The server's windows on a private Xvfb, driven with the X tools.
if(TARGET tavisk_display_x11)
  tavisk_test(NAME tvserver_display_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/server_display_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/app/server_process.cpp
            ${CMAKE_SOURCE_DIR}/platform/display/x11/testing/xvfb.cpp
            ${CMAKE_SOURCE_DIR}/platform/display/x11/testing/program_screen.cpp
            ${CMAKE_SOURCE_DIR}/tools/testing/ui/image_compare.cpp
    LIBS tvserver_test_support tavisk_testroot tavisk_kernel tavisk_user tavisk_net tavisk_gdi
         PkgConfig::TVSERVER_TEST_CAIRO
    LABELS display TIMEOUT 120)
  target_compile_definitions(tvserver_display_tests PRIVATE
    TVSERVER_PROGRAM="$<TARGET_FILE:tvserver>"
    TVSERVER_PLAYER_DIR="${CMAKE_BINARY_DIR}/tests/tvserver_helpers")
  add_dependencies(tvserver_display_tests tvserver tvserverres tvserver_test_player tavisk_display_x11)
endif()
