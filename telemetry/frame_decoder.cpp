// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/frame_decoder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <type_traits>

#include "telemetry/frame_store_part.h"
#include "telemetry/packet_header.h"

#if defined(__SSE2__) && !defined(NEVO_NO_SIMD)
#include <emmintrin.h>
#endif

namespace nevo {

namespace {

// What each byte means to HexValue: a digit's value, a byte to skip, or the end.
constexpr signed char kSkip = -1;
constexpr signed char kStop = -2;
constexpr std::array<signed char, 256> MakeHexTable() {
  std::array<signed char, 256> table{};
  for (auto& entry : table) entry = kStop;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<signed char>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<signed char>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<signed char>(c - 'a' + 10);
  table[' '] = table['\t'] = table['\n'] = kSkip;
  return table;
}
constexpr std::array<signed char, 256> kHexTable = MakeHexTable();

constexpr std::string_view kNote56 = " [Sensor 1 ok = 56 byte]";
constexpr std::string_view kNote55 = " [Sensor 1 failed = 55 byte]";
constexpr std::string_view kNote54 = " [Sensor 1 failed = 54 byte]";

signed char Digit(char c) { return kHexTable[static_cast<unsigned char>(c)]; }

// Four characters that are all hexadecimal digits, as HexValue reads them;
// false (and no value) when one is not.
inline __attribute__((always_inline)) bool FourDigits(const char* p, std::uint32_t& value) {
  const signed char a = Digit(p[0]), b = Digit(p[1]), c = Digit(p[2]), d = Digit(p[3]);
  if ((a | b | c | d) < 0) return false;
  value = static_cast<std::uint32_t>(a << 12 | b << 8 | c << 4 | d);
  return true;
}

// Characters pos to pos + count - 1 (counted from 1), shorter or empty where
// the line ends early.
std::string_view Field(std::string_view line, std::size_t pos, std::size_t count) {
  if (pos > line.size()) return {};
  return line.substr(pos - 1, count);
}

// A four-character field at pos as a signed 16-bit reading; shaped stays
// true only while every field is four hexadecimal digits.
inline __attribute__((always_inline)) std::int16_t Reading(std::string_view line, std::size_t pos, bool& shaped) {
  std::uint32_t value;
  if (pos + 3 <= line.size() && FourDigits(line.data() + pos - 1, value)) return static_cast<std::int16_t>(value);
  shaped = false;
  return static_cast<std::int16_t>(HexValue(Field(line, pos, 4)));
}

// An eight-character field at pos as HexValue reads it.
std::int32_t LongReading(std::string_view line, std::size_t pos, bool& shaped) {
  std::uint32_t high, low;
  if (pos + 7 <= line.size() && FourDigits(line.data() + pos - 1, high) && FourDigits(line.data() + pos + 3, low)) {
    return static_cast<std::int32_t>(high << 16 | low);
  }
  shaped = false;
  return static_cast<std::int32_t>(HexValue(Field(line, pos, 8)));
}

// Sixteen hexadecimal digits as four 16-bit words of four digits each,
// the first digit highest; false when one of them is no hexadecimal digit.
#if defined(__SSE2__) && !defined(NEVO_NO_SIMD)
// Sixteen characters as their values after '0' and after 'a' (in lower
// case), and which of them are decimal digits and which the letters a-f.
struct SixteenMarks {
  __m128i digit, letter, is_digit, is_letter;
};
inline __attribute__((always_inline)) SixteenMarks MarkSixteen(const char* p) {
  const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  SixteenMarks marks;
  marks.digit = _mm_sub_epi8(text, _mm_set1_epi8('0'));
  marks.letter = _mm_sub_epi8(_mm_or_si128(text, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  // Unsigned "at most": min(x, limit) == x.
  marks.is_digit = _mm_cmpeq_epi8(_mm_min_epu8(marks.digit, _mm_set1_epi8(9)), marks.digit);
  marks.is_letter = _mm_cmpeq_epi8(_mm_min_epu8(marks.letter, _mm_set1_epi8(5)), marks.letter);
  return marks;
}

// Whether sixteen characters are all hexadecimal digits.
inline bool SixteenAreDigits(const char* p) {
  const SixteenMarks marks = MarkSixteen(p);
  return _mm_movemask_epi8(_mm_or_si128(marks.is_digit, marks.is_letter)) == 0xFFFF;
}

inline bool SixteenDigits(const char* p, std::uint16_t* words) {
  const auto [digit, letter, is_digit, is_letter] = MarkSixteen(p);
  if (_mm_movemask_epi8(_mm_or_si128(is_digit, is_letter)) != 0xFFFF) return false;
  const __m128i nibbles = _mm_or_si128(_mm_and_si128(is_digit, digit),
                                       _mm_andnot_si128(is_digit, _mm_add_epi8(letter, _mm_set1_epi8(10))));
  // Pairs of digits into bytes (each 16-bit lane holds the first digit low)...
  const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4),
                                     _mm_srli_epi16(nibbles, 8));
  const __m128i bytes = _mm_packus_epi16(pairs, pairs);
  // ...and pairs of bytes into words, the first byte high.
  const __m128i words_in_order = _mm_or_si128(_mm_slli_epi16(bytes, 8), _mm_srli_epi16(bytes, 8));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(words), words_in_order);
  return true;
}
#else
inline bool SixteenAreDigits(const char* p) {
  for (int i = 0; i < 16; ++i) {
    if (Digit(p[i]) < 0) return false;
  }
  return true;
}

inline bool SixteenDigits(const char* p, std::uint16_t* words) {
  for (int i = 0; i < 4; ++i) {
    std::uint32_t value;
    if (!FourDigits(p + 4 * i, value)) return false;
    words[i] = static_cast<std::uint16_t>(value);
  }
  return true;
}
#endif

// A whole sensor frame of 56 hexadecimal digits, sixteen at a time; false
// when one character is no digit. Almost every line is such a frame.
bool FullSensorFrame(const char* p, SensorReadings& readings) {
  std::uint16_t words[14];
  // The last sixteen overlap the third: words 10 and 11 come twice, alike.
  if (!SixteenDigits(p, words) || !SixteenDigits(p + 16, words + 4) || !SixteenDigits(p + 32, words + 8) ||
      !SixteenDigits(p + 40, words + 10)) {
    return false;
  }
  readings.time_stamp = static_cast<std::int32_t>(std::uint32_t{words[0]} << 16 | words[1]);
  // Fields alternate from the 9th character: sun sensor 1, temperature 1, ...
  for (std::size_t i = 0; i < 6; ++i) {
    readings.raw[i] = static_cast<std::int16_t>(words[2 + 2 * i]);
    readings.raw[6 + i] = static_cast<std::int16_t>(words[3 + 2 * i]);
  }
  return true;
}

std::string_view TrimSpaces(std::string_view text) {
  if (text.empty() || (text.front() != ' ' && text.back() != ' ')) return text;
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Whether "Analog" starts at i - 1, where line[i] is an 'n' and i - 1 is
// not before start.
bool AnalogAt(std::string_view line, std::size_t i, std::size_t start) {
  return i >= start + 1 && line[i - 1] == 'A' && i + 5 <= line.size() && std::memcmp(line.data() + i + 1, "alog", 4) == 0;
}

// Whether a '>' is among the kArrowReach characters after a line's first
// colon: only then can a packet header behind a time part make the prefix
// longer. Frames have no '>', so the common line is done with here.
inline bool ArrowNear(std::string_view line, std::size_t colon) {
  const std::size_t from = colon + 1;
#if defined(__SSE2__) && !defined(NEVO_NO_SIMD)
  static_assert(kArrowReach >= 16 && kArrowReach <= 32, "two loads of sixteen cover the reach");
  if (from + kArrowReach <= line.size()) {
    const char* p = line.data() + from;
    const __m128i arrow = _mm_set1_epi8('>');
    const __m128i head = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), arrow);
    const __m128i tail =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kArrowReach - 16)), arrow);
    return _mm_movemask_epi8(_mm_or_si128(head, tail)) != 0;
  }
#endif
  return std::memchr(line.data() + from, '>', std::min(kArrowReach, line.size() - from)) != nullptr;
}

struct LineMarks {
  std::size_t rest = 0;  // where the line starts after its prefix
  bool analog = false;
};

// The first colon and "Analog" after it, found in one pass over the line:
// only colons and the letter n (which no hexadecimal digit is) are looked
// at, sixteen characters at a time.
LineMarks ScanLine(std::string_view line, bool prefix_mode) {
  LineMarks marks;
  bool colon_found = !prefix_mode;
  const auto visit = [&](std::size_t i) {
    if (line[i] == ':') {
      if (!colon_found) {
        colon_found = true;
        marks.rest = i + 1;
        marks.analog = false;  // an "Analog" in the prefix does not count
      }
    } else if (!marks.analog && AnalogAt(line, i, marks.rest)) {
      marks.analog = true;
    }
    return colon_found && marks.analog;
  };
  std::size_t i = 0;
#if defined(__SSE2__) && !defined(NEVO_NO_SIMD)
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i letter_n = _mm_set1_epi8('n');
  for (; i + 16 <= line.size(); i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(chunk, letter_n), prefix_mode ? _mm_cmpeq_epi8(chunk, colon) : _mm_setzero_si128())));
    while (mask != 0) {
      if (visit(i + static_cast<std::size_t>(__builtin_ctz(mask)))) return marks;
      mask &= mask - 1;
    }
  }
  // The rest as the last sixteen characters, leaving out those seen already.
  if (i < line.size() && line.size() >= 16) {
    const std::size_t last = line.size() - 16;
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + last));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(chunk, letter_n), prefix_mode ? _mm_cmpeq_epi8(chunk, colon) : _mm_setzero_si128())));
    mask &= ~0u << (i - last);
    while (mask != 0) {
      if (visit(last + static_cast<std::size_t>(__builtin_ctz(mask)))) return marks;
      mask &= mask - 1;
    }
    return marks;
  }
#endif
  for (; i < line.size(); ++i) {
    if ((line[i] == 'n' || (prefix_mode && line[i] == ':')) && visit(i)) return marks;
  }
  return marks;
}

// The marks of a line whose prefix may run through a packet header (a '>'
// is near its first colon): PrefixLength says where the prefix ends. Kept
// out of ScanLine, whose every line it would slow down.
[[gnu::noinline]] LineMarks HeaderMarks(std::string_view line) {
  LineMarks marks;
  marks.rest = PrefixLength(line);
  marks.analog = line.find("Analog", marks.rest) != std::string_view::npos;
  return marks;
}

// A store that keeps nothing: the decode judges each line as it would
// store it, and the readings nobody keeps are never written anywhere.
struct NoStore {
  void AppendSensor(std::string_view, std::string_view, std::string_view, const SensorReadings&, SensorRepair, bool,
                    std::uint16_t) {}
  void AppendAnalog(std::string_view, std::string_view, const AnalogReadings&, std::uint16_t) {}
};

template <typename Store>
void DecodeAnalog(std::string_view prefix, std::string_view line, Store& store, std::uint16_t log,
                  DecodedLine& decoded) {
  AnalogReadings readings;
  bool shaped = line.size() >= 50;
  std::uint16_t words[kAnalogReadings];
  if (shaped && SixteenDigits(line.data() + 7, words) && SixteenDigits(line.data() + 23, words + 4)) {
    std::memcpy(readings.raw.data(), words, sizeof words);
  } else {
    for (std::size_t i = 0; i < kAnalogReadings; ++i) readings.raw[i] = Reading(line, 8 + 4 * i, shaped);
  }
  readings.interval = LongReading(line, 43, shaped);
  store.AppendAnalog(prefix, line, readings, log);
  decoded.frame_shaped = shaped;
}

template <typename Store>
void DecodeSensor(std::string_view prefix, std::string_view line, Store& store, std::uint16_t log,
                  DecodedLine& decoded) {
  SensorReadings readings;
  bool shaped = line.size() >= 54 && line.size() <= 56;
  // Lines of 55 and 54 characters lost digits of sun sensor 1: they are made
  // up after the 12th character so that the fields behind it line up again.
  char repaired_line[56];
  std::string_view repaired = line;
  SensorRepair repair = SensorRepair::kNone;
  if (line.size() == 55 || line.size() == 54) {
    const std::size_t zeros = 56 - line.size();
    std::memcpy(repaired_line, line.data(), 12);
    std::memset(repaired_line + 12, '0', zeros);
    std::memcpy(repaired_line + 12 + zeros, line.data() + 12, line.size() - 12);
    repaired = {repaired_line, 56};
    repair = line.size() == 55 ? SensorRepair::kFailed55 : SensorRepair::kFailed54;
  } else if (line.size() == 56) {
    repair = SensorRepair::kOk56;
  }
  if constexpr (std::is_same_v<Store, NoStore>) {
    // Only the shape is wanted: the readings are those of a whole frame
    // exactly when its 56 characters are hexadecimal digits.
    const char* const p = repaired.data();
    decoded.frame_shaped = shaped && SixteenAreDigits(p) && SixteenAreDigits(p + 16) && SixteenAreDigits(p + 32) &&
                           SixteenAreDigits(p + 40);
    return;
  }
  // The time stamp comes before the repair, which never touches it.
  if (!(shaped && FullSensorFrame(repaired.data(), readings))) {
    shaped = false;
    readings.time_stamp = LongReading(line, 1, shaped);
    for (std::size_t i = 0; i < 6; ++i) {
      readings.raw[i] = Reading(repaired, 9 + 8 * i, shaped);
      readings.raw[6 + i] = Reading(repaired, 13 + 8 * i, shaped);
    }
  }
  // A frame of hexadecimal digits cannot hold "analog" in any case.
  const bool charts_as_analog = !shaped && ContainsAnalogAnyCase(line);
  static constexpr std::string_view kNotes[] = {{}, kNote56, kNote55, kNote54};
  store.AppendSensor(prefix, repaired, kNotes[static_cast<int>(repair)], readings, repair, charts_as_analog, log);
  decoded.frame_shaped = shaped;
}

template <typename Store>
DecodedLine DecodeInto(std::string_view line, bool prefix_mode, Store& store, std::uint16_t log) {
  const std::string_view trimmed = TrimSpaces(line);
  LineMarks marks = ScanLine(trimmed, prefix_mode);
  if (prefix_mode && marks.rest != 0 && ArrowNear(trimmed, marks.rest - 1)) [[unlikely]] {
    marks = HeaderMarks(trimmed);
  }
  const std::string_view prefix = trimmed.substr(0, marks.rest);
  const std::string_view rest = trimmed.substr(marks.rest);
  DecodedLine decoded;
  decoded.analog = marks.analog;
  if (marks.analog) {
    DecodeAnalog(prefix, rest, store, log, decoded);
  } else {
    DecodeSensor(prefix, rest, store, log, decoded);
  }
  return decoded;
}

}  // namespace

bool LooksLikeFrame(std::string_view text) {
  const std::string_view trimmed = TrimSpaces(text);
  const auto hex = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (!std::isxdigit(static_cast<unsigned char>(trimmed[i]))) return false;
    }
    return true;
  };
  if (trimmed.find("Analog") != std::string_view::npos) return trimmed.size() >= 50 && hex(7, 39) && hex(42, 50);
  return trimmed.size() >= 54 && trimmed.size() <= 56 && hex(0, trimmed.size());
}

bool IsWholeFrame(std::string_view text) {
  // Longer than any analog frame with a few separators.
  constexpr std::size_t kMaxAnalogText = 64;
  const std::string_view trimmed = TrimSpaces(text);
  const auto hex_or_blank = [](char c) { return c == ' ' || std::isxdigit(static_cast<unsigned char>(c)); };
  if (trimmed.starts_with("Analog")) {
    return trimmed.size() <= kMaxAnalogText && std::all_of(trimmed.begin() + 6, trimmed.end(), hex_or_blank) &&
           LooksLikeFrame(trimmed);
  }
  return trimmed.size() >= 54 && trimmed.size() <= 56 &&
         std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string HeardFrameText(std::string_view frame_text) {
  const std::pair<std::string_view, std::size_t> notes[] = {{kNote56, 0}, {kNote55, 1}, {kNote54, 2}};
  for (const auto& [note, made_up] : notes) {
    if (frame_text.size() == 56 + note.size() && frame_text.ends_with(note)) {
      std::string heard(frame_text.substr(0, 56));
      return heard.erase(12, made_up);
    }
  }
  return std::string(frame_text);
}

DecodedLine DecodeLine(std::string_view line, bool prefix_mode, FrameStore& store, std::uint16_t log) {
  return DecodeInto(line, prefix_mode, store, log);
}

DecodedLine DecodeLine(std::string_view line, bool prefix_mode, FrameStorePart& part, std::uint16_t log) {
  return DecodeInto(line, prefix_mode, part, log);
}

std::string_view LinePrefix(std::string_view line) {
  const std::string_view trimmed = TrimSpaces(line);
  return trimmed.substr(0, PrefixLength(trimmed));
}

DecodedLine JudgeLine(std::string_view line, bool prefix_mode) {
  NoStore none;
  return DecodeInto(line, prefix_mode, none, 0);
}

double HexValue(std::string_view text) {
  // Most fields are four plain digits.
  if (std::uint32_t value; text.size() == 4 && FourDigits(text.data(), value)) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  }
  std::uint32_t value = 0;
  int digits = 0;
  for (const char c : text) {
    const signed char digit = Digit(c);
    if (digit == kSkip) continue;
    if (digit == kStop) break;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
    ++digits;
  }
  if (digits <= 4) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return static_cast<std::int32_t>(value);
}

bool ContainsAnalogAnyCase(std::string_view text) {
  static constexpr std::string_view kWord = "analog";
  for (std::size_t i = 0; i + kWord.size() <= text.size(); ++i) {
    if ((text[i] | 0x20) != 'a') continue;
    std::size_t k = 1;
    while (k < kWord.size() && (text[i + k] | 0x20) == kWord[k]) ++k;
    if (k == kWord.size()) return true;
  }
  return false;
}

std::string_view UnrepairedText(std::string_view frame_text, SensorRepair repair, std::string& scratch) {
  switch (repair) {
    case SensorRepair::kNone:
      return frame_text;
    case SensorRepair::kOk56:
      return frame_text.substr(0, 56);
    case SensorRepair::kFailed55:
    case SensorRepair::kFailed54: {
      const std::size_t zeros = repair == SensorRepair::kFailed55 ? 1 : 2;
      scratch.assign(frame_text.substr(0, 12));
      scratch.append(frame_text.substr(12 + zeros, 56 - 12 - zeros));
      return scratch;
    }
  }
  return frame_text;
}

}  // namespace nevo
