# Tests that need a real X display run under testing/with-display.sh: a
# virtual display of their own, where the machine has Xvfb.
find_program(VEXA_XVFB Xvfb)
if(VEXA_XVFB)
  set(VEXA_WITH_DISPLAY bash ${PROJECT_SOURCE_DIR}/testing/with-display.sh)
endif()

# vexa_add_library(NAME SOURCES ... [LINKS ...])
#   one library target per folder, named after it.
function(vexa_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  if(VEXA_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
    # No export macro: every library compiles as it does when static, so both
    # kinds of build share the compiler cache and the precompiled headers.
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LINKS})
  if(VEXA_PCH)
    target_precompile_headers(${name} REUSE_FROM vexa_pch_core)
  endif()
endfunction()

# vexa_add_test(NAME LABEL label SOURCES ... [LINKS ...] [MAIN object-library])
#   one test program per folder, registered with CTest under its label.
#   ui tests run on the offscreen platform with a widget application; MAIN
#   names another build of testing/TestMain.cpp (another application class).
function(vexa_add_test name)
  cmake_parse_arguments(A "" "LABEL;TIMEOUT;MAIN" "SOURCES;LINKS;PROPERTIES" ${ARGN})
  if(A_MAIN)
    set(main_object ${A_MAIN})
    set(main_links Qt6::Widgets)
  elseif(A_LABEL STREQUAL "ui")
    set(main_object vexa_test_main_gui)
    set(main_links Qt6::Widgets)
  else()
    set(main_object vexa_test_main)
    set(main_links)
  endif()
  add_executable(${name} ${A_SOURCES} $<TARGET_OBJECTS:${main_object}>)
  target_link_libraries(${name} PRIVATE ${A_LINKS} vexa_testing ${main_links} GTest::gtest GTest::gmock)
  # A test program's own code is assertions and fixtures: compiled without
  # optimisation (a third of the time); the code under test keeps its flags.
  target_compile_options(${name} PRIVATE -O0)
  if(VEXA_PCH)
    target_precompile_headers(${name} REUSE_FROM vexa_pch_tests)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # What tests make once per build and keep (the schema tests' made database).
  set(environment "VEXA_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "VEXA_TEST_CACHE_DIR=${PROJECT_BINARY_DIR}/test-cache")
  if(A_LABEL STREQUAL "ui")
    list(APPEND environment "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${environment}")
  # The long programs start first in a run that has no timings of its own
  # yet (a fresh clone's): on two cores one of them left for the end would
  # run alone for minutes.
  list(FIND VEXA_LONG_TESTS ${name} at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET VEXA_LONG_TESTS ${at} cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
  endif()
endfunction()

# Seconds each long test program takes on a busy machine (ctest's own
# timings replace these once a build folder has run the tests).
set(VEXA_LONG_TESTS
  vexa_app_walk_tests 156 vexa_sync_dbsync_db_tests 97 vexa_core_items_db_tests 97 vexa_ui_shell_db_tests 86
  vexa_mail_transfer_send_peer_tests 83 vexa_mail_messages_tests 83 vexa_mail_window_command_tests 73
  vexa_mail_transfer_peer_tests 69 vexa_modules_editor_db_tests 65 vexa_modules_calendar_ui_tests 57
  vexa_sync_davsync_tests 55 vexa_mail_setup_ui_tests 53 vexa_modules_todo_db_tests 51
  vexa_modules_notes_db_tests 51 vexa_modules_contacts_db_tests 49 vexa_sync_android_tests 37
  vexa_modules_frames_tests 34 vexa_mail_window_preview_tests 33 vexa_modules_today_db_tests 32
  vexa_core_db_database_tests 32)
