// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/forward/http_post.h"

// Plain declarations of libcurl's functions, whose addresses are taken
// below, rather than the macros that check their arguments.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cctype>
#include <ctime>
#include <string_view>

#include "telemetry/platform/shared_library.h"
#include "telemetry/version.h"

namespace nevo {

namespace {

// libcurl, loaded when the first server is posted to: it brings some twenty
// libraries with it, which every run that forwards nothing would otherwise
// load at its start. Its functions go by their own names.
struct LibCurl {
  // Each pointer is typed from libcurl's own declaration and stays null until it is found in the
  // loaded library.
  decltype(&::curl_easy_cleanup) curl_easy_cleanup = nullptr;
  decltype(&::curl_easy_getinfo) curl_easy_getinfo = nullptr;
  decltype(&::curl_easy_init) curl_easy_init = nullptr;
  decltype(&::curl_easy_perform) curl_easy_perform = nullptr;
  decltype(&::curl_easy_reset) curl_easy_reset = nullptr;
  decltype(&::curl_easy_setopt) curl_easy_setopt = nullptr;
  decltype(&::curl_easy_strerror) curl_easy_strerror = nullptr;
  decltype(&::curl_getdate) curl_getdate = nullptr;
  decltype(&::curl_global_init) curl_global_init = nullptr;
};

// The result of the single load attempt, which Post uses to explain why it cannot send.
struct LoadedLibCurl {
  const LibCurl* functions = nullptr;  // null: it cannot be loaded
  std::string why;
};

// Loaded once for the process, by the first caller, which also starts it
// before any other thread may use it.
const LoadedLibCurl& LoadLibCurl() {
  // The function-local static is initialised once even with several threads calling, so
  // curl_global_init runs once and before any handle is made. lib is static so the returned
  // pointer outlives the lambda. A failed load is never tried again in this process.
  static const LoadedLibCurl s_loaded = [] {
    LoadedLibCurl loaded;
    void* const handle = platform::LoadSharedLibrary("libcurl.so.4", loaded.why);
    if (handle == nullptr) return loaded;
    static LibCurl lib;
    // complete is checked only after all nine lookups, so one missing function makes the whole
    // load fail.
    bool complete = true;
    platform::FindFunction(handle, "curl_easy_cleanup", lib.curl_easy_cleanup, complete);
    platform::FindFunction(handle, "curl_easy_getinfo", lib.curl_easy_getinfo, complete);
    platform::FindFunction(handle, "curl_easy_init", lib.curl_easy_init, complete);
    platform::FindFunction(handle, "curl_easy_perform", lib.curl_easy_perform, complete);
    platform::FindFunction(handle, "curl_easy_reset", lib.curl_easy_reset, complete);
    platform::FindFunction(handle, "curl_easy_setopt", lib.curl_easy_setopt, complete);
    platform::FindFunction(handle, "curl_easy_strerror", lib.curl_easy_strerror, complete);
    platform::FindFunction(handle, "curl_getdate", lib.curl_getdate, complete);
    platform::FindFunction(handle, "curl_global_init", lib.curl_global_init, complete);
    if (!complete) {
      loaded.why = "libcurl.so.4 lacks a function this program needs";
    } else if (lib.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      loaded.why = "libcurl could not be started";
    } else {
      loaded.functions = &lib;
    }
    return loaded;
  }();
  return s_loaded;
}

// Only once LoadLibCurl succeeded: a post has a handle only then.
const LibCurl& Curl() { return *LoadLibCurl().functions; }

// Passed as the user pointer to all three callbacks. It lives on Post's stack for exactly the
// length of curl_easy_perform.
struct Transfer {
  HttpAnswer* answer;
  const std::atomic<bool>* stop;
};

// The full byte count is always returned, even past kMaxBody, because a smaller return would make
// libcurl abort the transfer. Only the first 200 bytes are kept, and each byte outside printable
// ASCII, newlines included, becomes a space.
std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* user) {
  HttpAnswer& answer = *static_cast<Transfer*>(user)->answer;
  const std::size_t bytes = size * count;
  for (std::size_t i = 0; i < bytes && answer.body.size() < HttpPost::kMaxBody; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    answer.body += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : ' ';
  }
  return bytes;
}

// The header name is matched case-insensitively, and the line must be longer than the name. The
// value is trimmed of spaces and the trailing CRLF. Up to 9 digits are read as seconds, which also
// keeps std::stol within range: "Retry-After: 120\r\n" gives 120. Any other value is parsed as an
// HTTP date, and a date already past gives 0.
std::size_t KeepHeader(char* data, std::size_t size, std::size_t count, void* user) {
  HttpAnswer& answer = *static_cast<Transfer*>(user)->answer;
  const std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  constexpr std::string_view kName = "retry-after:";
  if (line.size() > kName.size()) {
    bool named = true;
    for (std::size_t i = 0; i < kName.size() && named; ++i) {
      named = std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
    }
    if (named) {
      std::string value(line.substr(kName.size()));
      while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())) != 0) value.pop_back();
      while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())) != 0) value.erase(0, 1);
      if (!value.empty() && value.size() <= 9 && value.find_first_not_of("0123456789") == std::string::npos) {
        answer.retry_after = std::stol(value);
      } else if (const time_t when = Curl().curl_getdate(value.c_str(), nullptr); when != -1) {
        const long seconds = static_cast<long>(when - std::time(nullptr));
        answer.retry_after = seconds > 0 ? seconds : 0;
      }
    }
  }
  return bytes;
}

// A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which Post
// reports as "stopped".
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->stop->load() ? 1 : 0;
}

}  // namespace

// One handle is made per HttpPost and reused for each post. If libcurl cannot be loaded, m_curl
// stays null and every Post returns the reason instead.
HttpPost::HttpPost(int connect_seconds, int answer_seconds)
    : m_connect_seconds(connect_seconds), m_answer_seconds(answer_seconds) {
  if (LoadLibCurl().functions != nullptr) m_curl = Curl().curl_easy_init();
}

HttpPost::~HttpPost() {
  if (m_curl != nullptr) Curl().curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

HttpAnswer HttpPost::Post(const std::string& url, const std::string& form, const std::atomic<bool>& stop) {
  HttpAnswer answer;
  CURL* curl = static_cast<CURL*>(m_curl);
  if (curl == nullptr) {
    const LoadedLibCurl& libcurl = LoadLibCurl();
    answer.error = libcurl.functions == nullptr ? "libcurl cannot be loaded: " + libcurl.why : "libcurl could not be started";
    return answer;
  }
  // Reset clears the options of the previous post but keeps the handle's open connections and
  // caches for the next one.
  Curl().curl_easy_reset(curl);
  Transfer transfer{&answer, &stop};
  static const std::string kAgent = std::string("nevo-tlm/") + kVersion;
  Curl().curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Only http and https are allowed. Redirects are not followed because CURLOPT_FOLLOWLOCATION is
  // never set.
  Curl().curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // libcurl does not copy POSTFIELDS, so form must outlive curl_easy_perform. As a reference
  // parameter it does. The size is set explicitly.
  Curl().curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
  Curl().curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  Curl().curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent.c_str());
  // Without NOSIGNAL, libcurl may use signals for DNS timeouts, which is not allowed in a program
  // with several threads.
  Curl().curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  Curl().curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_connect_seconds));
  Curl().curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(m_answer_seconds));
  Curl().curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
  Curl().curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  Curl().curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepHeader);
  Curl().curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  Curl().curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  Curl().curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // Progress callbacks, and with them the stop check, run only when NOPROGRESS is 0.
  Curl().curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  const CURLcode code = Curl().curl_easy_perform(curl);
  // retry_after is cleared even if a header arrived before the failure. Status 0 makes Judge
  // return kAgain.
  if (code != CURLE_OK) {
    answer.status = 0;
    answer.timed_out = code == CURLE_OPERATION_TIMEDOUT;
    answer.error = code == CURLE_ABORTED_BY_CALLBACK ? "stopped" : Curl().curl_easy_strerror(code);
    answer.retry_after.reset();
    return answer;
  }
  long status = 0;
  Curl().curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  answer.status = static_cast<int>(status);
  return answer;
}

std::string ShownUrl(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t host = scheme + 3;
  const std::size_t end = url.find_first_of("/?#", host);
  const std::size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
  if (at == std::string::npos || at < host) return url;
  return url.substr(0, host) + url.substr(at + 1);
}

bool IsWebAddress(const std::string& url) {
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (url.size() > scheme.size() && url.compare(0, scheme.size(), scheme) == 0) {
      const char first = url[scheme.size()];
      return first != '/' && first != '?' && first != '#' &&
             url.find_first_of(" \t\r\n") == std::string::npos;
    }
  }
  return false;
}

}  // namespace nevo
