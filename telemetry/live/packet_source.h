// SPDX-License-Identifier: GPL-3.0-or-later
// Where a live station's packets come from: a radio modem's KISS port over
// TCP or a serial line, or a server of the APRS network. Each kind is one
// class and one row of PacketSources(), and nothing else branches on the
// kind: a new one (a UDP port, say) is one class and one row.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace nevo {

class PacketReceiver;
struct LiveSettings;

class PacketSource {
 public:
  virtual ~PacketSource() = default;
  // What a user chooses: "Radio modem, KISS over TCP".
  [[nodiscard]] virtual std::string_view Title() const = 0;
  // What it is called before its address: "the modem at ", "the APRS
  // server at ", and at the start of a sentence.
  [[nodiscard]] virtual std::string_view PeerName(bool capitalised) const = 0;
  // An address a user is shown as an example: "localhost:8001".
  [[nodiscard]] virtual std::string_view ExampleAddress() const = 0;
  // The port of an address without one; 0 for a serial line, whose address
  // is a device.
  [[nodiscard]] virtual int DefaultPort() const = 0;
  [[nodiscard]] bool SerialLine() const { return DefaultPort() == 0; }
  // Whether it carries every station, so that the stations to keep must be
  // named, and a login must be given.
  [[nodiscard]] virtual bool CarriesEveryStation() const { return false; }
  // What to send once connected (a login), or nothing.
  [[nodiscard]] virtual std::string Greeting(const LiveSettings& /*settings*/) const { return {}; }
  // How long a connection may bring nothing before it is made again; 0:
  // for ever.
  [[nodiscard]] virtual int IdleSeconds(const LiveSettings& /*settings*/) const { return 0; }
  // Bytes as they arrive, taken apart into packets for receiver.
  virtual void Feed(PacketReceiver& receiver, std::string_view bytes) const = 0;
};

const PacketSource& KissTcpSource();
const PacketSource& KissSerialSource();
const PacketSource& NetworkSource();
// Every kind, in the order the window offers them.
[[nodiscard]] std::span<const PacketSource* const> PacketSources();

}  // namespace nevo
