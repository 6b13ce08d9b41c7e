// SPDX-License-Identifier: GPL-3.0-or-later
// What a live station receives from and keeps: one shape for the command
// line and the window, read from what a user gives by one rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/live/modem_link.h"

namespace nevo {

class PacketSource;

// The call a network login gives when the user names none.
inline constexpr std::string_view kDefaultLogin = "N0CALL";

struct LiveSettings {
  const PacketSource* source = nullptr;  // where packets come from; none: a modem's KISS port over TCP
  LinkAddress address;
  std::vector<std::string> sources;  // the stations kept ("CALL" or "CALL-SSID"); none: every station
  std::string login = std::string(kDefaultLogin);
  // A network connection that brings no line for this long is dropped and
  // made again: a real server says something about every 20 s. A modem may
  // rightly be silent for hours between passes.
  int network_idle_seconds = 60;

  // The source, a modem's KISS port over TCP when none was chosen.
  [[nodiscard]] const PacketSource& Source() const;
};

// Why an address does not fit its source.
enum class AddressFault {
  kNotADevice,  // a serial line needs a device's path
  kNotAHost,    // a source over TCP was given a device's path
  kMalformed,   // neither: detail says what is wrong ("'x' is no port number")
};
struct AddressProblem {
  AddressFault fault;
  std::string detail;
};

// The address text as source takes it: "HOST[:PORT]" with the source's
// default port ("[::1]:8001" for IPv6), or a device's path for a serial
// line (at baud). No value, with problem, when it does not fit.
[[nodiscard]] std::optional<LinkAddress> ParseSourceAddress(const PacketSource& source, std::string_view text, int baud,
                                                            AddressProblem& problem);

}  // namespace nevo
