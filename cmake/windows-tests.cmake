# SPDX-License-Identifier: GPL-3.0-or-later
# The tests of the Windows build, included from tests/CMakeLists.txt and run
# under Wine: the core's tests that hold on Windows. Tests of the archive,
# of forwarding and of PostgreSQL are not built (neither is what they test),
# and cases that cannot hold on Windows skip themselves, saying why.
add_library(test_support STATIC support/loopback_server.cpp support/temp_dir.cpp)
target_include_directories(test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(test_support PUBLIC telemetry_platform)

add_executable(telemetry_tests
  telemetry/channel_table_test.cpp
  telemetry/frame_decoder_test.cpp
  telemetry/frame_store_test.cpp
  telemetry/ingest_test.cpp
  telemetry/load/frame_merge_test.cpp
  telemetry/limits/limits_test.cpp
  telemetry/load/log_decoder_test.cpp
  telemetry/load/log_follower_test.cpp
  telemetry/load/log_shape_test.cpp
  telemetry/load/parallel_decoder_test.cpp
  telemetry/load/sink_moments_test.cpp
  telemetry/live/kiss_decoder_test.cpp
  telemetry/live/live_station_test.cpp
  telemetry/live/receiver_lock_test.cpp
  telemetry/memory_blocks_test.cpp
  telemetry/outputs/csv_export_test.cpp
  telemetry/outputs/output_plan_test.cpp
  telemetry/outputs/telemetry_report_test.cpp
  telemetry/packet_header_test.cpp
  telemetry/pass_test.cpp
  telemetry/platform/platform_test.cpp
  telemetry/reception_time_test.cpp
  telemetry/retry_pause_test.cpp
  telemetry/text_encoding_test.cpp
  telemetry/value_text_test.cpp
)
target_link_libraries(telemetry_tests PRIVATE telemetry telemetry_limits test_support GTest::gtest_main)
target_compile_definitions(telemetry_tests PRIVATE NEVO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/telemetry/data")
gtest_discover_tests(telemetry_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)

# nevo-tlm.exe as a Windows user runs it: the sample's report byte for byte,
# the file rules, a live session from a loopback KISS modem, and Ctrl+C.
add_test(NAME command_line_under_wine
  COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
          ${CMAKE_CURRENT_SOURCE_DIR}/windows/command_line_test.sh ${NEVO_WINE} $<TARGET_FILE:nevo-tlm>
          ${PROJECT_SOURCE_DIR}/examples/sample-pass.txt ${CMAKE_CURRENT_SOURCE_DIR}/package/sample-pass.tlm)
set_tests_properties(command_line_under_wine PROPERTIES TIMEOUT 300)
