// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/forward/forwarder.h"

#include <algorithm>
#include <chrono>

namespace nevo {

namespace {

// The longest Retry-After honoured: a server asking for more is asked again then.
constexpr long kMostRetryAfter = 24 * 3600;
// How often the sender looks at the clock when nothing wakes it.
constexpr std::int64_t kLookMs = 1000;

// Status 0 means no HTTP answer came, so the transport error stands alone. Otherwise status 503
// with body "busy" gives "HTTP 503: busy". This text is what Settle stores as the row's answer and
// what the notes quote.
std::string AnswerText(const HttpAnswer& answer) {
  if (answer.status == 0) return answer.error;
  std::string text = "HTTP " + std::to_string(answer.status);
  if (!answer.body.empty()) text += ": " + answer.body;
  return text;
}

}  // namespace

// Only 2xx is taken and only 400, 404 and 413 are refused. Everything else is kAgain, including
// status 0 (no answer), 408, 429 and 5xx, so the row stays waiting and holds back that server's
// later frames.
ForwardVerdict Judge(const HttpAnswer& answer) {
  if (answer.status >= 200 && answer.status < 300) return ForwardVerdict::kTaken;
  if (answer.status == 400 || answer.status == 404 || answer.status == 413) return ForwardVerdict::kRefused;
  return ForwardVerdict::kAgain;
}

// The first connection makes the table and becomes m_queue, which only Queue and the counts use.
// Each target then gets its own connection from Connect, so no sqlite handle is shared between
// threads. If any connection fails, null is returned with problem filled and the partly built
// forwarder is destroyed; no thread has been started yet.
std::unique_ptr<Forwarder> Forwarder::Open(const std::string& outbox_path, const ChannelTable& channels,
                                           ForwardSettings settings, Clock clock, Problem& problem) {
  std::unique_ptr<Outbox> queue = Outbox::Open(outbox_path, channels, problem);
  if (!queue) return nullptr;
  std::unique_ptr<Forwarder> forwarder(new Forwarder(std::move(queue), std::move(settings), std::move(clock)));
  for (const std::string& url : forwarder->m_settings.targets) {
    auto target = std::make_unique<Target>();
    target->url = url;
    target->shown = ShownUrl(url);
    target->outbox = forwarder->m_queue->Connect(problem);
    if (!target->outbox) return nullptr;
    target->post = std::make_unique<HttpPost>(forwarder->m_settings.connect_seconds, forwarder->m_settings.answer_seconds);
    // Backoff starts here and goes back to the first pause after each frame that is sent or
    // refused.
    target->pause = forwarder->m_settings.first_pause_ms;
    forwarder->m_targets.push_back(std::move(target));
  }
  return forwarder;
}

Forwarder::Forwarder(std::unique_ptr<Outbox> queue, ForwardSettings settings, Clock clock)
    : m_queue(std::move(queue)), m_settings(std::move(settings)), m_clock(std::move(clock)) {
  // Only rows of the configured targets are counted, so rows left by servers no longer listed do
  // not inflate Waiting.
  m_waiting = m_queue->Count(OutboxState::kWaiting, m_settings.targets);
}

Forwarder::~Forwarder() { Stop(); }

// The form is built once and one row per target is written in a single transaction, with the frame
// stored as upper-case hex. Queuing the same frame with the same heard time again adds no rows.
std::optional<Problem> Forwarder::Queue(std::int64_t heard, std::string_view frame) {
  const std::string form = SidsForm(m_settings.station, heard, frame);
  if (std::optional<Problem> problem = m_queue->Add(m_settings.targets, heard, m_clock(), UpperHex(frame), form)) {
    return problem;
  }
  {
    // m_generation is raised under the mutex before notify_all. A sender that read the old value
    // and is about to wait then sees the change in its predicate and does not miss the wakeup.
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_generation;
  }
  m_waiting = m_queue->Count(OutboxState::kWaiting, m_settings.targets);
  m_wake.notify_all();
  return std::nullopt;
}

// m_stop is cleared first, or the new threads would leave their loop at once. Only index 0 expires
// rows, so expiry runs once per forwarder. Capturing &target holds because each Target lives
// behind a unique_ptr and m_targets does not change after Open.
void Forwarder::Start() {
  m_stop = false;
  for (std::size_t i = 0; i < m_targets.size(); ++i) {
    Target& target = *m_targets[i];
    if (!target.thread.joinable()) target.thread = std::thread([this, &target, i] { Run(target, i == 0); });
  }
}

// m_stop is set under the mutex so that a sender between its predicate check and its sleep cannot
// miss it. The same atomic ends a post under way through HttpPost's progress callback.
void Forwarder::Stop() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  for (const std::unique_ptr<Target>& target : m_targets) {
    if (target->thread.joinable()) target->thread.join();
  }
  m_waiting = m_queue->Count(OutboxState::kWaiting, m_settings.targets);
}

std::vector<Forwarder::Note> Forwarder::TakeNotes() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<Note> notes;
  notes.swap(m_notes);
  return notes;
}

std::string Forwarder::CountsText() const {
  std::string text = "forwarded " + std::to_string(m_forwarded) + ", queued " + std::to_string(m_waiting);
  if (m_refused != 0) text += ", " + std::to_string(m_refused) + " refused";
  if (m_expired != 0) text += ", " + std::to_string(m_expired) + " expired";
  return text;
}

void Forwarder::Tell(bool warning, std::string text) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_notes.push_back(Note{warning, std::move(text)});
}

// seen is read before SendOne, so a frame queued during a send or the clock check changes
// m_generation and cuts the wait short. Every 60 s the first thread marks rows queued more than
// kKeepMs ago as expired and deletes rows past kForgetMs.
void Forwarder::Run(Target& target, bool expires) {
  std::int64_t next_expiry = 0;
  std::uint64_t seen = 0;
  while (!m_stop) {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      seen = m_generation;
    }
    const std::int64_t now = m_clock();
    if (expires && now >= next_expiry) {
      std::uint64_t expired = 0;
      if (!target.outbox->Expire(now - kKeepMs, now - kForgetMs, expired) && expired != 0) {
        m_expired += expired;
        m_waiting = target.outbox->Count(OutboxState::kWaiting, m_settings.targets);
        Tell(true, std::to_string(expired) + (expired == 1 ? " frame" : " frames") +
                       " waited more than 7 days to be sent on and expired; the outbox keeps them.");
      }
      next_expiry = now + 60'000;
    }
    // The rows waiting change only when one was settled or expired (or
    // queued, which counts them itself).
    if (SendOne(target)) {
      m_waiting = target.outbox->Count(OutboxState::kWaiting, m_settings.targets);
      continue;
    }
    const std::int64_t later = m_clock();
    // This waits until due, but never more than kLookMs. If due is 400 ms away the wait is 400 ms;
    // if due has passed or is 5 s away, it is 1000 ms.
    const std::int64_t wait = target.due > later ? std::min(kLookMs, target.due - later) : kLookMs;
    std::unique_lock<std::mutex> lock(m_mutex);
    // A new frame wakes the thread only once the target is due, so a server in its backoff pause
    // is not retried early.
    m_wake.wait_for(lock, std::chrono::milliseconds(wait),
                    [&] { return m_stop || (m_generation != seen && m_clock() >= target.due); });
  }
}

// Returns false when the target is not due, when nothing waits, after a read or write fault, after
// a stop, or when the server asks for later. Each of these makes Run sleep.
bool Forwarder::SendOne(Target& target) {
  const std::int64_t now = m_clock();
  if (now < target.due) return false;
  std::optional<OutboxRow> row;
  if (const std::optional<Problem> problem = target.outbox->Oldest(target.url, row)) {
    // The failing count and the warning change only when a target starts failing, so a lasting
    // fault warns once.
    if (target.failing.empty()) {
      ++m_failing;
      Tell(true, "the outbox cannot be read (" + problem->text + "); it is tried again.");
    }
    target.failing = problem->text;
    target.due = now + kLookMs;
    return false;
  }
  if (!row) return false;
  const HttpAnswer answer = target.post->Post(target.url, row->form, m_stop);
  // The row is left unsettled and its tries uncounted, so it is posted again at the next Start.
  if (m_stop && answer.status == 0) return false;  // cut short: the frame waits for the next start
  const std::string said = AnswerText(answer);
  const ForwardVerdict verdict = Judge(answer);
  const OutboxState state = verdict == ForwardVerdict::kTaken     ? OutboxState::kSent
                            : verdict == ForwardVerdict::kRefused ? OutboxState::kRefused
                                                                  : OutboxState::kWaiting;
  // kAgain is written back too, as waiting with tries+1 and the answer, so the row records its
  // last failure.
  if (const std::optional<Problem> problem = target.outbox->Settle(row->id, state, row->tries + 1, said)) {
    // Not marked sent: the frame is sent once more later, rather than lost.
    Tell(true, "the outbox cannot be written (" + problem->text + "); it is tried again.");
    target.due = m_clock() + kLookMs;
    return false;
  }
  if (verdict == ForwardVerdict::kAgain) {
    // The current pause is used and the next one is doubled, up to last_pause_ms. A 30000 ms pause
    // waits 22500 to 37500 ms, and the next pause is 60000. A Retry-After of 120 replaces all of
    // that with 120000 ms, but the doubling still takes effect.
    std::int64_t pause = target.pause;
    target.pause = std::min(target.pause * 2, m_settings.last_pause_ms);
    pause += std::uniform_int_distribution<std::int64_t>(-pause / 4, pause / 4)(target.jitter);
    if (answer.retry_after) pause = std::min(*answer.retry_after, kMostRetryAfter) * 1000;
    target.due = m_clock() + pause;
    if (target.failing.empty()) {
      ++m_failing;
      Tell(true, target.shown + " does not take frames now (" + said + "); they wait in the outbox and are sent in order once it does.");
    }
    target.failing = said;
    return false;
  }
  if (!target.failing.empty()) {
    --m_failing;
    Tell(false, target.shown + " takes frames again.");
    target.failing.clear();
  }
  // A refusal also counts as an answer, so the backoff goes back to the first pause.
  target.pause = m_settings.first_pause_ms;
  if (verdict == ForwardVerdict::kTaken) {
    ++m_forwarded;
  } else {
    ++m_refused;
    Tell(true, target.shown + " refused the frame heard at " + SidsTimestamp(row->heard) + " (" + said +
                   "); it is not sent again and stays in the outbox to look at.");
  }
  return true;
}

}  // namespace nevo
