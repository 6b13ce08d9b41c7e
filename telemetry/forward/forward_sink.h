// SPDX-License-Identifier: GPL-3.0-or-later
// The frames of logs sent on (nevo-tlm --forward --forward-replays LOG):
// each frame whose line names its moment and its sender (a monitor's or the
// network's web log's "CALL>DEST,PATH:" header) is queued as the UI frame
// that line shows. Lines without either cannot be sent on as what was
// heard, and are counted.
#pragma once

#include <cstdint>
#include <optional>

#include "telemetry/frame_sink.h"
#include "telemetry/problem.h"

namespace nevo {

class Forwarder;

class ForwardSink final : public FrameSink {
 public:
  explicit ForwardSink(Forwarder& forwarder) : m_forwarder(forwarder) {}

  bool Add(const Pass& pass, std::size_t n, bool analog) override;
  bool Loaded(const Pass& pass, WholeLoad why) override;

  [[nodiscard]] std::uint64_t Queued() const { return m_queued; }
  // Frames whose line names no moment or no sender.
  [[nodiscard]] std::uint64_t Unsendable() const { return m_unsendable; }
  // Why the outbox took no more, if it failed.
  [[nodiscard]] const std::optional<Problem>& Failure() const { return m_failure; }

 private:
  Forwarder& m_forwarder;
  std::uint64_t m_queued = 0;
  std::uint64_t m_unsendable = 0;
  std::optional<Problem> m_failure;
};

}  // namespace nevo
