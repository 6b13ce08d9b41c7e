// SPDX-License-Identifier: GPL-3.0-or-later
// One form posted to a web server (libcurl), and what came back: the
// status, a Retry-After, the start of the answer, or why there was none.
// Redirects are not followed (a POST redirected would be sent as a GET),
// and only http and https are spoken.
#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace nevo {

struct HttpAnswer {
  int status = 0;           // 0: no answer; error says why
  std::string error;        // "Timeout was reached", "Couldn't connect to server", ...
  bool timed_out = false;
  // Retry-After in seconds from now (given as seconds or as a date).
  std::optional<long> retry_after;
  std::string body;         // the answer's first bytes, made printable
};

class HttpPost {
 public:
  // A connection must be made within connect_seconds and the answer be
  // there within answer_seconds of the start.
  HttpPost(int connect_seconds, int answer_seconds);
  ~HttpPost();
  HttpPost(const HttpPost&) = delete;
  HttpPost& operator=(const HttpPost&) = delete;

  // Posts form (application/x-www-form-urlencoded) to url. While stop
  // holds, a post under way is ended at once (no answer, error "stopped").
  [[nodiscard]] HttpAnswer Post(const std::string& url, const std::string& form, const std::atomic<bool>& stop);

  // The most of an answer kept.
  static constexpr std::size_t kMaxBody = 200;

 private:
  void* m_curl = nullptr;
  int m_connect_seconds;
  int m_answer_seconds;
};

// url as messages show it: without a user and password, if it has them.
[[nodiscard]] std::string ShownUrl(const std::string& url);

// Whether url is an http:// or https:// address with a host.
[[nodiscard]] bool IsWebAddress(const std::string& url);

}  // namespace nevo
