/*
 * Checks the text helpers and the lock that the terminal code builds on: base64 in both
 * directions, trimming of Unicode white space, UTF-8 validation, and a mutex that becomes unusable
 * after a holder fails. The base64 and UTF-8 cases pin down exact results for malformed input,
 * including the error wording. The mutex cases separate a failure inside the lock from one that
 * merely passes by, then check exclusion between threads.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "native/terminal/base64.h"
#include "native/terminal/poisonable_mutex.h"
#include "native/terminal/unicode_text.h"

namespace orv::terminal {
namespace {

TEST(Base64, EncodesEveryTailLength) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("h"), "aA==");
  EXPECT_EQ(base64_encode("hi"), "aGk=");
  EXPECT_EQ(base64_encode("hi!"), "aGkh");
  // The explicit length keeps the zero byte, which would otherwise end the literal. Bytes ff fe 00
  // split into the 6-bit values 63, 63, 56, 0, giving "//4A".
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00\x80", 4)), "//4AgA==");
}

TEST(Base64, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // 37 leaves remainder 1 when divided by 3, so successive lengths go through all three padding
  // cases.
  for (std::size_t len = 0; len <= all.size(); len += 37) {
    auto back = base64_decode_strict(base64_encode(all.substr(0, len)));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, all.substr(0, len));
  }
}

TEST(Base64, StrictDecodingRefusesAllButTheCanonicalText) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Symbol numbers are character codes and offsets count from zero. A bad symbol is reported ahead
  // of a bad length, as in "aG k=" with its five characters. In "aGl=" the l stands for 100101,
  // whose last two bits belong to no byte and must be zero; k, 100100, is the canonical form.
  const Case cases[] = {
      {"aGk", "Invalid padding"},                       // padding left out
      {"aA=", "Invalid padding"},                       // padding cut short
      {"aGkh=", "Invalid padding"},                     // padding where none belongs
      {"aGkha", "Invalid input length"},                // one symbol cannot carry a byte
      {"aGk ", "Invalid symbol 32, offset 3."},         // white space inside
      {"aG k=", "Invalid symbol 32, offset 2."},        //
      {"aG\nk=", "Invalid symbol 10, offset 2."},       //
      {"aGk-", "Invalid symbol 45, offset 3."},         // URL-safe alphabet
      {"a=k=", "Invalid symbol 61, offset 1."},         // padding in the middle
      {"a===", "Invalid symbol 61, offset 1."},         //
      {"aGl=", "Invalid last symbol 108, offset 2."},   // non-zero bits after the last byte
      {"aB==", "Invalid last symbol 66, offset 1."},    //
  };
  for (const Case& c : cases) {
    auto r = base64_decode_strict(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
  auto empty = base64_decode_strict("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
}

TEST(UnicodeText, TrimsTheWhiteSpaceSetAtBothEnds) {
  EXPECT_EQ(trim_unicode_whitespace(" \t\r\n/tmp/a b\v\f "), "/tmp/a b");
  // NO-BREAK SPACE, IDEOGRAPHIC SPACE, LINE SEPARATOR, NEXT LINE, EN QUAD
  EXPECT_EQ(trim_unicode_whitespace("\u00a0\u3000/x\u2028\u0085\u2000"), "/x");
  // ZERO WIDTH SPACE is not white space; neither is a stray byte.
  EXPECT_EQ(trim_unicode_whitespace("\u200b/x"), "\u200b/x");
  // A lone a0 is only the second byte of an encoded NO-BREAK SPACE (c2 a0), so trimming must stop
  // there and not match single bytes.
  EXPECT_EQ(trim_unicode_whitespace(" \xa0/x"), "\xa0/x");
  EXPECT_EQ(trim_unicode_whitespace("\u3000 \u3000"), "");
  EXPECT_EQ(trim_unicode_whitespace(""), "");
}

TEST(UnicodeText, TellsValidUtf8) {
  EXPECT_TRUE(is_valid_utf8("/home/ünïcødé/\u3000"));
  EXPECT_FALSE(is_valid_utf8("/home/\xff"));
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));          // overlong "/"
  // These bytes would decode to U+D800, which UTF-8 does not allow.
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xe2\x82"));          // cut short
}

TEST(PoisonableMutex, AFailedHolderLeavesTheLockUnusable) {
  PoisonableMutex<int> m(1);
  {
    // The inner scope releases this guard before the same thread locks again below.
    auto g = m.lock();
    ASSERT_TRUE(g);
    **g = 2;
  }
  EXPECT_FALSE(m.is_poisoned());
  try {
    auto g = m.lock();
    **g = 3;
    // Unwinding destroys the guard while its own scope is failing, and that is what poisons the
    // lock.
    throw std::runtime_error("failed while holding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(m.is_poisoned());
  auto again = m.lock();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
}

// The exception is already in flight when the guard is taken, so poisoning must depend on a
// failure that starts during the hold, not on unwinding as such.
TEST(PoisonableMutex, AGuardTakenWhileUnwindingDoesNotPoison) {
  PoisonableMutex<int> m;
  struct LocksInDestructor {
    PoisonableMutex<int>& m;
    ~LocksInDestructor() {
      auto g = m.lock();  // runs during unwinding, but fails nothing itself
      if (g) **g = 5;
    }
  };
  try {
    LocksInDestructor l{m};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(m.is_poisoned());
}

TEST(PoisonableMutex, OneHolderAtATime) {
  PoisonableMutex<long> m(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        auto g = m.lock();
        // The increment is a separate read and write, so overlapping holders would lose counts and
        // end below 4 × 10000 = 40000.
        ++**g;
      }
    });
  }
  // All threads must be joined before the total is read, and before the vector destroys them,
  // since destroying a joinable thread terminates the program.
  for (auto& t : threads) t.join();
  EXPECT_EQ(**m.lock(), 40000);
}

}  // namespace
}  // namespace orv::terminal
