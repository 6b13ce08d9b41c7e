// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live/packet_source.h"

#include "telemetry/live/live_settings.h"
#include "telemetry/live/packet_receiver.h"
#include "telemetry/version.h"

namespace nevo {

namespace {

// A radio modem's KISS port, however it is reached.
class Modem : public PacketSource {
 public:
  // Both modem kinds share this naming and feed their bytes to the KISS decoder; they differ only
  // in title, example address and default port.
  std::string_view PeerName(bool capitalised) const override { return capitalised ? "The modem at " : "the modem at "; }
  void Feed(PacketReceiver& receiver, std::string_view bytes) const override { receiver.FeedKiss(bytes); }
};

class KissTcp final : public Modem {
 public:
  std::string_view Title() const override { return "Radio modem, KISS over TCP"; }
  std::string_view ExampleAddress() const override { return "localhost:8001"; }
  int DefaultPort() const override { return 8001; }
};

class KissSerial final : public Modem {
 public:
  std::string_view Title() const override { return "Radio modem, KISS over a serial line"; }
  std::string_view ExampleAddress() const override { return "/dev/ttyUSB0"; }
  // Port 0 makes SerialLine() true, so the address given is a device rather than a host.
  int DefaultPort() const override { return 0; }
};

class Network final : public PacketSource {
 public:
  std::string_view Title() const override { return "APRS network server"; }
  std::string_view PeerName(bool capitalised) const override {
    return capitalised ? "The APRS server at " : "the APRS server at ";
  }
  std::string_view ExampleAddress() const override { return "host:14580"; }
  int DefaultPort() const override { return 14580; }
  // The server carries every station, so stations and a login must be named; Greeting sends that
  // login with the sources as its filter.
  bool CarriesEveryStation() const override { return true; }
  // Receive only, with a filter of the stations kept.
  std::string Greeting(const LiveSettings& settings) const override {
    return PacketReceiver::NetworkLogin(settings.login, kVersion, settings.sources);
  }
  int IdleSeconds(const LiveSettings& settings) const override { return settings.network_idle_seconds; }
  void Feed(PacketReceiver& receiver, std::string_view bytes) const override { receiver.FeedNetworkText(bytes); }
};

}  // namespace

// Each accessor builds its object once, on the first call, and returns that same object every
// time, so sources can be compared by address.
const PacketSource& KissTcpSource() {
  static const KissTcp source;
  return source;
}

const PacketSource& KissSerialSource() {
  static const KissSerial source;
  return source;
}

const PacketSource& NetworkSource() {
  static const Network source;
  return source;
}

std::span<const PacketSource* const> PacketSources() {
  // These are the very objects the accessors return, in the order the window offers them.
  static const PacketSource* const sources[] = {&KissTcpSource(), &KissSerialSource(), &NetworkSource()};
  return sources;
}

}  // namespace nevo
