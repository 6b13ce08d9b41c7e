// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/packet_header.h"

#include <gtest/gtest.h>

#include <string>

namespace nevo {
namespace {

// A header as "source destination path", or "none".
std::string Read(std::string_view prefix) {
  const std::optional<PacketHeader> header = ReadPacketHeader(prefix);
  if (!header) return "none";
  return std::string(header->source) + " " + std::string(header->destination) + " " + std::string(header->path);
}

TEST(ReadPacketHeader, NamesTheSourceOfEachPrefixShape) {
  const std::pair<const char*, const char*> cases[] = {
      {"NEVO-1>APRS,WIDE2-1:", "NEVO-1 APRS WIDE2-1"},
      {"2008-05-13 12:00:00 UTC: NEVO-1>APRS,qAR,DL0ABC:", "NEVO-1 APRS qAR,DL0ABC"},
      {"20080513120000:NEVO-1>APRS:", "NEVO-1 APRS "},
      {"20080513120000:N>A-B,WIDE1-1*,WIDE2-1:", "N A-B WIDE1-1*,WIDE2-1"},
      {"20080230120000:NEVO-1>APRS:", "NEVO-1 APRS "},  // the date is ReceptionTime's to judge
      {"ABCDEFGHI-12>ABCDEFGHI-12,ABCDEFGHI-12*:", "ABCDEFGHI-12 ABCDEFGHI-12 ABCDEFGHI-12*"},
      // No header.
      {"20080513120000:", "none"},
      {"2008-05-13 12:", "none"},
      {"2008-05-13 12:00:00 UTC: ", "none"},
      {"", "none"},
      {"Note:", "none"},
      // Not a prefix the decoder cuts: more after the header, or no colon.
      {"NEVO-1>APRS:x", "none"},
      {"20080513120000:NEVO-1>APRS:NEVO-2>APRS:", "none"},
      {"NEVO-1>APRS", "none"},
      // Calls that are none.
      {"ABCDEFGHIJ>APRS:", "none"},
      {"NEVO-123>APRS:", "none"},
      {"NEVO->APRS:", "none"},
      {">APRS:", "none"},
      {"NEVO-1>:", "none"},
      {"NEVO 1>APRS:", "none"},
      {"NEVO-1>>APRS:", "none"},
      {"NEVO-1*>APRS:", "none"},
      {"NEVO-1>APRS*:", "none"},
      {"NEVO-1>APRS,:", "none"},
      {"NEVO-1>APRS,WIDE**:", "none"},
      {"NEVO-1>APRS,WIDE*2:", "none"},
      {"N\xC3\x84VO>APRS:", "none"},
  };
  for (const auto& [prefix, expected] : cases) EXPECT_EQ(Read(prefix), expected) << prefix;
}

}  // namespace
}  // namespace nevo
