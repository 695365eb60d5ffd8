// The legacy encodings of the Encoding Standard decoded from its index tables with its error handling: the
// single-byte encodings, gb18030 and gbk, big5, euc-jp, iso-2022-jp, shift_jis and euc-kr.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::services {

// The bytes in the named encoding (a canonical name such as "iso-8859-2" or "shift_jis") as UTF-8, each error
// as U+FFFD; nothing when the encoding is not one of these.
std::optional<std::string> decode_legacy(std::string_view encoding, std::string_view bytes);

}  // namespace orv::services
