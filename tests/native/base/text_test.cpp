// The one UTF-8 module: validity, the lossy decoding, cutting by characters and trimming.
#include "native/base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace orv::base {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

TEST(Utf8, TellsValidText) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"/home/ünïcødé/\u3000", true},
      {"\xF0\x9F\x98\x80", true},
      {"", true},
      {"/home/\xff", false},        // a byte that starts nothing
      {"\xc0\xaf", false},          // overlong "/"
      {"\xed\xa0\x80", false},      // surrogate
      {"\xe2\x82", false},          // cut short
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8, LossyDecodingReplacesEachMaximalIllFormedSubpartOnce) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xE6\x97", fffd},  // cut short: one replacement
      {"\xE6\x97"
       "a",
       fffd + "a"},                              // broken by an ASCII byte, which stays
      {"\xED\xA0\x80", fffd + fffd + fffd},      // encoded surrogate
      {"\xC0\xAF", fffd + fffd},                 // overlong
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // well-formed stays as it is
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.bytes;
}

TEST(Utf8, PrefixCountsCharactersNotBytes) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string prefix;
  };
  const Case cases[] = {
      {"a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z", 4, "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"},
      {"abc", 0, ""},
      {"abc", 10, "abc"},
      {"a\xFF\xFF"
       "b",
       3, "a\xFF\xFF"},  // each byte of an ill-formed sequence counts as one character
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.count), c.prefix) << c.text;
}

TEST(Utf8, TrimsTheWhiteSpaceSetAtBothEnds) {
  EXPECT_EQ(trim_unicode_whitespace(" \t\r\n/tmp/a b\v\f "), "/tmp/a b");
  // NO-BREAK SPACE, IDEOGRAPHIC SPACE, LINE SEPARATOR, NEXT LINE, EN QUAD
  EXPECT_EQ(trim_unicode_whitespace("\u00a0\u3000/x\u2028\u0085\u2000"), "/x");
  // ZERO WIDTH SPACE is not white space; neither is a stray byte.
  EXPECT_EQ(trim_unicode_whitespace("\u200b/x"), "\u200b/x");
  EXPECT_EQ(trim_unicode_whitespace(" \xa0/x"), "\xa0/x");
  EXPECT_EQ(trim_unicode_whitespace("\u3000 \u3000"), "");
  EXPECT_EQ(trim_unicode_whitespace(""), "");
}

TEST(Utf8, TrimsOnlyTheNamedBytes) {
  EXPECT_EQ(trim_chars(" \t x \v\f", kAsciiWhitespace), "x");
  EXPECT_EQ(trim_chars("\vx\v", " \t\n\r\f"), "\vx\v");  // the Encoding Standard's set has no vertical tab
  EXPECT_EQ(trim_chars("   ", kAsciiWhitespace), "");
}

}  // namespace
}  // namespace orv::base
