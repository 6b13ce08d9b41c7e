// SPDX-License-Identifier: GPL-3.0-or-later
// A radio modem's KISS stream, however the bytes arrive, gives exactly its
// data frames; AX.25 UI frames give their addresses and information field.
#include "telemetry/live/kiss_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telemetry/live/ax25_packet.h"
#include "telemetry/frame_decoder.h"
#include "tests/support/sample_lines.h"

namespace nevo {
namespace {

using test::kAnalogLine;
using test::kSensorLine;

// Frames in the order the callback gave them, with each frame's port at the same index.
struct Received {
  std::vector<std::string> frames;
  std::vector<int> ports;
};

// The callback lambda captures nothing, so it reaches the collected frames through the static.
// Each call deletes the previous decoder, so a pointer handed back through keep is good only until
// the next Decode. The result is returned by copy because the next call clears the static.
Received Decode(const std::vector<std::string>& reads, KissDecoder** keep = nullptr) {
  static Received received;
  received = {};
  static KissDecoder* decoder = nullptr;
  delete decoder;
  decoder = new KissDecoder([](int port, std::string_view frame) {
    received.frames.emplace_back(frame);
    received.ports.push_back(port);
  });
  for (const std::string& read : reads) decoder->Feed(read);
  if (keep != nullptr) *keep = decoder;
  return received;
}

TEST(KissDecoder, GivesEachDataFrameWhateverTheReads) {
  // In KISS, 0xC0 (FEND) opens and closes every frame.
  const std::string fend(1, '\xC0');
  // A payload holding both bytes KISS must escape, FEND and FESC, so encoding must escape them and
  // decoding must undo it.
  const std::string escaped = std::string("a") + '\xC0' + "b" + '\xDB' + "c";
  const std::string one = KissDecoder::Encode("first");
  const std::string two = KissDecoder::Encode(escaped, 3);
  // One byte past kMaxFrameBytes is dropped while exactly kMaxFrameBytes passes, so the bound is
  // inclusive.
  const std::string long_frame = KissDecoder::Encode(std::string(KissDecoder::kMaxFrameBytes + 1, 'x'));
  const std::string longest = KissDecoder::Encode(std::string(KissDecoder::kMaxFrameBytes, 'y'));
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::vector<std::string> frames;
    std::uint64_t dropped, commands;
  };
  // Bytes before the first FEND are not counted at all. "junk" lies between two FENDs and becomes
  // a frame whose first byte, 'j', is read as a non-data command. A frame with an invalid escape
  // after FESC is counted as dropped, not as a command. A frame with no closing FEND yields
  // nothing and drops nothing.
  const std::vector<Case> cases = {
      {"one frame", {one}, {"first"}, 0, 0},
      {"two frames in one read", {one + two}, {"first", escaped}, 0, 0},
      {"split byte by byte", [&] {
         std::vector<std::string> bytes;
         // Feeding one byte per read checks that state survives across every possible split point.
         for (const char c : one + two) bytes.emplace_back(1, c);
         return bytes;
       }(), {"first", escaped}, 0, 0},
      {"split inside an escape", {two.substr(0, 4), two.substr(4)}, {escaped}, 0, 0},
      // Bytes between frames look like a frame of their own: here a command.
      {"noise before and between", {"noise" + one + "junk" + fend + two}, {"first", escaped}, 0, 1},
      {"back-to-back FENDs", {fend + fend + one + fend + fend}, {"first"}, 0, 0},
      {"a command frame is ignored", {fend + "\x01\x10" + fend + one}, {"first"}, 0, 1},
      {"a broken escape drops its frame", {fend + '\0' + "a" + '\xDB' + "z" + fend + one}, {"first"}, 1, 0},
      {"an overlong frame is dropped", {long_frame + one}, {"first"}, 1, 0},
      {"the longest frame passes", {longest}, {std::string(KissDecoder::kMaxFrameBytes, 'y')}, 0, 0},
      {"a frame cut off waits", {one.substr(0, 4)}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KissDecoder* decoder = nullptr;
    // The decoder pointer is read before the next Decode call deletes it.
    const Received got = Decode(c.reads, &decoder);
    EXPECT_EQ(got.frames, c.frames);
    EXPECT_EQ(decoder->Dropped(), c.dropped);
    EXPECT_EQ(decoder->Commands(), c.commands);
  }
  // The port passed to Encode comes back to the callback with the frame.
  EXPECT_EQ(Decode({two}).ports, std::vector<int>{3});
}

// With no digipeaters, the destination and the source take 7 bytes each, so byte 14 is the control
// field and byte 15 the PID.
TEST(Ax25Packet, TakesUiFramesAndTheirAddresses) {
  const std::string info = std::string(kSensorLine) + "\r\n";
  struct Case {
    const char* what;
    std::string frame;
    bool ok;
    Ax25Refusal refusal;
    std::string source, destination;
    std::vector<std::string> path;
  };
  const std::string ui = Ax25UiFrame("NEVO1", "APRS", {}, info);
  std::string not_ui = ui;
  not_ui[14] = '\x00';  // an I frame's control
  std::string other_pid = ui;
  other_pid[15] = '\xCC';
  std::string endless = ui.substr(0, 14);  // two addresses, neither the last
  // Byte 6 of each 7-byte address holds the SSID, and its low bit marks the last address. Clearing
  // it on both leaves an address field with no end.
  for (int a = 0; a < 2; ++a) endless[7 * a + 6] = static_cast<char>(endless[7 * a + 6] & ~1);
  const std::vector<std::string> eight = {"D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8-15"};
  std::string nine_digis = Ax25AddressField("APRS", false) + Ax25AddressField("NEVO1", false);
  // Nine digipeaters exceed the eight AX.25 allows; the eight-digipeater case, with SSID 15 on the
  // last, is still accepted.
  for (int i = 0; i < 9; ++i) nine_digis += Ax25AddressField("D" + std::to_string(i), i == 8);
  // A UI control byte, a PID of 0xF0 and a one-character information field.
  nine_digis += "\x03\xF0x";
  const std::vector<Case> cases = {
      {"a UI frame", ui, true, {}, "NEVO1", "APRS", {}},
      {"with SSIDs and eight digipeaters", Ax25UiFrame("NEVO1-7", "APRS-2", eight, info), true, {}, "NEVO1-7", "APRS-2",
       eight},
      {"not UI", not_ui, false, Ax25Refusal::kNotUi, "", "", {}},
      {"another protocol", other_pid, false, Ax25Refusal::kOtherPid, "", "", {}},
      {"addresses that never end", endless, false, Ax25Refusal::kMalformed, "", "", {}},
      {"nine digipeaters", nine_digis, false, Ax25Refusal::kMalformed, "", "", {}},
      {"cut off in the addresses", ui.substr(0, 10), false, Ax25Refusal::kMalformed, "", "", {}},
      {"cut off before the PID", ui.substr(0, 15), false, Ax25Refusal::kOtherPid, "", "", {}},
      {"nothing", "", false, Ax25Refusal::kMalformed, "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ax25Parse parse = ParseAx25(c.frame);
    ASSERT_EQ(parse.packet.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(parse.refusal, c.refusal);
      continue;
    }
    EXPECT_EQ(parse.packet->source, c.source);
    EXPECT_EQ(parse.packet->destination, c.destination);
    EXPECT_EQ(parse.packet->path, c.path);
    EXPECT_EQ(parse.packet->info, kSensorLine);  // line ends taken off
  }
}

// Calls compare without regard to case, and an SSID of 0 equals none; any other SSID, or a shorter
// call, is another station.
TEST(Ax25Packet, StationsAndShapes) {
  EXPECT_TRUE(SameStation("nevo1", "NEVO1"));
  EXPECT_TRUE(SameStation("NEVO1-0", "NEVO1"));
  EXPECT_FALSE(SameStation("NEVO1-1", "NEVO1"));
  EXPECT_FALSE(SameStation("NEVO", "NEVO1"));
  // The receiver's test of shape agrees with the decoder's.
  const std::vector<std::string> lines = {std::string(kSensorLine), std::string(kAnalogLine),
                                          std::string(kSensorLine.substr(0, 55)), std::string(kSensorLine.substr(0, 54)),
                                          std::string(kSensorLine.substr(0, 53)), std::string(kSensorLine) + "0",
                                          "Analog 0BB8", "!4903.50N/07201.75W-Test", "", "  " + std::string(kSensorLine)};
  // The cut lengths show a sensor frame is 56 characters and still passes when trimmed to 54 or
  // 55, while a shorter, longer or indented line decides the same way through both functions.
  for (const std::string& line : lines) {
    FrameStore store;
    EXPECT_EQ(LooksLikeFrame(line), DecodeLine(line, false, store).frame_shaped) << line;
  }
}

}  // namespace
}  // namespace nevo
