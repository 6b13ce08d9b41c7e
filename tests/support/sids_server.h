// SPDX-License-Identifier: GPL-3.0-or-later
// A SiDS server on loopback for tests of what posts frames to one: it
// answers each post as its script says, in turn, and takes every post
// after the script's end (201).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_server.h"

namespace nevo::test {

class SidsServer {
 public:
  enum class Act {
    kTake,    // 201 Created
    kRefuse,  // 400 Bad Request, with a reason
    kBusy,    // 503 with Retry-After: 1
    kStall,   // reads the post and never answers
    kDrop,    // reads the post and closes the connection
  };
  explicit SidsServer(std::vector<Act> script = {});
  ~SidsServer();
  SidsServer(const SidsServer&) = delete;
  SidsServer& operator=(const SidsServer&) = delete;

  [[nodiscard]] std::string Url() const { return "http://" + m_listener.Address() + "/api/telemetry/"; }
  // The frame (hex) of every post, in the order they came, and of those taken.
  [[nodiscard]] std::vector<std::string> Posted() const;
  [[nodiscard]] std::vector<std::string> Taken() const;
  // The form of the last post.
  [[nodiscard]] std::string LastForm() const;

 private:
  void Serve();
  void Answer(int fd);

  LoopbackServer m_listener;
  std::vector<Act> m_script;
  std::size_t m_next = 0;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_posted;
  std::vector<std::string> m_taken;
  std::string m_last_form;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The value of name in a form ("a=1&b=2"), as sent.
[[nodiscard]] std::string FormField(const std::string& form, const std::string& name);

}  // namespace nevo::test
