// SPDX-License-Identifier: GPL-3.0-or-later
#include "csv_export.h"

#include <cmath>
#include <string>

#include "text_encoding.h"
#include "value_text.h"

namespace nevo {

namespace {

// A cell, quoted when it holds a separator, a quote or a line end.
void AppendCell(std::string& row, std::string_view text) {
  // Text without a comma, quote, CR or LF goes in bare; otherwise it is wrapped in quotes with
  // each quote doubled, so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    row += text;
    return;
  }
  row += '"';
  for (const char c : text) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

std::string HeaderRow(const ChannelTable& channels) {
  std::string row = "frame,kind,prefix,time stamp [s],time stamp";
  for (const ChannelRecord& channel : channels) {
    std::string name = channel.Name;
    // Strips the blank padding of the names; an all-blank name gives npos + 1 = 0 and is erased
    // whole.
    name.erase(name.find_last_not_of(' ') + 1);
    // For example, "Current" becomes "Current [mA]".
    if (!channel.Unit.empty()) name += " [" + channel.Unit + "]";
    row += ',';
    // Names and units are Windows-1252 bytes, so the degree sign is converted to UTF-8 only here,
    // at the cell.
    AppendCell(row, Windows1252ToUtf8(name));
  }
  row += ",frame text\r\n";
  return row;
}

}  // namespace

bool IsAnalogFrame(const FrameRecord& frame) { return frame.FrameText.find("Analog") != std::string_view::npos; }

void WriteCsv(const Module1& state, std::ostream& out) {
  out << HeaderRow(state.Channels);
  std::string row;
  // Frames are indexed from 1 to size(), and n is also the row's frame-number cell.
  for (std::size_t n = 1; n <= state.Frames.size(); ++n) {
    const FrameRecord& frame = state.Frames[n];
    const bool analog = IsAnalogFrame(frame);
    row.clear();
    row += std::to_string(n);
    row += analog ? ",analog," : ",sensor,";
    AppendCell(row, Windows1252ToUtf8(frame.Prefix));
    row += ',';
    // Only sensor frames carry a time stamp; an analog row leaves both time cells empty so the
    // columns stay aligned.
    if (!analog) {
      row += FormatRoundTrip(frame.TimeStamp);
      row += ',';
      // The text form uses the stamp rounded to whole seconds, so 12.6 gives 13.
      row += FormatTimeStamp(std::llround(frame.TimeStamp));
    } else {
      row += ',';
    }
    for (int c = 0; c < kChannelCount; ++c) {
      row += ',';
      // A channel cell is filled only when its side of kFirstAnalogChannel matches the frame's
      // kind: sensor frames fill 0–11, analog frames 12–20, and the rest stay empty.
      if ((c >= kFirstAnalogChannel) == analog) row += FormatRoundTrip(frame.Values[c]);
    }
    row += ',';
    AppendCell(row, Windows1252ToUtf8(frame.FrameText));
    row += "\r\n";
    out << row;
  }
}

}  // namespace nevo
