// SPDX-License-Identifier: GPL-3.0-or-later
// A radio modem's byte stream, however it is split into reads, gives the
// same kept lines, each a single line shaped like a frame; a frame encoded
// and sent again is kept again exactly.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "telemetry/live/ax25_packet.h"
#include "telemetry/frame_decoder.h"
#include "telemetry/live/kiss_decoder.h"
#include "telemetry/live/packet_receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using nevo::fuzz::Check;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> whole;
  nevo::PacketReceiver all({}, [&](std::string_view line) { whole.emplace_back(line); });
  all.FeedKiss(bytes);

  std::vector<std::string> pieces;
  nevo::PacketReceiver split({}, [&](std::string_view line) { pieces.emplace_back(line); });
  std::size_t at = 0;
  for (std::size_t step = 1; at < size; step = step * 7 % 13 + 1) {
    split.FeedKiss(bytes.substr(at, step));
    at += step;
  }
  Check(whole == pieces, "the reads' split changes nothing");
  Check(all.Kept() == whole.size(), "every kept frame is counted");
  Check(all.IgnoredPackets() == split.IgnoredPackets(), "the reads' split changes no count");
  for (const std::string& line : whole) {
    Check(line.find_first_of("\r\n") == std::string::npos, "a kept frame is one line");
    Check(nevo::IsWholeFrame(line), "a kept frame is wholly a frame");
    for (const char c : line) Check(c >= ' ' && c <= '~', "a kept frame holds no control byte");
  }
  // Each kept line, sent again as the beacon sends it, comes back the same.
  std::vector<std::string> again;
  nevo::PacketReceiver echo({"NEVO1"}, [&](std::string_view line) { again.emplace_back(line); });
  for (const std::string& line : whole) echo.FeedKiss(nevo::KissDecoder::Encode(nevo::Ax25UiFrame("NEVO1", "APRS", {}, line)));
  Check(again == whole, "a frame encoded again is kept again");
  return 0;
}
