// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live/kiss_decoder.h"

namespace nevo {

// Decodes a KISS byte stream into data frames, and encodes one frame. Feed builds the current
// frame in m_frame, undoing escapes. Each FEND calls EndFrame, which hands a data frame and its
// port to the handler, counts command frames, drops broken or oversized ones, and then starts
// afresh. m_in_frame stays false until the first FEND.
void KissDecoder::EndFrame() {
  if (m_in_frame && !m_frame.empty()) {
    const auto command = static_cast<unsigned char>(m_frame.front());
    // m_escape still set means the frame ended on a lone FESC.
    if (m_broken || m_escape || m_frame.size() - 1 > kMaxFrameBytes) {
      ++m_dropped;
    } else if ((command & 0x0F) != 0) {
      ++m_commands;
    } else {
      m_handler(command >> 4, std::string_view(m_frame).substr(1));
    }
  }
  m_frame.clear();
  m_in_frame = true;
  m_escape = false;
  m_broken = false;
}

void KissDecoder::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == kFend) {
      EndFrame();
      continue;
    }
    if (!m_in_frame || m_broken) continue;
    // EndFrame drops the frame kept here, as too long.
    if (m_frame.size() > kMaxFrameBytes + 1) {
      // Too long already: the rest is skipped up to the next FEND.
      m_broken = true;
      continue;
    }
    if (m_escape) {
      m_escape = false;
      if (byte == kTfend) {
        m_frame += static_cast<char>(kFend);
      } else if (byte == kTfesc) {
        m_frame += static_cast<char>(kFesc);
      } else {
        m_broken = true;
      }
    } else if (byte == kFesc) {
      m_escape = true;
    } else {
      m_frame += c;
    }
  }
}

std::string KissDecoder::Encode(std::string_view bytes, int port) {
  std::string out;
  out += static_cast<char>(kFend);
  out += static_cast<char>((port & 0x0F) << 4);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == kFend) {
      out += static_cast<char>(kFesc);
      out += static_cast<char>(kTfend);
    } else if (byte == kFesc) {
      out += static_cast<char>(kFesc);
      out += static_cast<char>(kTfesc);
    } else {
      out += c;
    }
  }
  out += static_cast<char>(kFend);
  return out;
}

}  // namespace nevo
