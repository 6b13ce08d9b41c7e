// SPDX-License-Identifier: GPL-3.0-or-later
// All frames of a load as CSV, for spreadsheets and scripts.
#pragma once

#include <ostream>

#include "channel_table.h"

namespace nevo {

// Whether the decoder took the frame for an analog frame: its text holds
// "Analog" in exactly that letter case.
[[nodiscard]] bool IsAnalogFrame(const FrameRecord& frame);

// One header row, then one row per frame in frame order: frame number, kind
// ("sensor" or "analog"), prefix, time stamp in seconds, time-stamp text,
// the 21 channel values and the frame text. Cells a frame's kind does not
// carry (an analog frame's time stamp, the other kind's channels) are empty,
// so a spreadsheet charts no false zeros. UTF-8, CR LF, RFC 4180 quoting,
// values with a period and in full precision.
void WriteCsv(const Module1& state, std::ostream& out);

}  // namespace nevo
