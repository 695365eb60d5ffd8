/*
 * Checks that bytes in older character sets become UTF-8 when decode_text is handed the iconv
 * decoder as its third argument.
 */
#include "native/platform/linux/iconv_decoder.h"

#include <gtest/gtest.h>

#include "native/services/text_decoding.h"

namespace orv::services {
namespace {

using platform::LegacyDecoder;

TEST(IconvDecoder, DecodesLegacyEncodingsWithReplacements) {
  const LegacyDecoder& d = platform::linux_os::iconv_decoder();
  EXPECT_EQ(decode_text("\xB1\xE6", "iso-8859-2", &d), "\xC4\x85\xC4\x87");                 // a and c with marks
  EXPECT_EQ(decode_text("\xD0\xD2\xC9", "koi8-r", &d), "\xD0\xBF\xD1\x80\xD0\xB8");         // Cyrillic
  EXPECT_EQ(decode_text("\x93\xFA\x96\x7B", "shift_jis", &d), "\xE6\x97\xA5\xE6\x9C\xAC");  // Japan
  EXPECT_EQ(decode_text("\x81", "windows-1250", &d), "\xC2\x81");                           // unassigned: C1 control
  // In shift_jis 0x82 opens a two-byte pair; without its second byte it gives one U+FFFD, and the
  // a before it stays.
  EXPECT_EQ(decode_text("a\x82", "shift_jis", &d), "a\xEF\xBF\xBD");                        // cut short
  // An unknown encoding gives nullopt, which can't be mistaken for empty text.
  EXPECT_EQ(d.decode("no-such", "x"), std::nullopt);
}

}  // namespace
}  // namespace orv::services
