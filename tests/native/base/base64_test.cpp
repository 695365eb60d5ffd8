// The one base64 codec: encoding, and decoding in its strict and lenient forms.
#include "native/base/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace orv::base {
namespace {

constexpr auto kStrict = Base64Decoding::Strict;
constexpr auto kLenient = Base64Decoding::Lenient;

// Covers one, two and no bytes left over after the groups of three. The single byte "h" (0x68)
// splits into 26 and, padded with zero bits, 0, which gives "aA" and two padding signs.
TEST(Base64, EncodesEveryTailLength) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("h"), "aA==");
  EXPECT_EQ(base64_encode("hi"), "aGk=");
  EXPECT_EQ(base64_encode("hi!"), "aGkh");
  EXPECT_EQ(base64_encode("hi?"), "aGk/");
  // The length is given because the bytes contain a zero, at which a plain literal would end. This
  // line and the next also reach both symbols outside letters and digits, "/" and "+".
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00\x80", 4)), "//4AgA==");
  EXPECT_EQ(base64_encode(std::string("\xfb\xff\x00\x41", 4)), "+/8AQQ==");
  EXPECT_EQ(base64_encode("Terminal output, six bytes a step!"), "VGVybWluYWwgb3V0cHV0LCBzaXggYnl0ZXMgYSBzdGVwIQ==");
}

TEST(Base64, BothFormsRoundTripEveryByteAndLength) {
  std::string bytes;
  // The text grows by one byte after each check, so lengths 0 to 299 are tried. As 7 and 256 share
  // no factor, the first 256 steps produce every byte value once.
  for (int i = 0; i < 300; ++i) {
    for (auto mode : {kStrict, kLenient}) {
      auto back = base64_decode(base64_encode(bytes), mode);
      ASSERT_TRUE(back) << back.error();
      EXPECT_EQ(*back, bytes) << i;
    }
    bytes += static_cast<char>(i * 7);
  }
}

TEST(Base64, DecodingByForm) {
  struct Case {
    const char* text;
    const char* strict;  // the decoded text, or the error when `strict_ok` is false
    bool strict_ok;
    const char* lenient;  // likewise
    bool lenient_ok;
  };
  // Symbols are reported by character code and offsets count from zero in the text as given, so
  // the newline in "aGk/\n" is symbol 10 at offset 4. In "aGl=" the "l" stands for 37, binary
  // 100101, whose last two bits belong to no byte: strict refuses them, lenient drops them and
  // gives "hi". White space is gone before lenient checks the padding, so "aGk " fails there just
  // as "aGk" does.
  const Case cases[] = {
      {"", "", true, "", true},
      {"aGk/", "hi?", true, "hi?", true},
      {"aGk/\n", "Invalid symbol 10, offset 4.", false, "hi?", true},  // white space: lenient only
      {"aG k=", "Invalid symbol 32, offset 2.", false, "hi", true},    //
      {"aGk ", "Invalid symbol 32, offset 3.", false, "Invalid padding", false},
      {"aGk", "Invalid padding", false, "Invalid padding", false},          // padding left out
      {"aA=", "Invalid padding", false, "Invalid padding", false},          // padding cut short
      {"aGkh=", "Invalid padding", false, "Invalid padding", false},        // padding where none belongs
      {"aGk/=", "Invalid padding", false, "Invalid padding", false},        //
      {"a", "Invalid input length", false, "Invalid input length", false},  // one symbol cannot carry a byte
      {"aGkha", "Invalid input length", false, "Invalid input length", false},
      {"aGk-", "Invalid symbol 45, offset 3.", false, "Invalid symbol 45, offset 3.", false},  // URL-safe alphabet
      {"-_8AQQ==", "Invalid symbol 45, offset 0.", false, "Invalid symbol 45, offset 0.", false},
      {"aG!/", "Invalid symbol 33, offset 2.", false, "Invalid symbol 33, offset 2.", false},
      {"a=k=", "Invalid symbol 61, offset 1.", false, "Invalid symbol 61, offset 1.", false},  // padding inside
      {"a=Gk", "Invalid symbol 61, offset 1.", false, "Invalid symbol 61, offset 1.", false},
      {"a===", "Invalid symbol 61, offset 1.", false, "Invalid symbol 61, offset 1.", false},
      {"A===", "Invalid symbol 61, offset 1.", false, "Invalid symbol 61, offset 1.", false},
      {"+/8AQQ=A", "Invalid symbol 61, offset 6.", false, "Invalid symbol 61, offset 6.", false},
      {"aGk=x===", "Invalid symbol 61, offset 3.", false, "Invalid symbol 61, offset 3.", false},
      {"aGl=", "Invalid last symbol 108, offset 2.", false, "hi", true},  // unused bits set: strict refuses
      {"aB==", "Invalid last symbol 66, offset 1.", false, "h", true},    //
  };
  for (const Case& c : cases) {
    for (auto [mode, want, ok] :
         {std::tuple{kStrict, c.strict, c.strict_ok}, std::tuple{kLenient, c.lenient, c.lenient_ok}}) {
      auto r = base64_decode(c.text, mode);
      const char* form = mode == kStrict ? "strict" : "lenient";
      // Success or failure is settled first and stops the test on a mismatch, because the next
      // line reads the value or the error, whichever should exist.
      ASSERT_EQ(r.ok(), ok) << form << " " << c.text;
      EXPECT_EQ(ok ? *r : r.error(), want) << form << " " << c.text;
    }
  }
}

}  // namespace
}  // namespace orv::base
