// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live/live_settings.h"

#include "telemetry/live/packet_source.h"
#include "telemetry/platform/serial_line.h"

namespace nevo {

// Picks the packet source, which is KISS over TCP when none is set, and checks address text
// against it. A serial-line source takes only a device name, kept with the given baud. Any other
// source parses host and port with its own default port and refuses a device.
const PacketSource& LiveSettings::Source() const { return source != nullptr ? *source : KissTcpSource(); }

std::optional<LinkAddress> ParseSourceAddress(const PacketSource& source, std::string_view text, int baud,
                                              AddressProblem& problem) {
  if (source.SerialLine()) {
    if (!platform::IsSerialLineName(text)) {
      problem = {AddressFault::kNotADevice, {}};
      return std::nullopt;
    }
    LinkAddress address;
    address.device = std::string(text);
    address.baud = baud;
    return address;
  }
  std::string detail;
  std::optional<LinkAddress> address = ParseLinkAddress(text, source.DefaultPort(), detail);
  if (!address) {
    problem = {AddressFault::kMalformed, detail};
    return std::nullopt;
  }
  if (address->Serial()) {
    problem = {AddressFault::kNotAHost, {}};
    return std::nullopt;
  }
  return address;
}

}  // namespace nevo
