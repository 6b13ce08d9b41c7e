// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/archive/postgres_archive.h"

#include <libpq-fe.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "telemetry/archive/archive_schema.h"
#include "telemetry/archive/archive_target.h"
#include "telemetry/platform/shared_library.h"
#include "telemetry/text_encoding.h"
#include "telemetry/version.h"

namespace nevo {

namespace {

// libpq, loaded when an archive on a server is first opened: it brings
// some twenty libraries with it, which every other run of the programs
// would otherwise load at its start. Its functions go by their own names.
struct LibPq {
  decltype(&::PQbackendPID) PQbackendPID = nullptr;
  decltype(&::PQclear) PQclear = nullptr;
  decltype(&::PQcmdTuples) PQcmdTuples = nullptr;
  decltype(&::PQconnectdbParams) PQconnectdbParams = nullptr;
  decltype(&::PQconninfoFree) PQconninfoFree = nullptr;
  decltype(&::PQconninfoParse) PQconninfoParse = nullptr;
  decltype(&::PQconsumeInput) PQconsumeInput = nullptr;
  decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
  decltype(&::PQexec) PQexec = nullptr;
  decltype(&::PQexecParams) PQexecParams = nullptr;
  decltype(&::PQfinish) PQfinish = nullptr;
  decltype(&::PQfreemem) PQfreemem = nullptr;
  decltype(&::PQgetResult) PQgetResult = nullptr;
  decltype(&::PQgetlength) PQgetlength = nullptr;
  decltype(&::PQgetvalue) PQgetvalue = nullptr;
  decltype(&::PQnotifies) PQnotifies = nullptr;
  decltype(&::PQntuples) PQntuples = nullptr;
  decltype(&::PQputCopyData) PQputCopyData = nullptr;
  decltype(&::PQputCopyEnd) PQputCopyEnd = nullptr;
  decltype(&::PQreset) PQreset = nullptr;
  decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
  decltype(&::PQresultStatus) PQresultStatus = nullptr;
  decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor = nullptr;
  decltype(&::PQstatus) PQstatus = nullptr;
  decltype(&::PQtransactionStatus) PQtransactionStatus = nullptr;
};

struct LoadedLibPq {
  const LibPq* functions = nullptr;  // null: it cannot be loaded
  std::string why;
};

// Loaded once for the process, by the first caller.
const LoadedLibPq& LoadLibPq() {
  static const LoadedLibPq s_loaded = [] {
    LoadedLibPq loaded;
    void* const handle = platform::LoadSharedLibrary("libpq.so.5", loaded.why);
    if (handle == nullptr) return loaded;
    static LibPq lib;
    bool complete = true;
    platform::FindFunction(handle, "PQbackendPID", lib.PQbackendPID, complete);
    platform::FindFunction(handle, "PQclear", lib.PQclear, complete);
    platform::FindFunction(handle, "PQcmdTuples", lib.PQcmdTuples, complete);
    platform::FindFunction(handle, "PQconnectdbParams", lib.PQconnectdbParams, complete);
    platform::FindFunction(handle, "PQconninfoFree", lib.PQconninfoFree, complete);
    platform::FindFunction(handle, "PQconninfoParse", lib.PQconninfoParse, complete);
    platform::FindFunction(handle, "PQconsumeInput", lib.PQconsumeInput, complete);
    platform::FindFunction(handle, "PQerrorMessage", lib.PQerrorMessage, complete);
    platform::FindFunction(handle, "PQexec", lib.PQexec, complete);
    platform::FindFunction(handle, "PQexecParams", lib.PQexecParams, complete);
    platform::FindFunction(handle, "PQfinish", lib.PQfinish, complete);
    platform::FindFunction(handle, "PQfreemem", lib.PQfreemem, complete);
    platform::FindFunction(handle, "PQgetResult", lib.PQgetResult, complete);
    platform::FindFunction(handle, "PQgetlength", lib.PQgetlength, complete);
    platform::FindFunction(handle, "PQgetvalue", lib.PQgetvalue, complete);
    platform::FindFunction(handle, "PQnotifies", lib.PQnotifies, complete);
    platform::FindFunction(handle, "PQntuples", lib.PQntuples, complete);
    platform::FindFunction(handle, "PQputCopyData", lib.PQputCopyData, complete);
    platform::FindFunction(handle, "PQputCopyEnd", lib.PQputCopyEnd, complete);
    platform::FindFunction(handle, "PQreset", lib.PQreset, complete);
    platform::FindFunction(handle, "PQresultErrorField", lib.PQresultErrorField, complete);
    platform::FindFunction(handle, "PQresultStatus", lib.PQresultStatus, complete);
    platform::FindFunction(handle, "PQsetNoticeProcessor", lib.PQsetNoticeProcessor, complete);
    platform::FindFunction(handle, "PQstatus", lib.PQstatus, complete);
    platform::FindFunction(handle, "PQtransactionStatus", lib.PQtransactionStatus, complete);
    if (complete) {
      loaded.functions = &lib;
    } else {
      loaded.why = "libpq.so.5 lacks a function this program needs";
    }
    return loaded;
  }();
  return s_loaded;
}

// Only once LoadLibPq succeeded: every archive on a server is opened after
// it did.
const LibPq& Pq() { return *LoadLibPq().functions; }

// A failed step: its reason, as a message may show it.
struct StepFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// The rows one FETCH of a read brings: a read of the whole archive never
// holds more than these in memory.
constexpr int kFetchRows = 4096;

// Whether text is UTF-8 that the server takes: no NUL, no overlong form, no
// surrogate, nothing above U+10FFFF.
bool ServerTakes(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    if (lead >= 0x01 && lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t low = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, low = 0x80, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, low = 0x800, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, low = 0x10000, code = lead & 0x07u;
    } else {
      return false;  // NUL, a continuation byte, C0, C1 or F5 to FF
    }
    if (size - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0u) != 0x80u) return false;
      code = (code << 6) | (bytes[i + k] & 0x3Fu);
    }
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// text as the server can keep it. A text column holds valid UTF-8 without
// NUL, while a log is Windows-1252 text that a radio may garble: a text
// that is not such UTF-8 is read as Windows-1252, and a NUL becomes U+FFFD.
// The same bytes always give the same text, so a log added again is still
// added once.
std::string_view ServerText(std::string_view text, std::deque<std::string>& kept) {
  if (ServerTakes(text)) return text;
  std::string converted = Windows1252ToUtf8(text);
  std::string& out = kept.emplace_back();
  for (const char c : converted) {
    if (c == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  return out;
}

// The element types of arrays, as the server numbers them, and of the arrays.
constexpr unsigned kInt8 = 20;
constexpr unsigned kText = 25;
constexpr unsigned kInt8Array = 1016;
constexpr unsigned kTextArray = 1009;

// A one-dimensional array of whole numbers or texts in the binary form the
// server takes as it is: how a list of values reaches a statement.
class BinaryArray {
 public:
  explicit BinaryArray(unsigned element) : m_element(element) { m_bytes.resize(kHeader); }
  void Text(std::string_view text) {
    Big(static_cast<std::uint32_t>(text.size()));
    m_bytes.append(text);
    ++m_count;
  }
  void Whole(std::int64_t value) {
    Big(std::uint32_t{8});
    Big(static_cast<std::uint64_t>(value));
    ++m_count;
  }
  [[nodiscard]] std::size_t size() const { return m_count; }
  [[nodiscard]] PostgresArchive::Param Done() {
    // Dimensions, whether an element is NULL, the element's type, and the
    // one dimension's length and first index; an empty array has none.
    const std::uint32_t header[5] = {m_count > 0 ? 1u : 0u, 0, m_element, static_cast<std::uint32_t>(m_count), 1};
    for (std::size_t i = 0; i < 5; ++i) {
      for (std::size_t byte = 0; byte < 4; ++byte) {
        m_bytes[i * 4 + byte] = static_cast<char>(header[i] >> (24 - 8 * byte));
      }
    }
    if (m_count == 0) m_bytes.resize(12);
    return PostgresArchive::Param{std::move(m_bytes), m_element == kText ? kTextArray : kInt8Array};
  }

 private:
  static constexpr std::size_t kHeader = 20;
  template <typename Unsigned>
  void Big(Unsigned value) {
    for (int shift = 8 * (static_cast<int>(sizeof value) - 1); shift >= 0; shift -= 8) {
      m_bytes += static_cast<char>(value >> shift);
    }
  }
  unsigned m_element;
  std::string m_bytes;
  std::size_t m_count = 0;
};

// Rows for COPY ... FROM STDIN (FORMAT binary): the server takes each
// field as it comes, without parsing, and adds the rows in bulk.
class BinaryRows {
 public:
  BinaryRows() {
    m_bytes.append("PGCOPY\n\xff\r\n", 10);
    m_bytes += '\0';
    Big(std::uint32_t{0});  // flags
    Big(std::uint32_t{0});  // no header extension
  }
  void Row(int fields) { Big(static_cast<std::uint16_t>(fields)); }
  void Whole(std::int64_t value) {
    Big(std::uint32_t{8});
    Big(static_cast<std::uint64_t>(value));
  }
  void Int(std::int32_t value) {
    Big(std::uint32_t{4});
    Big(static_cast<std::uint32_t>(value));
  }
  void Number(double value) {
    // No number is NULL, as SQLite keeps it, so that both engines read alike.
    if (std::isnan(value)) return Null();
    Big(std::uint32_t{8});
    Big(std::bit_cast<std::uint64_t>(value));
  }
  void Text(std::string_view text) {
    Big(static_cast<std::uint32_t>(text.size()));
    m_bytes.append(text);
  }
  void Null() { Big(std::uint32_t{0xFFFFFFFF}); }
  // The rows with their end.
  [[nodiscard]] const std::string& Done() {
    Big(std::uint16_t{0xFFFF});
    return m_bytes;
  }

 private:
  template <typename Unsigned>
  void Big(Unsigned value) {
    for (int shift = 8 * (static_cast<int>(sizeof value) - 1); shift >= 0; shift -= 8) {
      m_bytes += static_cast<char>(value >> shift);
    }
  }
  std::string m_bytes;
};

PostgresArchive::Param Integer(std::int64_t value) { return PostgresArchive::Param{std::to_string(value)}; }

std::int64_t IntegerAt(const PGresult* result, int row, int column) {
  std::int64_t value = 0;
  const char* text = Pq().PQgetvalue(result, row, column);
  std::from_chars(text, text + Pq().PQgetlength(result, row, column), value);
  return value;
}

std::string TextAt(const PGresult* result, int row, int column) {
  return std::string(Pq().PQgetvalue(result, row, column), static_cast<std::size_t>(Pq().PQgetlength(result, row, column)));
}

// The password of uri as it is written there: after the user's name, and
// as a password= parameter. Each is cut from the messages.
std::vector<std::string> WrittenPasswords(const std::string& uri) {
  std::vector<std::string> written;
  const std::size_t start = uri.find("://");
  if (start == std::string::npos) return written;
  // user:password@ as libpq reads it (up to the first '/'), and up to the
  // parameters, for a password that holds a '/' unencoded.
  const std::size_t colon = uri.find(':', start + 3);
  for (const char* ends : {"/?", "?"}) {
    const std::size_t at = uri.find('@', start + 3);
    if (at != std::string::npos && at < uri.find_first_of(ends, start + 3) && colon < at) {
      written.push_back(uri.substr(colon + 1, at - colon - 1));
    }
  }
  // Each piece of one with a '/', which libpq may quote as a port or a name.
  for (std::size_t i = 0, n = written.size(); i < n; ++i) {
    for (std::size_t from = 0, slash = 0; slash != std::string::npos; from = slash + 1) {
      slash = written[i].find('/', from);
      if (slash != std::string::npos || from > 0) written.push_back(written[i].substr(from, slash - from));
    }
  }
  if (const std::size_t query = uri.find('?'); query != std::string::npos) {
    std::size_t field = query + 1;
    while (field < uri.size()) {
      const std::size_t next = std::min(uri.find('&', field), uri.size());
      const std::string_view pair(uri.data() + field, next - field);
      if (pair.starts_with("password=")) written.emplace_back(pair.substr(9));
      field = next + 1;
    }
  }
  // As libpq reads it, percent-encoding undone.
  char* error = nullptr;
  if (PQconninfoOption* options = Pq().PQconninfoParse(uri.c_str(), &error)) {
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
      if (std::string_view(option->keyword) == "password" && option->val != nullptr) written.emplace_back(option->val);
    }
    Pq().PQconninfoFree(options);
  }
  Pq().PQfreemem(error);
  std::erase_if(written, [](const std::string& password) { return password.empty(); });
  // The longest first, so that no piece of one is left beside its cut.
  std::sort(written.begin(), written.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return written;
}

// A batch's start: its transaction, and the writers' lock held to its end.
constexpr const char* kBegin = "BEGIN; SELECT pg_advisory_xact_lock(7954894536694657635)";
static_assert(PostgresArchive::kWriteLock == 7954894536694657635, "kBegin names the write lock");
// Where a batch's receptions wait for the one statement that adds those not
// there yet: the session's own, emptied by every commit.
constexpr const char* kIncoming =
    "CREATE TEMPORARY TABLE IF NOT EXISTS nevo_incoming (frame_id BIGINT, station_id BIGINT, heard BIGINT,"
    " origin INTEGER, source TEXT, path TEXT, log_id BIGINT, line BIGINT) ON COMMIT DELETE ROWS";
constexpr const char* kCopyIncoming = "COPY nevo_incoming FROM STDIN (FORMAT binary)";
constexpr const char* kCopyReceptions =
    "COPY receptions (frame_id, station_id, heard, origin, source, path, log_id, line) FROM STDIN (FORMAT binary)";
constexpr const char* kStationIds =
    "WITH wanted (name) AS (SELECT DISTINCT unnest($1::text[])),"
    " added AS (INSERT INTO stations (call) SELECT name FROM wanted ON CONFLICT (call) DO NOTHING RETURNING id, call)"
    " SELECT id, call FROM added UNION ALL SELECT s.id, s.call FROM stations s JOIN wanted w ON w.name = s.call";
constexpr const char* kLogIds =
    "WITH wanted (name) AS (SELECT DISTINCT unnest($1::text[])),"
    " added AS (INSERT INTO logs (name) SELECT name FROM wanted ON CONFLICT (name) DO NOTHING RETURNING id, name)"
    " SELECT id, name FROM added UNION ALL SELECT l.id, l.name FROM logs l JOIN wanted w ON w.name = l.name";
// The most spans of time in which a batch looks for the frames it may join.
constexpr std::size_t kMostSpans = 32;

// The statement that reads the frames of the batch's texts first heard in
// spans of time: ranges of the index by time, each with two parameters,
// then the texts as an array. The server picks the texts (by a hash of the
// array), so that a log whose times run back and forth over the span does
// not bring every frame of it over the connection.
const std::string& NearFramesStatement(std::size_t spans) {
  static std::vector<std::string> statements(kMostSpans + 1);
  std::string& sql = statements[spans];
  if (sql.empty()) {
    sql = "SELECT id, first_heard, text FROM frames WHERE (";
    for (std::size_t i = 0; i < spans; ++i) {
      sql += (i == 0 ? "first_heard BETWEEN $" : " OR first_heard BETWEEN $") + std::to_string(2 * i + 1) + " AND $" +
             std::to_string(2 * i + 2);
    }
    sql += ") AND text = ANY($" + std::to_string(2 * spans + 1) + "::text[])";
  }
  return sql;
}

// The spans of time in which the receptions heard at times (sorted) may find
// the frame they join: a minute around each, at most kMostSpans, the widest
// gaps between them kept out.
std::vector<std::pair<std::int64_t, std::int64_t>> NearSpans(const std::vector<std::int64_t>& times) {
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  for (const std::int64_t time : times) {
    if (spans.empty() || time - spans.back().second > 2 * kSameFrameSeconds) {
      spans.emplace_back(time, time);
    } else {
      spans.back().second = time;
    }
  }
  if (spans.size() > kMostSpans) {
    std::vector<std::pair<std::int64_t, std::size_t>> gaps;  // before span i
    for (std::size_t i = 1; i < spans.size(); ++i) gaps.emplace_back(spans[i].first - spans[i - 1].second, i);
    std::nth_element(gaps.begin(), gaps.begin() + (kMostSpans - 1), gaps.end(), std::greater<>());
    std::vector<bool> split(spans.size(), false);
    for (std::size_t k = 0; k + 1 < kMostSpans; ++k) split[gaps[k].second] = true;
    std::vector<std::pair<std::int64_t, std::int64_t>> joined;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      if (i == 0 || split[i]) {
        joined.push_back(spans[i]);
      } else {
        joined.back().second = spans[i].second;
      }
    }
    spans = std::move(joined);
  }
  for (auto& [first, last] : spans) {
    first -= kSameFrameSeconds;
    last += kSameFrameSeconds;
  }
  return spans;
}
// Ids for the batch's new frames, drawn from the table's own sequence, as
// one row: "{7,8,9}". The sequence is looked up once (OFFSET 0 keeps the
// planner from pulling the lookup into each row).
constexpr const char* kNewIds =
    "SELECT array_agg(nextval(q.sequence)) FROM (SELECT pg_get_serial_sequence('frames', 'id')::regclass AS sequence"
    " OFFSET 0) q, generate_series(1, $1::int)";
// The new frames of a batch, their ids drawn before.
std::string CopyFramesStatement() {
  std::string columns = "id, first_heard, text, analog, decoder";
  for (int c = 1; c <= kChannelCount; ++c) columns += ", c" + std::to_string(c);
  return "COPY frames (" + columns + ") FROM STDIN (FORMAT binary)";
}
constexpr const char* kEarlierFrames =
    "UPDATE frames f SET first_heard = u.heard FROM unnest($1::bigint[], $2::bigint[]) AS u(id, heard)"
    " WHERE f.id = u.id AND f.first_heard > u.heard";
constexpr const char* kAddReceptions =
    "INSERT INTO receptions (frame_id, station_id, heard, origin, source, path, log_id, line)"
    " SELECT * FROM nevo_incoming ON CONFLICT DO NOTHING";
constexpr const char* kSetReadPoint =
    "INSERT INTO read_points (station_id, log_id, read_offset) VALUES ($1, $2, $3)"
    " ON CONFLICT (station_id, log_id) DO UPDATE SET read_offset = excluded.read_offset";

// Frames whose text is one of the batch's, and the frame each reception joins.
struct Slot {
  std::int64_t id = 0;  // 0 until a new frame's id is drawn
  std::int64_t first_heard = 0;
  std::int64_t heard_before = 0;  // of a frame already there; lowered when first_heard falls below
  std::size_t made_by = kNone;    // the reception that made a new frame
};

}  // namespace

PostgresArchive::PostgresArchive(pg_conn* connection, std::string where, std::vector<std::string> secrets)
    : m_connection(connection), m_where(std::move(where)), m_secrets(std::move(secrets)) {}

PostgresArchive::~PostgresArchive() { Pq().PQfinish(m_connection); }

std::string PostgresArchive::Shown(std::string text) const {
  for (const std::string& secret : m_secrets) {
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  // libpq's messages run over lines with a tab before each further one.
  std::string line;
  bool blank = false;
  for (const char c : text) {
    if (c == '\n' || c == '\t' || c == '\r' || c == ' ') {
      blank = !line.empty();
      continue;
    }
    if (blank) line += ' ';
    blank = false;
    line += c;
  }
  return line;
}

std::string PostgresArchive::Why() const {
  return Shown(m_connection != nullptr ? Pq().PQerrorMessage(m_connection) : "out of memory");
}

Problem PostgresArchive::Failed(ProblemKind kind, const std::string& why) const {
  return Problem{kind, why, 0, m_where, 0};
}

std::unique_ptr<PostgresArchive> PostgresArchive::Open(const std::string& uri, const ChannelTable& channels,
                                                       Problem& problem) {
  if (const LoadedLibPq& libpq = LoadLibPq(); libpq.functions == nullptr) {
    problem = Problem{ProblemKind::kArchiveRefused, "the PostgreSQL client library cannot be loaded: " + libpq.why, 0,
                      ShownArchiveTarget(uri), 0};
    return nullptr;
  }
  // The URI comes after a time limit and the program's name, so that it may
  // set its own; the encoding comes after it, so that texts go as UTF-8.
  const char* const keys[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
  const char* const values[] = {"10", "nevo-telemetry-decoder", uri.c_str(), "UTF8", nullptr};
  std::unique_ptr<PostgresArchive> archive(
      new PostgresArchive(Pq().PQconnectdbParams(keys, values, 1), ShownArchiveTarget(uri), WrittenPasswords(uri)));
  const auto refused = [&](const std::string& why) {
    problem = archive->Failed(ProblemKind::kArchiveRefused, why);
    return nullptr;
  };
  if (archive->m_connection == nullptr || Pq().PQstatus(archive->m_connection) != CONNECTION_OK) {
    return refused(archive->Why());
  }
  // The server's notices (a NOTICE of a statement) are not the user's business.
  Pq().PQsetNoticeProcessor(archive->m_connection, [](void*, const char*) {}, nullptr);
  try {
    // Made in one transaction under the write lock, so that two stations
    // making it at once make it once.
    archive->RunAll(kBegin);
    const Result found = archive->Run(
        "SELECT count(*), count(*) FILTER (WHERE c.relname = 'archive' AND c.relkind IN ('r', 'p', 'v', 'f'))"
        " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
        " WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v', 'm', 'f')");
    const bool empty = IntegerAt(found.get(), 0, 0) == 0;
    bool ours = IntegerAt(found.get(), 0, 1) != 0;
    if (empty) {
      try {
        archive->RunAll(ArchiveSchema(channels, ArchiveEngine::kPostgres).c_str());
      } catch (const StepFailed& failed) {
        archive->RollBack();
        return refused(std::string("it cannot be made: ") + failed.what());
      }
      ours = true;
    }
    int made_version = -1;
    if (ours) {
      const Result version = archive->Run("SELECT version FROM archive WHERE name = $1", {Param{kArchiveName}});
      if (Pq().PQntuples(version.get()) > 0) made_version = static_cast<int>(IntegerAt(version.get(), 0, 0));
    }
    if (made_version < 0) {
      archive->RollBack();
      return refused("it is not an archive of this program");
    }
    if (made_version > kArchiveVersion) {
      archive->RollBack();
      return refused("it was made by a newer version of this program (archive version " +
                     std::to_string(made_version) + "); it is left as it is");
    }
    // An older archive is brought up to this version in the transaction
    // that looked at it; one the role may not change (a station's) is used
    // as it is.
    if (made_version < kArchiveVersion) {
      try {
        archive->RunAll(
            ("SAVEPOINT migrate;" + ArchiveMigration(made_version, ArchiveEngine::kPostgres) + "RELEASE migrate").c_str());
      } catch (const StepFailed&) {
        archive->RunAll("ROLLBACK TO SAVEPOINT migrate");
      }
    }
    archive->RunAll("COMMIT");
    archive->RunAll((std::string("LISTEN ") + kChangedChannel).c_str());
  } catch (const StepFailed& failed) {
    archive->RollBack();
    return refused(failed.what());
  }
  return archive;
}

bool PostgresArchive::Connected(std::string& why) {
  // A server that stopped has closed the connection: reading what waits
  // finds that out without a round trip. Its last words come first and the
  // end of the connection with the next read, which never blocks.
  for (int read = 0; read < 3 && Pq().PQstatus(m_connection) == CONNECTION_OK; ++read) {
    if (Pq().PQconsumeInput(m_connection) == 0) break;
  }
  if (Pq().PQstatus(m_connection) == CONNECTION_OK) {
    if (Pq().PQtransactionStatus(m_connection) != PQTRANS_IDLE) RollBack();
    return true;
  }
  Pq().PQreset(m_connection);
  if (Pq().PQstatus(m_connection) != CONNECTION_OK) {
    why = Why();
    return false;
  }
  m_missed = true;
  try {
    RunAll((std::string("LISTEN ") + kChangedChannel).c_str());
  } catch (const StepFailed& failed) {
    why = failed.what();
    return false;
  }
  return true;
}

Result PostgresArchive::Run(const char* sql, const std::vector<Param>& params, int expected) {
  std::vector<const char*> values;
  std::vector<Oid> types;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const Param& param : params) {
    values.push_back(param.value.c_str());
    types.push_back(param.array_type);
    lengths.push_back(static_cast<int>(param.value.size()));
    formats.push_back(param.array_type != 0 ? 1 : 0);
  }
  Result result(Pq().PQexecParams(m_connection, sql, static_cast<int>(values.size()), types.data(), values.data(),
                             lengths.data(), formats.data(), 0),
                Pq().PQclear);
  const ExecStatusType status = Pq().PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const char* primary = result ? Pq().PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    throw StepFailed(primary != nullptr ? Shown(primary) : Why());
  }
  if (expected > 0 && Pq().PQntuples(result.get()) != expected) throw StepFailed("the server answered with other rows");
  return result;
}

void PostgresArchive::RunAll(const char* sql) {
  // Pq().PQexec returns the last statement's result; an earlier failure ends the run there.
  const Result result(Pq().PQexec(m_connection, sql), Pq().PQclear);
  const ExecStatusType status = Pq().PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const char* primary = result ? Pq().PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    throw StepFailed(primary != nullptr ? Shown(primary) : Why());
  }
}

void PostgresArchive::Copy(const char* sql, const std::string& rows) {
  {
    const Result started(Pq().PQexec(m_connection, sql), Pq().PQclear);
    if (Pq().PQresultStatus(started.get()) != PGRES_COPY_IN) {
      const char* primary = started ? Pq().PQresultErrorField(started.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
      throw StepFailed(primary != nullptr ? Shown(primary) : Why());
    }
  }
  // In pieces the server takes on while the next comes.
  constexpr std::size_t kPiece = 1 << 20;
  bool sent = true;
  for (std::size_t at = 0; at < rows.size() && sent; at += kPiece) {
    sent = Pq().PQputCopyData(m_connection, rows.data() + at, static_cast<int>(std::min(kPiece, rows.size() - at))) == 1;
  }
  if (Pq().PQputCopyEnd(m_connection, sent ? nullptr : "the rows could not be sent") != 1) throw StepFailed(Why());
  // The COPY's result, and nothing after it.
  std::optional<std::string> why;
  while (PGresult* result = Pq().PQgetResult(m_connection)) {
    if (Pq().PQresultStatus(result) != PGRES_COMMAND_OK && !why) {
      const char* primary = Pq().PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
      why = primary != nullptr ? Shown(primary) : Why();
    }
    Pq().PQclear(result);
  }
  if (why) throw StepFailed(*why);
}

void PostgresArchive::RollBack() {
  if (Pq().PQstatus(m_connection) != CONNECTION_OK || Pq().PQtransactionStatus(m_connection) == PQTRANS_IDLE) return;
  Pq().PQclear(Pq().PQexec(m_connection, "ROLLBACK"));
}

void PostgresArchive::IdsOf(const char* sql, const std::vector<std::string_view>& names,
                            std::vector<std::int64_t>& ids) {
  BinaryArray wanted(kText);
  for (const std::string_view name : names) wanted.Text(name);
  const Result result = Run(sql, {wanted.Done()});
  std::unordered_map<std::string_view, std::int64_t> by_name;
  for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
    by_name.emplace(std::string_view(Pq().PQgetvalue(result.get(), row, 1),
                                     static_cast<std::size_t>(Pq().PQgetlength(result.get(), row, 1))),
                    IntegerAt(result.get(), row, 0));
  }
  ids.clear();
  for (const std::string_view name : names) {
    const auto it = by_name.find(name);
    if (it == by_name.end()) throw StepFailed("a name was not added");
    ids.push_back(it->second);
  }
}

std::optional<Problem> PostgresArchive::Add(std::span<const Reception> receptions, ArchiveAdded& added,
                                            const ReadPoint* point) {
  std::string why;
  if (!Connected(why)) return Failed(ProblemKind::kArchiveNotWritten, why);
  // Every text as the server keeps it, and the stations' and logs' names
  // once each, numbered in order of their first use.
  std::deque<std::string> kept;
  const std::size_t count = receptions.size();
  std::vector<std::string_view> texts(count);
  std::vector<std::string_view> station_names;
  std::vector<std::string_view> log_names;
  std::unordered_map<std::string_view, std::size_t> station_index;
  std::unordered_map<std::string_view, std::size_t> log_index;
  std::vector<std::size_t> station_of(count);
  std::vector<std::size_t> log_of(count, kNone);
  const auto number = [&](std::string_view name, std::vector<std::string_view>& names,
                          std::unordered_map<std::string_view, std::size_t>& index) {
    const auto [it, added_now] = index.emplace(name, names.size());
    if (added_now) names.push_back(name);
    return it->second;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const Reception& reception = receptions[i];
    texts[i] = ServerText(reception.text, kept);
    station_of[i] = number(ServerText(reception.station, kept), station_names, station_index);
    if (!reception.log.empty()) log_of[i] = number(ServerText(reception.log, kept), log_names, log_index);
  }
  std::size_t point_station = kNone;
  std::size_t point_log = kNone;
  if (point != nullptr) {
    point_station = number(ServerText(point->station, kept), station_names, station_index);
    point_log = number(ServerText(point->log, kept), log_names, log_index);
  }

  ArchiveAdded batch;
  try {
    // One batch at a time in the whole database: "find the frame of this
    // text within a minute, else add it" must not run in two at once.
    RunAll(kBegin);
    std::vector<std::int64_t> station_ids;
    std::vector<std::int64_t> log_ids;
    if (!station_names.empty()) IdsOf(kStationIds, station_names, station_ids);
    if (!log_names.empty()) IdsOf(kLogIds, log_names, log_ids);

    // Each reception joins the nearest frame of its text within
    // kSameFrameSeconds, one after the other, as the batch's order has it;
    // a reception that finds none makes a frame that later ones may join.
    std::vector<Slot> slots;
    std::unordered_map<std::string_view, std::vector<std::size_t>> slots_of;
    Result near(nullptr, Pq().PQclear);
    if (count > 0) {
      std::vector<std::int64_t> times;
      times.reserve(count);
      for (const Reception& reception : receptions) times.push_back(reception.heard);
      std::sort(times.begin(), times.end());
      const auto spans = NearSpans(times);
      std::vector<Param> bounds;
      for (const auto& [first, last] : spans) {
        bounds.push_back(Integer(first));
        bounds.push_back(Integer(last));
      }
      BinaryArray batch_texts(kText);
      for (const std::string_view text : texts) {
        if (slots_of.try_emplace(text).second) batch_texts.Text(text);
      }
      bounds.push_back(batch_texts.Done());
      near = Run(NearFramesStatement(spans.size()).c_str(), bounds);
      for (int row = 0; row < Pq().PQntuples(near.get()); ++row) {
        const auto it = slots_of.find(std::string_view(Pq().PQgetvalue(near.get(), row, 2),
                                                       static_cast<std::size_t>(Pq().PQgetlength(near.get(), row, 2))));
        if (it == slots_of.end()) continue;  // of a text not in the batch
        const std::int64_t first_heard = IntegerAt(near.get(), row, 1);
        it->second.push_back(slots.size());
        slots.push_back(Slot{IntegerAt(near.get(), row, 0), first_heard, first_heard, kNone});
      }
    }
    std::vector<std::size_t> slot_of(count);
    std::vector<std::size_t> made;  // the slots of new frames, in the order they were made
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t heard = receptions[i].heard;
      std::vector<std::size_t>& candidates = slots_of[texts[i]];
      std::size_t best = kNone;
      for (const std::size_t s : candidates) {
        const std::int64_t distance = std::abs(slots[s].first_heard - heard);
        if (distance > kSameFrameSeconds) continue;
        if (best == kNone) {
          best = s;
          continue;
        }
        const std::int64_t best_distance = std::abs(slots[best].first_heard - heard);
        if (distance < best_distance || (distance == best_distance && slots[s].first_heard < slots[best].first_heard)) {
          best = s;
        }
      }
      if (best == kNone) {
        best = slots.size();
        slots.push_back(Slot{0, heard, heard, i});
        candidates.push_back(best);
        made.push_back(best);
      } else if (heard < slots[best].first_heard) {
        slots[best].first_heard = heard;
      }
      slot_of[i] = best;
    }

    if (!made.empty()) {
      const Result ids = Run(kNewIds, {Integer(static_cast<std::int64_t>(made.size()))}, 1);
      std::vector<std::int64_t> drawn;
      const std::string_view list(Pq().PQgetvalue(ids.get(), 0, 0), static_cast<std::size_t>(Pq().PQgetlength(ids.get(), 0, 0)));
      for (std::size_t at = 1; at < list.size(); ++at) {
        std::int64_t id = 0;
        at = static_cast<std::size_t>(std::from_chars(list.data() + at, list.data() + list.size(), id).ptr - list.data());
        drawn.push_back(id);
      }
      if (drawn.size() != made.size()) throw StepFailed("the server drew other ids than asked");
      std::sort(drawn.begin(), drawn.end());
      BinaryRows rows;
      for (std::size_t k = 0; k < made.size(); ++k) {
        Slot& slot = slots[made[k]];
        slot.id = drawn[k];
        const Reception& maker = receptions[slot.made_by];
        rows.Row(5 + kChannelCount);
        rows.Whole(slot.id);
        rows.Whole(slot.first_heard);
        rows.Text(texts[slot.made_by]);
        rows.Int(maker.analog ? 1 : 0);
        rows.Text(kVersion);
        for (const double value : maker.values) rows.Number(value);
      }
      static const std::string kCopyFrames = CopyFramesStatement();
      Copy(kCopyFrames.c_str(), rows.Done());
      batch.frames = made.size();
    }
    BinaryArray earlier_id(kInt8);
    BinaryArray earlier_heard(kInt8);
    for (const Slot& slot : slots) {
      if (slot.made_by != kNone || slot.first_heard >= slot.heard_before) continue;
      earlier_id.Whole(slot.id);
      earlier_heard.Whole(slot.first_heard);
    }
    if (earlier_id.size() > 0) Run(kEarlierFrames, {earlier_id.Done(), earlier_heard.Done()});

    if (count > 0) {
      const auto row = [&](BinaryRows& rows, std::size_t i) {
        const Reception& reception = receptions[i];
        rows.Row(8);
        rows.Whole(slots[slot_of[i]].id);
        rows.Whole(station_ids[station_of[i]]);
        rows.Whole(reception.heard);
        rows.Int(static_cast<std::int32_t>(reception.origin));
        rows.Text(ServerText(reception.source, kept));
        rows.Text(ServerText(reception.path, kept));
        if (log_of[i] == kNone) {
          rows.Null();
          rows.Null();
        } else {
          rows.Whole(log_ids[log_of[i]]);
          rows.Whole(static_cast<std::int64_t>(reception.line));
        }
      };
      // The receptions of frames made by this batch cannot be there yet
      // (their ids are new, and writers take turns): they go straight in,
      // each once. Only those of frames already there wait for the
      // statement that adds the ones not there, which costs the server a
      // look and a speculative insertion for each.
      std::vector<std::size_t> fresh;
      std::vector<std::size_t> joining;
      for (std::size_t i = 0; i < count; ++i) (slots[slot_of[i]].made_by != kNone ? fresh : joining).push_back(i);
      const auto key = [&](std::size_t i) { return std::tuple(slot_of[i], station_of[i], receptions[i].heard); };
      std::sort(fresh.begin(), fresh.end(), [&](std::size_t x, std::size_t y) { return key(x) < key(y); });
      fresh.erase(std::unique(fresh.begin(), fresh.end(), [&](std::size_t x, std::size_t y) { return key(x) == key(y); }),
                  fresh.end());
      if (!fresh.empty()) {
        BinaryRows rows;
        for (const std::size_t i : fresh) row(rows, i);
        Copy(kCopyReceptions, rows.Done());
        batch.receptions += fresh.size();
      }
      if (!joining.empty()) {
        RunAll(kIncoming);
        BinaryRows rows;
        for (const std::size_t i : joining) row(rows, i);
        Copy(kCopyIncoming, rows.Done());
        const Result inserted = Run(kAddReceptions);
        batch.receptions += std::strtoull(Pq().PQcmdTuples(inserted.get()), nullptr, 10);
      }
    }
    if (point != nullptr) {
      Run(kSetReadPoint, {Integer(station_ids[point_station]), Integer(log_ids[point_log]),
                          Param{std::to_string(point->offset)}});
    }
    // Readers of other connections learn of it when it is committed.
    RunAll(batch.receptions > 0 ? (std::string("NOTIFY ") + kChangedChannel + "; COMMIT").c_str() : "COMMIT");
  } catch (const StepFailed& failed) {
    RollBack();
    return Failed(ProblemKind::kArchiveNotWritten, failed.what());
  }
  added.receptions += batch.receptions;
  added.frames += batch.frames;
  return std::nullopt;
}

std::optional<Problem> PostgresArchive::ReadRows(const char* sql, const std::vector<Param>& params,
                                                 const std::function<void(pg_result*, int)>& row) {
  std::string why;
  if (!Connected(why)) return Failed(ProblemKind::kArchiveNotRead, why);
  try {
    const Result result = Run(sql, params);
    for (int r = 0; r < Pq().PQntuples(result.get()); ++r) row(result.get(), r);
  } catch (const StepFailed& failed) {
    return Failed(ProblemKind::kArchiveNotRead, failed.what());
  }
  return std::nullopt;
}

std::uint64_t PostgresArchive::Count(const char* sql) {
  std::uint64_t count = 0;
  if (ReadRows(sql, {}, [&](PGresult* result, int row) { count = static_cast<std::uint64_t>(IntegerAt(result, row, 0)); })) {
    return 0;
  }
  return count;
}

std::uint64_t PostgresArchive::Frames() { return Count("SELECT count(*) FROM frames"); }
std::uint64_t PostgresArchive::Receptions() { return Count("SELECT count(*) FROM receptions"); }

std::optional<Problem> PostgresArchive::ReadPoints(const std::string& station, std::vector<ReadPoint>& points) {
  points.clear();
  std::deque<std::string> kept;
  // Names in order of their bytes, as SQLite orders them.
  return ReadRows(
      "SELECT l.name, p.read_offset FROM read_points p JOIN stations s ON s.id = p.station_id"
      " JOIN logs l ON l.id = p.log_id WHERE s.call = $1 ORDER BY l.name COLLATE \"C\"",
      {Param{std::string(ServerText(station, kept))}}, [&](PGresult* result, int row) {
        points.push_back(ReadPoint{station, TextAt(result, row, 0), static_cast<std::uint64_t>(IntegerAt(result, row, 1))});
      });
}

std::optional<Problem> PostgresArchive::Read(const ArchiveRange& range,
                                             const std::function<bool(const ArchivedFrame&)>& each) {
  std::string why;
  if (!Connected(why)) return Failed(ProblemKind::kArchiveNotRead, why);
  // The statement's text is made of fixed pieces only; every value is a parameter.
  // The counts in one look at the frame's receptions: twice their number,
  // plus one when more than one station or way heard it.
  std::string sql = range.counts
                        ? "DECLARE nevo_read NO SCROLL CURSOR FOR SELECT f.id, f.first_heard, f.text, f.analog,"
                          " (SELECT count(*) * 2 + (min(r.station_id * 4 + r.origin) <"
                          " max(r.station_id * 4 + r.origin))::int FROM receptions r WHERE r.frame_id = f.id)"
                          " FROM frames f WHERE f.id > $1"
                        : "DECLARE nevo_read NO SCROLL CURSOR FOR SELECT f.id, f.first_heard, f.text, f.analog"
                          " FROM frames f WHERE f.id > $1";
  std::vector<Param> params = {Integer(range.after_id)};
  const auto next = [&](Param value) {
    params.push_back(std::move(value));
    return "$" + std::to_string(params.size());
  };
  if (range.from) sql += " AND f.first_heard >= " + next(Integer(*range.from)) + "::bigint";
  if (range.to) sql += " AND f.first_heard <= " + next(Integer(*range.to)) + "::bigint";
  std::deque<std::string> kept;
  const auto any_of = [&](const std::vector<std::string>& calls, const char* filter) {
    if (calls.empty()) return;
    BinaryArray wanted(kText);
    for (const std::string& call : calls) wanted.Text(ServerText(call, kept));
    sql += filter + next(wanted.Done()) + "::text[]))";
  };
  any_of(range.sources, " AND EXISTS (SELECT 1 FROM receptions r WHERE r.frame_id = f.id AND r.source = ANY(");
  any_of(range.stations,
         " AND EXISTS (SELECT 1 FROM receptions r JOIN stations s ON s.id = r.station_id"
         " WHERE r.frame_id = f.id AND s.call = ANY(");
  sql += " ORDER BY f.first_heard, f.id";
  try {
    // A cursor in one transaction: one view of the archive, a few rows at a time.
    RunAll("BEGIN READ ONLY");
    Run(sql.c_str(), params);
    const std::string fetch = "FETCH " + std::to_string(kFetchRows) + " FROM nevo_read";
    ArchivedFrame frame;
    for (bool more = true; more;) {
      const Result rows = Run(fetch.c_str());
      const int found = Pq().PQntuples(rows.get());
      more = found == kFetchRows;
      for (int row = 0; row < found; ++row) {
        frame.id = IntegerAt(rows.get(), row, 0);
        frame.first_heard = IntegerAt(rows.get(), row, 1);
        frame.text = TextAt(rows.get(), row, 2);
        frame.analog = IntegerAt(rows.get(), row, 3) != 0;
        if (range.counts) {
          const std::int64_t counts = IntegerAt(rows.get(), row, 4);
          frame.receptions = static_cast<std::uint32_t>(counts / 2);
          frame.stations = frame.receptions == 0 ? 0 : 1 + static_cast<std::uint32_t>(counts % 2);
        }
        if (!each(frame)) {
          more = false;
          break;
        }
      }
    }
    RunAll("COMMIT");
  } catch (const StepFailed& failed) {
    RollBack();
    return Failed(ProblemKind::kArchiveNotRead, failed.what());
  }
  return std::nullopt;
}

std::optional<Problem> PostgresArchive::ReceptionsOf(std::int64_t id, std::vector<Reception>& receptions) {
  receptions.clear();
  return ReadRows(
      "SELECT s.call, r.heard, r.origin, r.source, r.path, l.name, r.line FROM receptions r"
      " JOIN stations s ON s.id = r.station_id LEFT JOIN logs l ON l.id = r.log_id"
      " WHERE r.frame_id = $1 ORDER BY r.heard, s.call COLLATE \"C\"",
      {Integer(id)}, [&](PGresult* result, int row) {
        Reception& reception = receptions.emplace_back();
        reception.station = TextAt(result, row, 0);
        reception.heard = IntegerAt(result, row, 1);
        reception.origin = static_cast<ReceptionOrigin>(IntegerAt(result, row, 2));
        reception.source = TextAt(result, row, 3);
        reception.path = TextAt(result, row, 4);
        reception.log = TextAt(result, row, 5);
        reception.line = static_cast<std::uint64_t>(IntegerAt(result, row, 6));
      });
}

std::optional<Problem> PostgresArchive::Stations(std::vector<std::string>& calls) {
  calls.clear();
  return ReadRows("SELECT call FROM stations ORDER BY call COLLATE \"C\"", {},
                  [&](PGresult* result, int row) { calls.push_back(TextAt(result, row, 0)); });
}

bool PostgresArchive::Changed() {
  bool changed = std::exchange(m_missed, false);
  // A lost connection may have missed notices: a reader should look, and
  // its read connects again.
  if (Pq().PQstatus(m_connection) != CONNECTION_OK || Pq().PQconsumeInput(m_connection) == 0 ||
      Pq().PQstatus(m_connection) != CONNECTION_OK) {
    return true;
  }
  const int own = Pq().PQbackendPID(m_connection);
  while (PGnotify* notice = Pq().PQnotifies(m_connection)) {
    if (notice->be_pid != own) changed = true;
    Pq().PQfreemem(notice);
  }
  return changed;
}

}  // namespace nevo
