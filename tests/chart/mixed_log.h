// SPDX-License-Identifier: GPL-3.0-or-later
// A log for the chart's tests, with and without the window.
#pragma once

namespace nevo::test {

// Sensor, analog and lower-case "analog" frames with reception times, one of
// them missing, and on-board times that run backwards once.
inline constexpr const char* kMixedLog =
    "20080513120000:00000064006417800032FF8000000A0000870C4001000B000FFF1000\r\n"
    "20080513120030:Analog 0BB8010002000000FFFF001000200030 000000003C\r\n"
    "no time:0000003C006417800032FF8000000A0000870C4001000B000FFF1000\r\n"
    "20080513120130:analog 0BB8\r\n"
    "20080513120200:00000078006417800032FF8000000A0000870C4001000B000FFF1000\r\n";

}  // namespace nevo::test
