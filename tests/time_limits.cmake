# Every test's time limit (ctest TIMEOUT), so that a slow-down fails it rather than
# passing within ctest's 600 s. Each limit is six times the test's length in the plain
# build on the 2-core machine while other builds ran (the figure after it), rounded up to
# ten seconds and at least 30 s: the sanitizer builds run the same tests up to several
# times slower, beside a build.
#   test                                     limit   measured (s)
set(MORVANE_TEST_TIME_LIMITS
  frame_codec_test                           30      # 0.0
  device_link_test                           30      # 4.5
  battery_module_test                        40      # 5.5
  mcu_queries_test                           30      # 0.1
  mcu_controls_test                          30      # 0.0
  poe_queries_test                           30      # 1.0
  concurrent_exports_test                    30      # 0.4
  reply_wait_test                            30      # 0.5
  reconnect_test                             210     # 34.4
  event_callback_test                        30      # 0.1
  tunnel_transact_test                       30      # 0.1
  version_exports_test                       30      # 0.0
  result_text_test                           30      # 0.0
  smbios_walk_test                           30      # 3.0
  simulator_test                             90      # 13.6
  board_model_test                           30      # 0.0
  simulator_console_test                     30      # 0.2
  simulator_terminal_test                    30      # 0.6
  mcu_queries_test_through_daemon            30      # 0.4
  mcu_controls_test_through_daemon           30      # 0.3
  poe_queries_test_through_daemon            30      # 1.3
  battery_module_test_through_daemon         40      # 5.9
  concurrent_exports_test_through_daemon     30      # 0.3
  reply_wait_test_through_daemon             30      # 0.6
  event_callback_test_through_daemon         30      # 0.5
  tunnel_transact_test_through_daemon        30      # 0.1
  device_link_test_through_daemon            30      # 4.5
  reconnect_test_through_daemon              30      # 3.7
  read_board_against_simulator               30      # 2.5
  secure_environment                         30      # 1.6
  library_man_pages                          80      # 12.8
  morvaned_test                              60      # 3.2 (its event storm may wait 30 s)
  hostile_programs_test                      150     # 24.9
  morvaned_unit_hardening                    30      # 0.1
  three_programs_through_daemon              170     # 27.7
  reading_commands_test                      30      # 4.0
  setting_commands_test                      30      # 0.8
  events_command_test                        50      # 8.3
  failures_test                              80      # 12.8
  completion_and_manual_test                 30      # 3.4
  json_schema_test                           80      # 11.9
  metrics_command_test                       30      # 1.2
  watchdog_service_against_simulator         30      # 4.5
  battery_page_test                          160     # 26.5
  config_pages_test                          400     # 66.6
  config_texts_test                          30      # 0.2
  gsensor_page_test                          60      # 9.0
  main_window_test                           50      # 8.1
  poe_page_test                              60      # 8.8
  program_exit_test                          30      # 2.1
  silent_board_test                          110     # 17.7
  system_event_page_test                     40      # 5.9
  logind_suspend_test                        30      # 2.3
)

# Gives each test of the calling directory its limit from the table above; a test the
# table does not name stops the configuration.
function(morvane_apply_time_limits)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    list(FIND MORVANE_TEST_TIME_LIMITS ${test} at)
    if(at EQUAL -1)
      message(FATAL_ERROR "tests/time_limits.cmake: no time limit for the test ${test}")
    endif()
    math(EXPR at "${at} + 1")
    list(GET MORVANE_TEST_TIME_LIMITS ${at} limit)
    set_tests_properties(${test} PROPERTIES TIMEOUT ${limit})
  endforeach()
endfunction()
