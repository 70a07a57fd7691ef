# keylist.exe and setmark.exe end to end under Wine, each case a run of
# tests/windows_e2e.sh from the Linux side in its own temporary folder
# under e2e-tmp in the build folder (Wine's Z:, and the one place the
# prefix's drives reach): the programs' output byte for byte, the attributes they set
# read back by Wine's own attrib and the other way round. Given a Linux
# build folder of the same source, the output is also compared with what
# its keylist and setmark print in the same folder, and the Linux setmark
# reads back what setmark.exe stored; without one those comparisons are
# left out and say so.
set(DOSUTILS_LINUX_BUILD "" CACHE PATH
  "A Linux build folder of this source (with keylist/keylist and setmark/setmark) to compare the Windows programs with; empty: not compared")

set(windows_e2e_cases
  keylist_dos_form keylist_several_patterns keylist_long keylist_json keylist_keys keylist_check keylist_errors
  keylist_pauses_with_piped_input keylist_waits_for_a_key_at_a_terminal keylist_an_arrow_key_ends_the_pause
  keylist_typed_pattern keylist_hidden_files_are_not_listed
  keylist_code_pages plain_messages_in_json_and_list_modes help_names_the_text_pages
  keylist_options_and_help keylist_all_and_recursive setmark_recursive
  long_folders_are_reached_and_shown_whole names_go_out_as_utf8 non_ascii_command_line_arguments dosdrives_is_said_to_be_unused
  drives_start_where_the_shell_left_them
  case_twins_are_told_apart a_file_does_not_hide_a_folder a_closed_pipe_is_quiet listing_order_is_the_linux_one
  setmark_hidden_read_only_system setmark_read_only_file setmark_archive setmark_no_match setmark_command_line setmark_list
  attrib_reads_what_setmark_set setmark_reads_what_attrib_set linux_setmark_reads_what_setmark_exe_set)

# The cases are there once the Windows host builds both programs (side by
# side in one folder).
if(TARGET keylist AND TARGET setmark)
  foreach(case ${windows_e2e_cases})
    add_test(NAME windows_e2e.${case}
      COMMAND sh ${PROJECT_SOURCE_DIR}/tests/windows_e2e.sh ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh
        ${PROJECT_BINARY_DIR}/wineprefix $<TARGET_FILE_DIR:keylist> ${PROJECT_SOURCE_DIR} "${DOSUTILS_LINUX_BUILD}"
        ${case})
    set_tests_properties(windows_e2e.${case} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
endif()

# The zip that CPack makes: the two manual pages as text, the licence and each program
# built here.
set(windows_zip_programs)
foreach(program keylist setmark)
  if(TARGET ${program})
    list(APPEND windows_zip_programs $<TARGET_FILE_NAME:${program}>)
  endif()
endforeach()
add_test(NAME windows_zip.holds_the_programs_and_their_pages_as_text
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/windows_zip_test.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR}
    ${PROJECT_SOURCE_DIR} ${windows_zip_programs})
