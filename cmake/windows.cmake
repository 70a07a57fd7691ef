# The Windows build, made with cmake/mingw-w64-x86_64.cmake: the Windows
# host of int21/ (the *_win.cpp sources standing in for their Linux
# namesakes) with what of the house is host-neutral, doslib's two builds,
# keylist.exe and setmark.exe, their table tests run under Wine, and the
# zip of the programs.

add_library(int21 STATIC
  int21/attribute_word.cpp
  int21/dos_path.cpp
  int21/program.cpp
  int21/utf.cpp
  int21/wildcard.cpp
  int21/name_fold.cpp
  # The host's own: names folded as Windows file systems fold them, the
  # console through the Console API or WriteFile/ReadFile, and the drives,
  # paths, searches, handles and attributes through the wide-character API.
  int21/name_fold_win.cpp
  int21/console_text.cpp
  int21/console_win.cpp
  int21/host_object_win.cpp
  int21/drives_win.cpp
  int21/lookup_win.cpp
  int21/search_win.cpp
  int21/attributes_win.cpp
  int21/target.cpp
  int21/target_hold_win.cpp
  int21/handles_win.cpp
  int21/files_win.cpp
  int21/files_path.cpp
  int21/current_dir.cpp
  int21/signals_win.cpp
  int21/start_drives_win.cpp
  int21/program_start_win.cpp
)
target_include_directories(int21 PUBLIC ${PROJECT_SOURCE_DIR}/int21)
# UTF-16 through the wide-character API; Windows 7 and later.
target_compile_definitions(int21 PUBLIC UNICODE _UNICODE _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN)

add_library(xbase STATIC
  xbase/ntx.cpp xbase/ndx.cpp xbase/mdx.cpp xbase/cdx.cpp xbase/idx.cpp xbase/nsx.cpp xbase/probe.cpp
  xbase/read_index.cpp xbase/window_reader.cpp)
target_include_directories(xbase PUBLIC ${PROJECT_SOURCE_DIR}/xbase)

add_library(keylist_headers STATIC keylist/json_text.cpp keylist/entry_text.cpp)
target_include_directories(keylist_headers PUBLIC ${PROJECT_SOURCE_DIR}/keylist)
target_link_libraries(keylist_headers PUBLIC xbase)
target_include_directories(keylist_headers PRIVATE ${PROJECT_SOURCE_DIR}/int21)

# doslib's two builds and the programs, as on Linux.
foreach(build keylist setmark)
  string(TOUPPER ${build} BUILD)
  add_library(vq_func_${build} STATIC doslib/_vq_func.cpp)
  target_compile_definitions(vq_func_${build} PUBLIC VQ_BUILD_${BUILD})
  target_include_directories(vq_func_${build} PUBLIC ${PROJECT_SOURCE_DIR}/doslib)
  target_link_libraries(vq_func_${build} PUBLIC int21)
endforeach()

add_library(keylist_reader STATIC keylist/get_key.cpp)
target_link_libraries(keylist_reader PUBLIC keylist_headers vq_func_keylist)
add_executable(keylist keylist/keylist.cpp)
target_link_libraries(keylist PRIVATE keylist_reader)

add_library(setmark_attributes STATIC setmark/attribute_change.cpp setmark/command_line.cpp setmark/fileattr.cpp
  setmark/listing.cpp)
target_include_directories(setmark_attributes PUBLIC ${PROJECT_SOURCE_DIR}/setmark)
target_link_libraries(setmark_attributes PUBLIC vq_func_setmark)
add_executable(setmark setmark/setmark.cpp)
target_link_libraries(setmark PRIVATE setmark_attributes)

# Both programs start at int21's wmain (program_start_win.cpp), which gives
# their main the command line in UTF-8: main is compiled under the name
# program_main, and the programs link with -municode.
foreach(program keylist setmark)
  target_compile_definitions(${program} PRIVATE main=program_main)
  target_link_options(${program} PRIVATE -municode)
endforeach()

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
  set(wine_prefix ${PROJECT_BINARY_DIR}/wineprefix)
  add_custom_command(OUTPUT ${wine_prefix}/system.reg
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --make-prefix
    COMMENT "Making a fresh Wine prefix in ${wine_prefix}" VERBATIM)
  add_custom_target(wine_prefix ALL DEPENDS ${wine_prefix}/system.reg)

  add_library(test_support STATIC tests/support_files.cpp tests/capture_stdout.cpp)
  target_link_libraries(test_support PUBLIC GTest::gtest)
  target_compile_definitions(test_support PUBLIC TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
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
    tests/utf_test.cpp tests/name_fold_test.cpp)
  target_link_libraries(int21_pure_tests PRIVATE int21)
  dos_windows_test(xbase_pure_tests tests/index_header_test.cpp tests/json_text_test.cpp)
  target_link_libraries(xbase_pure_tests PRIVATE keylist_headers)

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

# The zip: the two programs and their manual pages as text, side by side.
foreach(page keylist setmark)
  set(text ${PROJECT_BINARY_DIR}/${page}.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/man-text.sh ${PROJECT_SOURCE_DIR}/${page}/${page}.1 ${text}
    DEPENDS ${PROJECT_SOURCE_DIR}/${page}/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/man-text.sh VERBATIM)
  add_custom_target(man_text_${page} ALL DEPENDS ${text})
  install(FILES ${text} DESTINATION .)
endforeach()
# Beside them, the two programs.
foreach(program keylist setmark)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()

set(CPACK_PACKAGE_NAME dosutils)
set(CPACK_PACKAGE_VENDOR "dosutils developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keylist and setmark: DOS index key lister and attribute changer")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME dosutils-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
