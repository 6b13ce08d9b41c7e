// SPDX-License-Identifier: GPL-3.0-or-later
// Where decoded frames go besides the store: the report, a CSV file or
// feed, a window. The ingest step hands every new frame to its sinks.
#pragma once

#include <cstddef>

namespace nevo {

struct Pass;

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Frame n of the pass was just decoded. False when the sink failed: it
  // then takes nothing more, and its owner says why.
  virtual bool Add(const Pass& pass, std::size_t n, bool analog) = 0;
};

}  // namespace nevo
