// SPDX-License-Identifier: GPL-3.0-or-later
// Telemetry log lines that many tests decode, without prefix or line end.
#pragma once

#include <string_view>

namespace nevo::test {

// A sensor frame of 56 digits: on-board time 00015180 (86400 s, 01d
// 00:00:00), then sun sensors 1-6 and temperatures 1-6 alternating: sun
// sensors 100, 50, 0, 135, 256, 4095; temperatures 23.5, -0.5, 10, 12.25,
// 11 and 16 degrees.
inline constexpr std::string_view kSensorLine = "00015180006417800032FF8000000A0000870C4001000B000FFF1000";

// An analog frame: characters 8-39 read 0BB8 0100 0200 0000 FFFF 0010 0020
// 0030 (3000, 256, 512, 0, -1, 16, 32, 48 before the correction), 43-50 read
// 0000003C (an interval of 60 s).
inline constexpr std::string_view kAnalogLine = "Analog 0BB8010002000000FFFF001000200030 000000003C";

// A sensor frame that lost a digit: 55 digits, on-board time 0001518E
// (01d 00:00:14), decoded with a zero put back after the 12th digit.
inline constexpr std::string_view kShortSensorLine = "0001518E0000FF80000000000000000000000000000000000000000";

}  // namespace nevo::test
