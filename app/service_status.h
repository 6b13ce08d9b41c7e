// SPDX-License-Identifier: GPL-3.0-or-later
// The status line a service manager shows for a running station
// ("systemctl status nevo-tlm": "Status: receiving from ..."): sent as
// STATUS= to the manager's notification socket, where there is one.
// Without one (a terminal), nothing is sent.
#pragma once

#include <string>

namespace nevo {

class ServiceStatus {
 public:
  // socket: the manager's socket as NOTIFY_SOCKET names it (a path, or
  // "@name" in the abstract namespace); empty for none.
  explicit ServiceStatus(std::string socket) : m_socket(std::move(socket)) {}

  // Sends status when it differs from the last sent; a manager that is not
  // there any more is not asked again.
  void Say(const std::string& status);

 private:
  std::string m_socket;
  std::string m_said;
};

}  // namespace nevo
