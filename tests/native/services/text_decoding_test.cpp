/*
 * Checks the steps that turn received bytes into UTF-8 text: taking the charset out of a
 * Content-Type value, mapping that label to an encoding, and decoding. The functions are called
 * directly and share no state, so the cases are independent tables.
 */
#include "native/services/text_decoding.h"

#include <gtest/gtest.h>

namespace orv::services {
namespace {

TEST(TextDecoding, LabelsFollowTheEncodingStandard) {
  struct Case {
    std::string_view label;
    std::optional<std::string_view> encoding;
  };
  // Case and surrounding spaces do not matter. Several labels share one encoding: latin1 and
  // us-ascii both mean windows-1252, and utf-16 without a byte order means little-endian. Unknown
  // and empty labels give nullopt.
  for (const auto& c : std::vector<Case>{{"utf-8", "utf-8"},
                                         {" UTF8 ", "utf-8"},
                                         {"ISO-8859-1", "windows-1252"},
                                         {"latin1", "windows-1252"},
                                         {"us-ascii", "windows-1252"},
                                         {"iso-8859-9", "windows-1254"},
                                         {"Shift_JIS", "shift_jis"},
                                         {"utf-16", "utf-16le"},
                                         {"iso-2022-kr", "replacement"},
                                         {"klingon", std::nullopt},
                                         {"", std::nullopt}}) {
    EXPECT_EQ(encoding_for_label(c.label), c.encoding) << c.label;
  }
}

TEST(TextDecoding, CharsetParameterIsFoundInAnyForm) {
  // The value comes back in the case it was written in, without quotes; only the parameter name is
  // matched regardless of case.
  EXPECT_EQ(charset_of_content_type("text/plain; charset=ISO-8859-1"), "ISO-8859-1");
  EXPECT_EQ(charset_of_content_type("text/plain;format=flowed;CHARSET=\"utf-8\""), "utf-8");
  EXPECT_EQ(charset_of_content_type("application/json"), std::nullopt);
  EXPECT_EQ(charset_of_content_type(""), std::nullopt);
}

TEST(TextDecoding, DecodesByBomThenLabelThenUtf8) {
  struct Case {
    std::string bytes, label, text;
  };
  const std::string e_acute = "\xC3\xA9";
  // Texts with NUL bytes carry an explicit length, or they would end at the first NUL. Literals
  // are split before caf because c, a and f are hex digits and would be read into the escape. The
  // units D83D and DE00 join to U+1F600. Under hz-gb-2312 the whole input becomes a single U+FFFD,
  // however long it is.
  for (const auto& c : std::vector<Case>{
           {"caf\xE9", "iso-8859-1", "caf" + e_acute},
           {"\x80\x9F", "windows-1252", "\xE2\x82\xAC\xC5\xB8"},  // euro sign, Y with diaeresis
           {"caf\xC3\xA9", "", "caf" + e_acute},
           {"caf\xC3\xA9", "no-such-charset", "caf" + e_acute},
           {"\xEF\xBB\xBF"
            "caf\xC3\xA9",
            "iso-8859-1", "caf" + e_acute},  // a BOM wins over the label
           {std::string("\xFF\xFE"
                        "c\0\xE9\0",
                        6),
            "", "c" + e_acute},
           {std::string("\xFE\xFF\0c\0\xE9", 6), "utf-8", "c" + e_acute},
           {std::string("c\0=\xD8\0\xDE", 6), "utf-16le", "c\xF0\x9F\x98\x80"},  // surrogate pair
           {std::string("\0c\xD8\x3D", 4), "utf-16be", "c\xEF\xBF\xBD"},         // lone lead surrogate at the end
           {"abc", "hz-gb-2312", "\xEF\xBF\xBD"},
           {"\xB1", "latin2", "\xC4\x85"},
           {"\xB1", "koi8-r", "\xE2\x95\xA0"},
           {"\xB1", "no-such-charset", "\xEF\xBF\xBD"},  // unknown label: read as UTF-8
       }) {
    EXPECT_EQ(decode_text(c.bytes, c.label), c.text) << c.label;
  }
}

}  // namespace
}  // namespace orv::services
