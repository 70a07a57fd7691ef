# What the Windows build adds to the targets both builds share (made with
# cmake/mingw-w64-x86_64.cmake): the tests, run under Wine, and the zip of
# the programs and their manual pages.

if(DOSUTILS_TESTS)
  enable_testing()
  # GoogleTest from Debian's source, built with the cross compiler.
  set(DOSUTILS_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source, built for the Windows tests")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${DOSUTILS_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  include(GoogleTest)

  # A fresh Wine prefix in the build folder, made once, before any test
  # program is run (test discovery runs them right after they are linked).
  # Its drives are C: (in the prefix) and Z:, the build folder itself:
  # nothing a test runs under Wine reaches a file outside the build
  # (wine-run.sh makes it so, and refuses to run a program otherwise).
  set(wine_prefix ${PROJECT_BINARY_DIR}/wineprefix)
  add_custom_command(OUTPUT ${wine_prefix}/system.reg
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --make-prefix
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh
    COMMENT "Making a fresh Wine prefix in ${wine_prefix}" VERBATIM)
  add_custom_target(wine_prefix ALL DEPENDS ${wine_prefix}/system.reg)

  # The test programs read their data from a copy in the build, which is
  # Wine's Z:.
  add_custom_target(windows_test_data ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/tests/data ${PROJECT_BINARY_DIR}/test-data
    COMMENT "Copying the test data to Wine's Z:" VERBATIM)
  add_library(test_support STATIC tests/support_files.cpp tests/capture_stdout.cpp)
  target_link_libraries(test_support PUBLIC GTest::gtest)
  add_dependencies(test_support windows_test_data)
  target_compile_definitions(test_support PUBLIC TEST_DATA_DIR="Z:/test-data")
  target_include_directories(test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)

  function(dos_windows_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE test_support GTest::gtest_main)
    add_dependencies(${name} wine_prefix)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES)
  endfunction()

  # The same tables as on Linux, for the parts both hosts share.
  dos_windows_test(int21_pure_tests
    tests/wildcard_test.cpp tests/dos_path_test.cpp tests/dosattrib_value_test.cpp tests/attribute_plan_test.cpp
    tests/utf_test.cpp tests/name_fold_test.cpp tests/code_page_test.cpp tests/options_test.cpp)
  target_link_libraries(int21_pure_tests PRIVATE int21)
  dos_windows_test(xbase_pure_tests tests/index_header_test.cpp tests/index_walk_test.cpp tests/json_text_test.cpp
    tests/dbf_test.cpp tests/expression_test.cpp tests/expression_fixture_test.cpp tests/allocation_count.cpp
    tests/entry_text_test.cpp)
  # The entry texts decode through the host's code pages.
  target_link_libraries(xbase_pure_tests PRIVATE keylist_headers int21)

  # The console: the shared table, and the bytes a program writes and reads
  # through files and pipes under Wine.
  add_executable(console_probe tests/console_probe.cpp)
  target_link_libraries(console_probe PRIVATE int21)
  dos_windows_test(console_windows_tests tests/console_test.cpp tests/console_windows_test.cpp)
  target_link_libraries(console_windows_tests PRIVATE int21)
  target_compile_definitions(console_windows_tests PRIVATE CONSOLE_PROBE="$<TARGET_FILE_NAME:console_probe>")
  add_dependencies(console_windows_tests console_probe)
  # At a terminal: the Console API, the key read without echo.
  add_test(NAME console_windows.reads_a_key_without_echo_at_a_terminal
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/console_tty_test.sh ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:console_probe>)
  set_tests_properties(console_windows.reads_a_key_without_echo_at_a_terminal PROPERTIES SKIP_RETURN_CODE 77)

  # The Windows host itself: drives, paths, searches, handles and attributes
  # on real files in a temporary folder under Wine.
  dos_windows_test(host_windows_tests tests/host_win_test.cpp)
  target_link_libraries(host_windows_tests PRIVATE int21)
  include(${PROJECT_SOURCE_DIR}/cmake/windows_e2e.cmake OPTIONAL)
endif()

# The minimal Win32 program bench/windows.sh measures keylist.exe against.
if(DOSUTILS_BENCH)
  add_executable(ref_win32_keylist bench/ref_win32_keylist.cpp)
  target_link_options(ref_win32_keylist PRIVATE -municode)
  target_compile_definitions(ref_win32_keylist PRIVATE UNICODE _UNICODE)
endif()

# The licence, as Windows text (CR LF line ends), in the zip beside the
# programs and their pages.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/LICENSE.txt CONTENT "${license}" @ONLY NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
# The notices of the runtime linked into the programs (-static), likewise.
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/NOTICES.txt notices)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/NOTICES.txt CONTENT "${notices}" @ONLY NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/NOTICES.txt)
install(FILES ${PROJECT_BINARY_DIR}/NOTICES.txt DESTINATION .)

# The README for Windows users, as Windows text, naming the zip's folder.
set(DOSUTILS_ZIP_FOLDER dosutils-${PROJECT_VERSION}-windows-x86_64)
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in readme)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/README.txt CONTENT "${readme}" @ONLY NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_PACKAGE_NAME dosutils)
set(CPACK_PACKAGE_VENDOR "dosutils developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keylist and setmark: DOS index key lister and attribute changer")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${DOSUTILS_ZIP_FOLDER})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
