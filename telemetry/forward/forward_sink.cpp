// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/forward/forward_sink.h"

#include <string>

#include "telemetry/forward/forwarder.h"
#include "telemetry/frame_decoder.h"
#include "telemetry/live/ax25_packet.h"
#include "telemetry/packet_header.h"
#include "telemetry/pass.h"
#include "telemetry/reception_time.h"

namespace nevo {

bool ForwardSink::Add(const Pass& pass, std::size_t n, bool /*analog*/) {
  // After a queue failure, every later call refuses at once, so a whole load stops as well.
  if (m_failure) return false;
  const FrameRecord& frame = pass.Frames[n];
  const std::optional<std::int64_t> heard = ReceptionTime(frame.Prefix);
  const std::optional<PacketHeader> header = ReadPacketHeader(frame.Prefix);
  std::string ax25;
  // Only frames with both a reception time and a packet header in their prefix are rebuilt; the
  // destination and any header path are joined with commas.
  if (heard && header) {
    std::string path(header->destination);
    if (!header->path.empty()) (path += ',') += header->path;
    ax25 = Ax25FromMonitor(header->source, path, HeardFrameText(frame.FrameText));
  }
  // Frames that cannot be rebuilt are counted, not treated as errors, so the load goes on.
  if (ax25.empty()) {
    ++m_unsendable;
    return true;
  }
  // heard is multiplied by 1000 before queuing; the result is kept in m_failure, which makes this
  // call and all later ones refuse.
  m_failure = m_forwarder.Queue(*heard * 1000, ax25);
  if (m_failure) return false;
  ++m_queued;
  return true;
}

bool ForwardSink::Loaded(const Pass& pass, WholeLoad /*why*/) {
  // Frames run from 1 to size(); the first refused frame ends the load with false.
  for (std::size_t n = 1; n <= pass.Frames.size(); ++n) {
    if (!Add(pass, n, pass.Frames.IsAnalog(n))) return false;
  }
  return true;
}

}  // namespace nevo
