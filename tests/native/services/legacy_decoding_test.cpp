#include "native/services/legacy_decoding.h"

#include <gtest/gtest.h>

#include "native/services/text_decoding.h"

namespace orv::services {
namespace {

TEST(LegacyDecoding, DecodesLegacyEncodingsWithReplacements) {
  EXPECT_EQ(decode_text("\xB1\xE6", "iso-8859-2"), "\xC4\x85\xC4\x87");                 // a and c with marks
  EXPECT_EQ(decode_text("\xD0\xD2\xC9", "koi8-r"), "\xD0\xBF\xD1\x80\xD0\xB8");         // Cyrillic
  EXPECT_EQ(decode_text("\x93\xFA\x96\x7B", "shift_jis"), "\xE6\x97\xA5\xE6\x9C\xAC");  // Japan
  EXPECT_EQ(decode_text("\x81", "windows-1250"), "\xC2\x81");                           // unassigned: C1 control
  EXPECT_EQ(decode_text("a\x82", "shift_jis"), "a\xEF\xBF\xBD");                        // cut short
  EXPECT_EQ(decode_legacy("no-such", "x"), std::nullopt);
}

// A malformed sequence costs only its own bytes: an ASCII byte after it is read again, a held character stays.
TEST(LegacyDecoding, ErrorsLoseNothingThatFollows) {
  struct Case {
    std::string_view encoding;
    std::string bytes, text;
  };
  const std::string r = "\xEF\xBF\xBD";
  for (const auto& c : std::vector<Case>{
           {"windows-1255", "XY\x81ZW", "XY\xC2\x81ZW"},  // the held Y stays
           {"windows-1255", "X\xD9Y", "X" + r + "Y"},
           {"windows-1258", "XY\xD2ZW", "XY\xCC\x89ZW"},
           {"gb18030", "\x81\x30\x81", r},               // cut short: one U+FFFD
           {"gb18030", "\x81\x30XY", r + "0XY"},         // the second and later bytes read again
           {"gb18030", "\x81\x30\x81\x30", "\xC2\x80"},  // four bytes: U+0080
           {"gbk", "\x81\x30\x81\x30", "\xC2\x80"},      // gbk decodes as gb18030
           {"gb18030", "\x80", "\xE2\x82\xAC"},
           {"gb18030", "\xA6\xD9", "\xEF\xB8\x90"},  // GB18030-2022: U+FE10, no longer Private Use
           {"gbk", "\xFE\x59", "\xE9\xBE\xB4"},      // and U+9FB4
           {"big5", "\x81XY", r + "XY"},
           {"big5", "\x88\x62", "\xC3\x8A\xCC\x84"},   // two code points for one pair
           {"euc-jp", "\x8E\x80X", r + "X"},           // a non-ASCII trail byte is not read again
           {"euc-jp", "\x8F\xA2\xAF", "\xCB\x98"},     // JIS X 0212
           {"shift_jis", "\xF0\x40", "\xEE\x80\x80"},  // user-defined area: Private Use
           {"euc-kr", "\x81\x5B", r + "["},
           {"iso-2022-jp", "\x1B$B\x30\x21\x1B(Bx", "\xE4\xBA\x9Cx"},
           {"iso-2022-jp", "\x1B$B\x1B(Bx", r + "x"},  // two escapes with nothing between
           {"iso-2022-jp", "\x1B$", r + "$"},
           {"iso-8859-8-i", "\xE0", "\xD7\x90"},
       }) {
    EXPECT_EQ(decode_legacy(c.encoding, c.bytes), c.text) << c.encoding;
  }
}

}  // namespace
}  // namespace orv::services
