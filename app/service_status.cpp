// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/service_status.h"

#include "telemetry/platform/process_control.h"

namespace nevo {

void ServiceStatus::Say(const std::string& status) {
  if (m_socket.empty() || status == m_said) return;
  m_said = status;
  // One line: a status that held a line end would end the message early.
  std::string message = "STATUS=" + status;
  for (char& c : message) {
    if (c == '\n') c = ' ';
  }
  if (!platform::NotifyServiceManager(m_socket, message)) m_socket.clear();
}

}  // namespace nevo
