// SPDX-License-Identifier: GPL-3.0-or-later
// The decoding of one log line into a frame: prefix, kind, readings, the
// repair of short sensor lines, and whether the line has a frame's shape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "telemetry/frame_store.h"

namespace nevo {

class FrameStorePart;

struct DecodedLine {
  bool analog = false;        // "Analog" in exactly that case after the prefix
  bool frame_shaped = false;  // see below
};

// Decodes one line (without its line end) into the next frame of store.
// The line is trimmed of blanks; in prefix mode its prefix is cut off as
// PrefixLength (telemetry/packet_header.h) says: a time part and the packet
// header behind it, or else everything up to the first colon. A line
// holding "Analog" is an analog frame, every other line a sensor frame; a
// sensor line of 55 or 54 characters gets its lost digits back as zeros
// after the 12th character, and every line of 54 to 56 a note. A line has a frame's shape when it is 54 to 56 hexadecimal
// digits, or holds "Analog" with the readings (characters 8-39) and the
// interval (43-50) in hexadecimal digits; lines of any other shape are
// decoded all the same. Finds the first colon and "Analog" in one pass over
// the line; only a line with a '>' near that colon is looked at again for a
// packet header. Throws std::bad_alloc when the store cannot grow.
DecodedLine DecodeLine(std::string_view line, bool prefix_mode, FrameStore& store, std::uint16_t log = 0);
// The same into one thread's part of a store.
DecodedLine DecodeLine(std::string_view line, bool prefix_mode, FrameStorePart& part, std::uint16_t log = 0);

// The prefix DecodeLine cuts off a line in prefix mode (after trimming its
// blanks), without decoding the line.
[[nodiscard]] std::string_view LinePrefix(std::string_view line);
// What DecodeLine says of a line, without storing its frame: for lines
// that are only counted.
[[nodiscard]] DecodedLine JudgeLine(std::string_view line, bool prefix_mode);
// Whether a line without its prefix has a telemetry frame's shape, as
// DecodeLine judges it: what a receiver keeps of the packets it hears.
[[nodiscard]] bool LooksLikeFrame(std::string_view text);

// Whether text is wholly made of what a frame is made of: 54 to 56
// hexadecimal digits, or "Analog" and a frame's shape in hexadecimal digits
// and blanks, with blanks around. What a receiver keeps of a packet: nothing
// else a sender puts in one (control bytes, a forged prefix, a second line)
// reaches the station log.
[[nodiscard]] bool IsWholeFrame(std::string_view text);

// A stored frame text (FrameRecord::FrameText) as it was heard: without the
// note of a sensor frame's length, and without the digits that the repair
// of a 54- or 55-character frame made up.
[[nodiscard]] std::string HeardFrameText(std::string_view frame_text);

// Reads hexadecimal digits after dropping blanks, tabs and line feeds, up to
// the first other character. Up to four digits are a signed 16-bit number
// (FFFF is -1); five to eight a signed 32-bit number (0000FFFF is 65535).
// Longer runs keep their last eight digits. No digit gives 0.
[[nodiscard]] double HexValue(std::string_view text);

// Whether text holds "analog" in any letter case: the chart's test of kind.
[[nodiscard]] bool ContainsAnalogAnyCase(std::string_view text);

// The line as it was read (after the prefix) from a stored frame: the
// repair of a short sensor line and its note taken off again.
[[nodiscard]] std::string_view UnrepairedText(std::string_view frame_text, SensorRepair repair,
                                              std::string& scratch);

}  // namespace nevo
