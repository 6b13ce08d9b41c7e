// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/frame_store_part.h"

#include <utility>

namespace nevo {

void FrameStorePart::Count(std::uint8_t flags) {
  m_batch.chart_analog += (flags & FrameStore::kChartAnalogFlag) != 0;
  m_batch.analog += (flags & FrameStore::kAnalogFlag) != 0;
}

void FrameStorePart::AppendSensor(std::string_view prefix, std::string_view line, std::string_view note,
                                  const SensorReadings& readings, SensorRepair repair, bool charts_as_analog,
                                  std::uint16_t log) {
  m_batch.entries.push_back(
      m_store.MakeSensor(m_cursor, prefix, line, note, readings, repair, charts_as_analog, log));
  Count(m_batch.entries.back().flags);
}

void FrameStorePart::AppendAnalog(std::string_view prefix, std::string_view text, const AnalogReadings& readings,
                                  std::uint16_t log) {
  m_batch.entries.push_back(m_store.MakeAnalog(m_cursor, prefix, text, readings, log));
  Count(m_batch.entries.back().flags);
}

FrameBatch FrameStorePart::TakeBatch(std::vector<FrameStore::Entry> spare) {
  FrameBatch batch = std::move(m_batch);
  m_batch = FrameBatch{};
  spare.clear();
  m_batch.entries = std::move(spare);
  return batch;
}

}  // namespace nevo
