// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/channel_table.h"

#include "telemetry/value_text.h"

namespace nevo {

namespace {
// Windows-1252: the degree sign is the single byte 0xB0.
constexpr const char* kDegreesCelsius = "\xB0" "C";
}  // namespace

void InitChannels(ChannelTable& channels) {
  // Built on the first call only; rows follow channel numbers: sun sensors 0–5, temperatures 6–11,
  // analog channels 12–19 from kFirstAnalogChannel, and the interval last at 20.
  static const std::array<ChannelRecord, kChannelCount> kTable = {{
      {"Sun Sensor 1 (+Z)  ", ""},
      {"Sun Sensor 2 (+X)  ", ""},
      {"Sun Sensor 3 (+Y)  ", ""},
      {"Sun Sensor 4 (-X)  ", ""},
      {"Sun Sensor 5 (-Y)  ", ""},
      {"Sun Sensor 6 (-Z)  ", ""},
      {"Temp Sensor 1      ", kDegreesCelsius},
      {"Temp Sensor 2      ", kDegreesCelsius},
      {"Temp Sensor 3      ", kDegreesCelsius},
      {"Temp Sensor 4      ", kDegreesCelsius},
      {"Temp Sensor 5      ", kDegreesCelsius},
      {"Temp Sensor 6      ", kDegreesCelsius},
      {"Reg Power 5V       ", "V"},
      {"Unreg Power 5V     ", "V"},
      {"Battery Input      ", "V"},
      {"Deployer Neg Volt  ", "V"},
      {"Deployer Pos Volt  ", "V"},
      {"Sensor Neg Volt    ", "V"},
      {"Sensor Pos Volt    ", "V"},
      {"Current            ", "mA"},
      {"Telemetry Intervall", "sec"},
  }};
  // Copying the whole array means each call resets every name and unit, including any the caller
  // has changed since.
  channels = kTable;
}

std::string ChannelValueText(int channel, double value) {
  // The sun sensors (0–5) and the last channel, the interval at 20, take the shortest form;
  // channel 6, for example, falls to the three-decimal form.
  const bool shortest = channel < kSunSensorCount || channel == kChannelCount - 1;
  return shortest ? FormatShortest(value) : FormatThreeDecimals(value);
}

std::string CountText(const std::optional<std::uint64_t>& count) {
  // An empty optional gives empty text, which stays distinct from a count of 0, which gives "0".
  return count ? std::to_string(*count) : std::string();
}

}  // namespace nevo
