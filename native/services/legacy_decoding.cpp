/*
 * Turns text in the older web encodings, single-byte and East Asian, into UTF-8. decode_legacy
 * picks a decoder by name and gives it to run, which feeds it one byte at a time from a Stream
 * until it reports the end. A decoder keeps the bytes of an unfinished sequence in its members,
 * writes code points through the Stream, and puts back bytes that turn out to start something
 * else. Malformed input never stops the decoding: the handler returns an error, run writes U+FFFD
 * and reading goes on. Every call starts with a new decoder and Stream, so no state passes from
 * one text to the next.
 */
#include "native/services/legacy_decoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "native/base/text.h"
#include "native/services/encoding_indexes.h"

namespace orv::services {
namespace {

namespace ix = encoding_indexes;

// Lies outside 0 to 255, so no byte equals it and every range test made with in() rejects it.
constexpr int kEnd = -1;  // the end of the input, read again as often as a decoder asks

// kContinue asks for the next byte whether or not anything was written; only kFinished ends the
// loop in run.
enum class Outcome { kContinue, kFinished, kError };

bool in(int byte, int low, int high) { return byte >= low && byte <= high; }
bool is_ascii(int byte) { return in(byte, 0x00, 0x7F); }

// Where a decoder writes code points and puts bytes back to be read again before the rest of the input.
class Stream {
 public:
  // Both are held by reference, so the input and the output string must outlive the Stream.
  Stream(std::string_view bytes, std::string& out) : bytes_(bytes), out_(out) {}

  // Bytes put back come before the rest of the input. The cast to unsigned char matters where char
  // is signed: 0xFF would otherwise read as -1, which is kEnd.
  int read() {
    if (!restored_.empty()) {
      int b = restored_.back();
      restored_.pop_back();
      return b;
    }
    return next_ < bytes_.size() ? static_cast<unsigned char>(bytes_[next_++]) : kEnd;
  }
  // The bytes are read again in the order given; the end of the input needs no putting back.
  void restore(std::initializer_list<int> bytes) {
    // Pushed last to first because read() takes from the back: restore({0x30, 0x81}) stores 0x81,
    // then 0x30, and 0x30 is read first.
    for (auto it = std::rbegin(bytes); it != std::rend(bytes); ++it)
      if (*it != kEnd) restored_.push_back(*it);
  }
  // Returns kContinue so that a handler can write and leave in one statement.
  Outcome emit(char32_t code_point) {
    base::append_utf8(out_, code_point);
    return Outcome::kContinue;
  }

 private:
  std::string_view bytes_;
  std::size_t next_ = 0;
  std::vector<int> restored_;
  std::string& out_;
};

// Runs a decoder's handler over the whole input until it reports the end; each error writes U+FFFD.
template <class Decoder>
std::string run(Decoder decoder, std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  Stream stream(bytes, out);
  // An error at the end of the input must also clear the decoder's pending state. The next read
  // gives kEnd again, and only then can the handler finish; a state left set would loop forever.
  for (;;) {
    Outcome outcome = decoder.handle(stream.read(), stream);
    if (outcome == Outcome::kFinished) return out;
    if (outcome == Outcome::kError) base::append_utf8(out, base::kReplacementCharacter);
  }
}

// The code point at a pointer of an index; 0 when the pointer has none.
bool emit_if_any(char32_t code_point, Stream& s) {
  if (code_point != 0) s.emit(code_point);
  return code_point != 0;
}

// The end of the input: finished, or one error for a lead byte left waiting.
Outcome end_of_input(int& lead) {
  // Clearing the lead while testing it makes a cut-off sequence cost exactly one error: the second
  // kEnd finds 0 and finishes.
  if (std::exchange(lead, 0) == 0) return Outcome::kFinished;
  return Outcome::kError;
}

// A pointer past the table and an entry of 0 both come back as 0, which callers take as unmapped.
template <class T>
char32_t at(std::span<const T> index, std::uint32_t pointer) {
  return pointer < index.size() ? char32_t{index[pointer]} : 0;
}

class SingleByteDecoder {
 public:
  explicit SingleByteDecoder(std::span<const char16_t> index) : index_(index) {}
  Outcome handle(int byte, Stream& s) const {
    if (byte == kEnd) return Outcome::kFinished;
    if (is_ascii(byte)) return s.emit(static_cast<char32_t>(byte));
    // The table covers only the upper half, so byte 0xA4 reads entry 36.
    char32_t cp = at(index_, static_cast<std::uint32_t>(byte - 0x80));
    return cp == 0 ? Outcome::kError : s.emit(cp);
  }

 private:
  std::span<const char16_t> index_;
};

// Maps the pointer of a four-byte sequence by ranges: it finds the last range starting at or
// before the pointer and adds the distance from that start. 0 means no code point.
char32_t gb18030_ranges_code_point(std::uint32_t pointer) {
  // Without this test a pointer in the gap would be counted on from the range before it and give a
  // wrong character. The upper limit is 189000 + 0xFFFFF, which belongs to U+10FFFF.
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
  if (pointer == 7457) return 0xE7C7;
  auto ranges = ix::gb18030_ranges();
  // The search needs the ranges sorted by pointer. It finds the first range beyond the pointer, so
  // the one before it is the match.
  auto after = std::upper_bound(ranges.begin(), ranges.end(), pointer,
                                [](std::uint32_t p, const ix::Gb18030Range& r) { return p < r.pointer; });
  if (after == ranges.begin()) return 0;
  const auto& range = *(after - 1);
  return range.code_point + (pointer - range.pointer);
}

// Handles sequences of one, two and four bytes. The members fill in order and 0 means not seen
// yet, so handle tests the longest prefix first.
class Gb18030Decoder {
 public:
  Outcome handle(int byte, Stream& s) {
    if (byte == kEnd) {
      if (first_ == 0 && second_ == 0 && third_ == 0) return Outcome::kFinished;
      first_ = second_ = third_ = 0;
      return Outcome::kError;
    }
    if (third_ != 0) {
      if (!in(byte, 0x30, 0x39)) {
        // Only the first byte is given up. For 81 30 81 41 the output is U+FFFD, then "0", and 81
        // 41 is tried again as a two-byte pair.
        s.restore({second_, third_, byte});
        first_ = second_ = third_ = 0;
        return Outcome::kError;
      }
      // The four bytes act as digits worth 12600, 1260, 10 and 1. 90 30 81 30 gives 15 * 12600 =
      // 189000, which is U+10000.
      auto pointer = static_cast<std::uint32_t>((first_ - 0x81) * (10 * 126 * 10) + (second_ - 0x30) * (10 * 126) +
                                                (third_ - 0x81) * 10 + byte - 0x30);
      first_ = second_ = third_ = 0;
      char32_t cp = gb18030_ranges_code_point(pointer);
      return cp == 0 ? Outcome::kError : s.emit(cp);
    }
    if (second_ != 0) {
      if (in(byte, 0x81, 0xFE)) {
        third_ = byte;
        return Outcome::kContinue;
      }
      s.restore({second_, byte});
      first_ = second_ = 0;
      return Outcome::kError;
    }
    if (first_ != 0) {
      if (in(byte, 0x30, 0x39)) {
        second_ = byte;
        return Outcome::kContinue;
      }
      int lead = first_;
      first_ = 0;
      char32_t cp = 0;
      if (in(byte, 0x40, 0x7E) || in(byte, 0x80, 0xFE)) {
        // Trail bytes skip 0x7F, and the larger offset closes that hole: 0x7E gives 62 and 0x80
        // gives 63, within 190 places per lead.
        int offset = byte < 0x7F ? 0x40 : 0x41;
        cp = at(ix::gb18030(), static_cast<std::uint32_t>((lead - 0x81) * 190 + (byte - offset)));
      }
      if (cp != 0) return s.emit(cp);
      // An ASCII byte is read again as text, so a broken pair can't swallow a quote or a bracket;
      // any other byte is dropped with its lead.
      if (is_ascii(byte)) s.restore({byte});
      return Outcome::kError;
    }
    if (is_ascii(byte)) return s.emit(static_cast<char32_t>(byte));
    if (byte == 0x80) return s.emit(0x20AC);
    if (in(byte, 0x81, 0xFE)) {
      first_ = byte;
      return Outcome::kContinue;
    }
    return Outcome::kError;
  }

 private:
  int first_ = 0, second_ = 0, third_ = 0;
};

// A lead of 0x8E takes one katakana byte, 0x8F starts a three-byte sequence, and the other leads
// start a two-byte pair.
class EucJpDecoder {
 public:
  Outcome handle(int byte, Stream& s) {
    if (byte == kEnd) return end_of_input(lead_);
    if (lead_ == 0x8E && in(byte, 0xA1, 0xDF)) {
      lead_ = 0;
      return s.emit(static_cast<char32_t>(0xFF61 - 0xA1 + byte));
    }
    if (lead_ == 0x8F && in(byte, 0xA1, 0xFE)) {
      // The second byte takes the place of 0x8F as the lead, so the third completes an ordinary
      // pair below, with the flag choosing the table.
      jis0212_ = true;
      lead_ = byte;
      return Outcome::kContinue;
    }
    if (lead_ != 0) {
      int lead = lead_;
      lead_ = 0;
      char32_t cp = 0;
      if (in(lead, 0xA1, 0xFE) && in(byte, 0xA1, 0xFE)) {
        // Rows and cells of 94: A4 A2 gives 3 * 94 + 1 = 283.
        auto pointer = static_cast<std::uint32_t>((lead - 0xA1) * 94 + byte - 0xA1);
        cp = jis0212_ ? at(ix::jis0212(), pointer) : at(ix::jis0208(), pointer);
      }
      // Cleared on success and failure alike, or the next two-byte pair would be looked up in the
      // jis0212 table.
      jis0212_ = false;
      if (cp != 0) return s.emit(cp);
      if (is_ascii(byte)) s.restore({byte});
      return Outcome::kError;
    }
    if (is_ascii(byte)) return s.emit(static_cast<char32_t>(byte));
    if (byte == 0x8E || byte == 0x8F || in(byte, 0xA1, 0xFE)) {
      lead_ = byte;
      return Outcome::kContinue;
    }
    return Outcome::kError;
  }

 private:
  bool jis0212_ = false;
  int lead_ = 0;
};

// Escape sequences switch what the following bytes mean. state_ is what the next byte is read as,
// while output_state_ remembers the last character set chosen, to return to when an escape fails.
class Iso2022JpDecoder {
 public:
  Outcome handle(int byte, Stream& s) {
    switch (state_) {
      case State::kAscii:
      case State::kRoman:
      case State::kKatakana:
      case State::kLeadByte:
        if (byte == 0x1B) {
          state_ = State::kEscapeStart;
          return Outcome::kContinue;
        }
        if (byte == kEnd) return Outcome::kFinished;
        output_ = false;
        return text(byte, s);
      case State::kTrailByte:
        if (byte == 0x1B) {
          // The half-read pair costs one error, but the ESC still counts as the start of an
          // escape.
          state_ = State::kEscapeStart;
          return Outcome::kError;
        }
        // Set before the trail byte is judged, so decoding goes on with a new pair whatever the
        // result. The end of the input also passes here as an error, and the next read finishes.
        state_ = State::kLeadByte;
        if (in(byte, 0x21, 0x7E)) {
          char32_t cp = at(ix::jis0208(), static_cast<std::uint32_t>((lead_ - 0x21) * 94 + byte - 0x21));
          return cp == 0 ? Outcome::kError : s.emit(cp);
        }
        return Outcome::kError;
      case State::kEscapeStart:
        if (byte == 0x24 || byte == 0x28) {
          lead_ = byte;
          state_ = State::kEscape;
          return Outcome::kContinue;
        }
        // ESC alone becomes the error; the byte after it is read again as text in the earlier
        // character set.
        s.restore({byte});
        output_ = false;
        state_ = output_state_;
        return Outcome::kError;
      case State::kEscape: {
        int lead = lead_;
        lead_ = 0;
        std::optional<State> next;
        if (lead == 0x28 && byte == 0x42)
          next = State::kAscii;
        else if (lead == 0x28 && byte == 0x4A)
          next = State::kRoman;
        else if (lead == 0x28 && byte == 0x49)
          next = State::kKatakana;
        else if (lead == 0x24 && (byte == 0x40 || byte == 0x42))
          next = State::kLeadByte;
        if (next) {
          state_ = output_state_ = *next;
          // The second escape still takes effect, but is also reported: 1B 28 42 1B 28 4A switches
          // to kRoman and writes one U+FFFD.
          bool twice = output_;  // two escapes in a row with no text between them
          output_ = true;
          return twice ? Outcome::kError : Outcome::kContinue;
        }
        // Both bytes return as text: in the ASCII state, ESC followed by "(X" gives U+FFFD and
        // then "(X".
        s.restore({lead, byte});
        output_ = false;
        state_ = output_state_;
        return Outcome::kError;
      }
    }
    return Outcome::kError;
  }

 private:
  enum class State { kAscii, kRoman, kKatakana, kLeadByte, kTrailByte, kEscapeStart, kEscape };

  // A byte other than ESC in one of the text states.
  Outcome text(int byte, Stream& s) {
    switch (state_) {
      case State::kAscii:
        if (is_ascii(byte) && byte != 0x0E && byte != 0x0F) return s.emit(static_cast<char32_t>(byte));
        return Outcome::kError;
      case State::kRoman:
        // This byte and 0x7E are the two places where this set departs from ASCII: a yen sign and
        // an overline.
        if (byte == 0x5C) return s.emit(0x00A5);
        if (byte == 0x7E) return s.emit(0x203E);
        if (is_ascii(byte) && byte != 0x0E && byte != 0x0F) return s.emit(static_cast<char32_t>(byte));
        return Outcome::kError;
      case State::kKatakana:
        if (in(byte, 0x21, 0x5F)) return s.emit(static_cast<char32_t>(0xFF61 - 0x21 + byte));
        return Outcome::kError;
      default:  // the lead byte of a JIS X 0208 pair
        if (in(byte, 0x21, 0x7E)) {
          lead_ = byte;
          state_ = State::kTrailByte;
          return Outcome::kContinue;
        }
        return Outcome::kError;
    }
  }

  State state_ = State::kAscii;
  State output_state_ = State::kAscii;
  int lead_ = 0;
  bool output_ = false;
};

// The shape big5, shift_jis and euc-kr share: a byte alone, or a lead byte and a trail byte. After a pair that maps
// to nothing an ASCII trail byte is read again, so a malformed pair never swallows markup or text after it.
template <class Encoding>
class LeadTrailDecoder {
 public:
  Outcome handle(int byte, Stream& s) {
    if (byte == kEnd) return end_of_input(lead_);
    if (lead_ != 0) {
      // The lead is cleared before the pair is tried, so every way out leaves the decoder ready
      // for a new character.
      int lead = std::exchange(lead_, 0);
      if (Encoding::pair(lead, byte, s)) return Outcome::kContinue;
      if (is_ascii(byte)) s.restore({byte});
      return Outcome::kError;
    }
    if (auto cp = Encoding::single(byte)) return s.emit(*cp);
    if (Encoding::is_lead(byte)) {
      lead_ = byte;
      return Outcome::kContinue;
    }
    return Outcome::kError;
  }

 private:
  int lead_ = 0;
};

// Four big5 pointers stand for a letter with a combining mark: two code points.
struct TwoCodePoints {
  std::uint32_t pointer;
  char32_t letter, mark;
};
// The index gives one code point per pointer, so pair() looks here first. 88 62 gives 7 * 157 + 34
// = 1133, written as U+00CA U+0304.
constexpr std::array<TwoCodePoints, 4> kBig5TwoCodePoints = {
    {{1133, 0x00CA, 0x0304}, {1135, 0x00CA, 0x030C}, {1164, 0x00EA, 0x0304}, {1166, 0x00EA, 0x030C}}};

// Each writes the code points of a pair and says whether there were any.
struct Big5 {
  static std::optional<char32_t> single(int byte) {
    return is_ascii(byte) ? std::optional<char32_t>(static_cast<char32_t>(byte)) : std::nullopt;
  }
  static bool is_lead(int byte) { return in(byte, 0x81, 0xFE); }
  static bool pair(int lead, int byte, Stream& s) {
    if (!in(byte, 0x40, 0x7E) && !in(byte, 0xA1, 0xFE)) return false;
    // Closes the gap between the two trail ranges: 0x7E gives 62 and 0xA1 gives 63.
    int offset = byte < 0x7F ? 0x40 : 0x62;
    auto pointer = static_cast<std::uint32_t>((lead - 0x81) * 157 + (byte - offset));
    for (const auto& two : kBig5TwoCodePoints) {
      if (two.pointer != pointer) continue;
      s.emit(two.letter);
      s.emit(two.mark);
      return true;
    }
    return emit_if_any(at(ix::big5(), pointer), s);
  }
};

struct ShiftJis {
  static std::optional<char32_t> single(int byte) {
    // 0x80 passes through as U+0080 rather than being an error.
    if (is_ascii(byte) || byte == 0x80) return static_cast<char32_t>(byte);
    if (in(byte, 0xA1, 0xDF)) return static_cast<char32_t>(0xFF61 - 0xA1 + byte);
    return std::nullopt;
  }
  static bool is_lead(int byte) { return in(byte, 0x81, 0x9F) || in(byte, 0xE0, 0xFC); }
  static bool pair(int lead, int byte, Stream& s) {
    if (!in(byte, 0x40, 0x7E) && !in(byte, 0x80, 0xFC)) return false;
    int offset = byte < 0x7F ? 0x40 : 0x41;
    // Leads come in two runs with single-byte katakana between them; the second offset joins them,
    // 0x9F giving 30 and 0xE0 giving 31.
    int lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
    // F0 40 gives 47 * 188 = 8836, the first pointer of the area below, and so U+E000.
    auto pointer = static_cast<std::uint32_t>((lead - lead_offset) * 188 + byte - offset);
    // The end-user-defined area maps to the Private Use Area.
    if (pointer >= 8836 && pointer <= 10715) return emit_if_any(0xE000 - 8836 + pointer, s);
    return emit_if_any(at(ix::jis0208(), pointer), s);
  }
};

struct EucKr {
  static std::optional<char32_t> single(int byte) { return Big5::single(byte); }
  static bool is_lead(int byte) { return in(byte, 0x81, 0xFE); }
  static bool pair(int lead, int byte, Stream& s) {
    // Trail bytes are taken as one unbroken run of 190, so a single offset is enough; unused
    // places in it are left to the index.
    if (!in(byte, 0x41, 0xFE)) return false;
    return emit_if_any(at(ix::euc_kr(), static_cast<std::uint32_t>((lead - 0x81) * 190 + (byte - 0x41))), s);
  }
};

}  // namespace

// Names are compared exactly, in lower case. An unknown name gives nullopt, which differs from the
// empty string that empty input gives.
std::optional<std::string> decode_legacy(std::string_view encoding, std::string_view bytes) {
  // iso-8859-8-i differs from iso-8859-8 only in how a browser lays the text out, not in its bytes.
  if (encoding == "iso-8859-8-i") encoding = "iso-8859-8";
  // An empty index means the name isn't a single-byte encoding, and the search goes on below.
  if (auto index = ix::single_byte(encoding); !index.empty()) return run(SingleByteDecoder(index), bytes);
  // Both names share one decoder, so four-byte sequences are decoded under gbk too.
  if (encoding == "gb18030" || encoding == "gbk") return run(Gb18030Decoder(), bytes);
  if (encoding == "big5") return run(LeadTrailDecoder<Big5>(), bytes);
  if (encoding == "euc-jp") return run(EucJpDecoder(), bytes);
  if (encoding == "iso-2022-jp") return run(Iso2022JpDecoder(), bytes);
  if (encoding == "shift_jis") return run(LeadTrailDecoder<ShiftJis>(), bytes);
  if (encoding == "euc-kr") return run(LeadTrailDecoder<EucKr>(), bytes);
  return std::nullopt;
}

}  // namespace orv::services
