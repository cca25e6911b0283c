# Every test's time limit (ctest TIMEOUT, which morvane_test in tests/CMakeLists.txt gives
# it), so that a slow-down fails it rather than passing within ctest's 600 s. Each limit
# is the largest of six times the test's length in the plain build, twice its longest
# length in a sanitizer build, and 30 s, rounded up to ten seconds. The lengths (s) were
# measured on the 2-core machine while other builds ran, with ctest --parallel 3 as the
# test script runs it; under AddressSanitizer the command-line tool's tests, whose every
# run of the tool is a sanitized process, were measured again while a ThreadSanitizer tree
# built, as in the test script, and took up to 25 times their plain length. "-" where not
# measured (the utility's tests were measured in the plain build only, and the daemon
# tests that main added, on a trial merge): those have at least 60 s. The ThreadSanitizer
# tests run beside the fuzzer, which keeps both cores busy: a test that computes rather
# than waits took up to 2.5 times its measured tsan length there, and has a row of its
# own.
#   test                                   limit  # plain   asan   tsan
set(MORVANE_TEST_TIME_LIMITS
  frame_codec_test                         30     #   0.0    0.1    0.2
  device_link_test                         30     #   4.5    5.8    4.8
  battery_module_test                      40     #   5.5    6.0    5.8
  mcu_queries_test                         30     #   0.1    0.6    0.3
  mcu_controls_test                        30     #   0.0    0.3    0.2
  poe_queries_test                         30     #   1.0    1.2    1.2
  concurrent_exports_test                  30     #   0.4    0.4    0.3
  reply_wait_test                          30     #   0.5    1.2    0.7
  reconnect_test                           210    #  34.4   40.0   43.1
  event_callback_test                      30     #   0.1    0.3    0.3
  tunnel_transact_test                     30     #   0.1    0.1    0.1
  version_exports_test                     30     #   0.0    0.1    0.1
  result_text_test                         30     #   0.0    0.1    0.1
  smbios_walk_test                         90     #   3.0    4.5   13.1  (all computing: 30 s under tsan beside the fuzzer)
  simulator_test                           90     #  13.6   13.8   13.9
  board_model_test                         30     #   0.0    0.3    0.1
  simulator_console_test                   30     #   0.2    1.0    0.6
  simulator_terminal_test                  30     #   0.6    0.8    0.8
  mcu_queries_test_through_daemon          30     #   0.4    1.4    1.4
  mcu_controls_test_through_daemon         30     #   0.3    0.9    0.9
  poe_queries_test_through_daemon          30     #   1.3    2.0    2.0
  battery_module_test_through_daemon       40     #   5.9    6.6    6.6
  concurrent_exports_test_through_daemon   30     #   0.3    0.5    0.6
  reply_wait_test_through_daemon           30     #   0.6    0.9    1.4
  event_callback_test_through_daemon       30     #   0.5    0.7    1.3
  tunnel_transact_test_through_daemon      30     #   0.1    0.3    0.3
  device_link_test_through_daemon          30     #   4.5    4.9    5.2
  reconnect_test_through_daemon            110    #  17.1      -      -  (each round's silent request holds the daemon's line its whole wait)
  read_board_against_simulator             30     #   2.5    2.8    2.4
  secure_environment                       30     #   1.6    2.0    1.3
  library_unload_test                      30     #   0.1      -      -
  library_man_pages                        80     #  12.8    6.8    4.3
  morvaned_test                            60     #   3.2    4.1    4.2  (its event storm may wait 30 s)
  hostile_programs_test                    300    #  24.9   63.0  106.5  (tsan beside the fuzzer)
  morvaned_unit_hardening                  60     #   0.1      -      -
  three_programs_through_daemon            170    #  27.7      -      -
  reading_commands_test                    220    #   4.0  106.0   18.1
  setting_commands_test                    70     #   0.8   30.2    6.2
  events_command_test                      110    #   8.3   11.2   10.0  (asan beside a build: not measured; its neighbours took 2-5 times longer)
  failures_test                            160    #  12.8   75.7   27.3
  completion_and_manual_test               270    #   3.4  131.0   24.8
  json_schema_test                         360    #  11.9  178.0   39.9
  metrics_command_test                     30     #   1.2    6.5    2.3
  watchdog_service_against_simulator       30     #   4.5    5.6    4.5
  battery_page_test                        160    #  26.5      -      -
  config_pages_test                        400    #  66.6      -      -
  config_texts_test                        60     #   0.2      -      -
  gsensor_page_test                        60     #   9.0      -      -
  main_window_test                         60     #   8.1      -      -
  poe_page_test                            60     #   8.8      -      -
  program_exit_test                        60     #   2.1      -      -
  silent_board_test                        110    #  17.7      -      -
  system_event_page_test                   60     #   5.9      -      -
  logind_suspend_test                      60     #   2.3      -      -
  console_page_test                        200    #  33.2      -      -  (plain build only; a browser, two consoles and the board)
  python_binding_test                      90     #   5.2      -      -  (plain build only)
)
