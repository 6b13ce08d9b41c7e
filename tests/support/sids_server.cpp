// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/sids_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

namespace nevo::test {

// Walks the form field by field, split at '&', and returns the rest of the first field that starts
// with "name=", still URL-encoded; empty when no field does. For "a=1&b=2" and name "b": the field
// "a=1" does not match, the next starts at 4, matches "b=", and substr(6, 7 - 4 - 2) gives "2".
// The '=' in the key keeps "bb=1" from matching "b".
std::string FormField(const std::string& form, const std::string& name) {
  const std::string key = name + "=";
  for (std::size_t start = 0; start < form.size();) {
    std::size_t end = form.find('&', start);
    if (end == std::string::npos) end = form.size();
    if (form.compare(start, key.size(), key) == 0) return form.substr(start + key.size(), end - start - key.size());
    start = end + 1;
  }
  return {};
}

SidsServer::SidsServer(std::vector<Act> script) : m_script(std::move(script)) {
  // The thread is started last, and m_thread is the last member, so the listener, script and stop
  // flag it uses are already built when Serve runs.
  m_thread = std::thread([this] { Serve(); });
}

SidsServer::~SidsServer() {
  // Serve and the read loop in Answer both look at m_stop at least every 50 ms, so join returns
  // soon after.
  m_stop = true;
  m_thread.join();
}

std::vector<std::string> SidsServer::Posted() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_posted;
}

std::vector<std::string> SidsServer::Taken() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_taken;
}

std::string SidsServer::LastForm() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_last_form;
}

void SidsServer::Serve() {
  while (!m_stop) {
    // The 50 ms timeout lets the loop see m_stop; connections are answered one after another on
    // this thread.
    const int fd = m_listener.Accept(std::chrono::milliseconds(50));
    if (fd >= 0) Answer(fd);
  }
}

void SidsServer::Answer(int fd) {
  // The request: its head to the blank line, then Content-Length bytes.
  std::string request;
  std::size_t head_end = std::string::npos;
  std::size_t length = 0;
  // Reads for at most 5 s per connection, and stops early when the server is ending.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       std::chrono::steady_clock::now() < until && !m_stop;) {
    // Done once the head, its "\r\n\r\n" (4 bytes) and Content-Length body bytes are in: with the
    // blank line at 100 and a length of 20, at 124 bytes.
    if (head_end != std::string::npos && request.size() >= head_end + 4 + length) break;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    // Closed or failed before the request was whole: nothing is recorded and no script step is
    // used.
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
    // The head is parsed once, on a lowercased copy, so any spelling of the header name matches;
    // 15 is the length of "content-length:", and strtoul skips the blank after it.
    if (head_end == std::string::npos && (head_end = request.find("\r\n\r\n")) != std::string::npos) {
      std::string head = request.substr(0, head_end);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::size_t at = head.find("content-length:");
      if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
    }
  }
  // No complete head within the time: the post is not recorded and the script does not move.
  if (head_end == std::string::npos) return;
  const std::string form = request.substr(head_end + 4, length);
  // Each recorded post uses one script step; m_next is touched only by this thread, so it needs no
  // lock.
  const Act act = m_next < m_script.size() ? m_script[m_next] : Act::kTake;
  ++m_next;
  {
    // Posted, Taken and LastForm read these from the test's thread.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_posted.push_back(FormField(form, "frame"));
    m_last_form = form;
    if (act == Act::kTake) m_taken.push_back(FormField(form, "frame"));
  }
  // Connection: close and the shutdown after the body let the client see the answer end.
  const auto say = [fd](std::string_view status, std::string_view extra, std::string_view body) {
    const std::string answer = "HTTP/1.1 " + std::string(status) + "\r\nConnection: close\r\n" + std::string(extra) +
                               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    LoopbackServer::Send(fd, answer);
    ::shutdown(fd, SHUT_RDWR);
  };
  switch (act) {
    case Act::kTake:
      say("201 Created", "", "");
      break;
    case Act::kRefuse:
      say("400 Bad Request", "", "frame: not a frame of this satellite");
      break;
    case Act::kBusy:
      say("503 Service Unavailable", "Retry-After: 1\r\n", "busy");
      break;
    case Act::kStall:
      break;  // the connection stays open and silent until the server ends
    case Act::kDrop:
      ::shutdown(fd, SHUT_RDWR);
      break;
  }
}

}  // namespace nevo::test
