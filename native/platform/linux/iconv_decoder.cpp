/*
 * Converts bytes in a named legacy encoding to UTF-8 through iconv. A decode call looks the name
 * up in a fixed table, opens a descriptor of its own, converts the input in buffer-sized pieces
 * and puts a replacement where bytes are malformed. Only an unknown name or an encoding iconv
 * cannot open gives no result; bad input still gives text.
 */
#include "native/platform/linux/iconv_decoder.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "native/base/text.h"

namespace orv::platform::linux_os {
namespace {

// The lookup is an exact comparison, so callers must pass the encoding in lower case, as the table
// spells it.
struct Name {
  std::string_view encoding;
  const char* iconv_name;
};

// The C library's names for the encodings that the standard defines and that are not decoded natively.
constexpr auto kNames = std::to_array<Name>({
    {"ibm866", "IBM866"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"koi8-r", "KOI8-R"},
    {"koi8-u", "KOI8-RU"},
    {"macintosh", "MACINTOSH"},
    {"windows-874", "CP874"},
    {"windows-1250", "CP1250"},
    {"windows-1251", "CP1251"},
    {"windows-1253", "CP1253"},
    {"windows-1254", "CP1254"},
    {"windows-1255", "CP1255"},
    {"windows-1256", "CP1256"},
    {"windows-1257", "CP1257"},
    {"windows-1258", "CP1258"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"gbk", "GB18030"},
    {"gb18030", "GB18030"},
    {"big5", "BIG5-HKSCS"},
    {"euc-jp", "EUC-JP"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"shift_jis", "CP932"},
    {"euc-kr", "CP949"},
});

bool is_windows_code_page(std::string_view encoding) { return encoding.starts_with("windows-"); }

// Owns one conversion descriptor. Copying is off because two owners would close it twice.
class IconvHandle {
 public:
  explicit IconvHandle(const char* from) : cd_(iconv_open("UTF-8", from)) {}
  ~IconvHandle() {
    if (ok()) iconv_close(cd_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  // iconv_open reports failure as -1 cast to the descriptor type, not as null.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

class IconvDecoder final : public LegacyDecoder {
 public:
  std::optional<std::string> decode(std::string_view encoding, std::string_view bytes) const override {
    const char* name = nullptr;
    for (const auto& n : kNames)
      if (n.encoding == encoding) name = n.iconv_name;
    if (name == nullptr) return std::nullopt;
    IconvHandle cd(name);  // a descriptor per call: iconv state is not shareable between threads
    if (!cd.ok()) return std::nullopt;

    std::string out;
    std::array<char, 4096> buffer{};
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; the input is not written
    std::size_t in_left = bytes.size();
    auto drain = [&](char* end) { out.append(buffer.data(), end); };
    // Each pass starts with an empty buffer, and iconv itself moves the input position on. Empty
    // input skips the loop and gives an empty string.
    while (in_left > 0) {
      char* dst = buffer.data();
      std::size_t dst_left = buffer.size();
      std::size_t rc = iconv(cd.get(), &in, &in_left, &dst, &dst_left);
      // What was converted before a stop is kept, whether the call succeeded or not.
      drain(dst);
      if (rc != static_cast<std::size_t>(-1)) continue;
      // The buffer is full but input remains; the next pass goes on from there.
      if (errno == E2BIG) continue;
      if (errno == EILSEQ) {
        // Single-byte code pages map their unassigned bytes in 0x80..0x9F to the C1 controls.
        auto b = static_cast<unsigned char>(*in);
        // For a "windows-" encoding a rejected 0x81 becomes U+0081, while a rejected 0xD2, or
        // either byte in another encoding, becomes U+FFFD.
        base::append_utf8(out,
                          is_windows_code_page(encoding) && b >= 0x80 && b <= 0x9F ? char32_t{b} : char32_t{0xFFFD});
        // Only one byte is skipped, so a valid character right after the bad byte is still
        // decoded.
        ++in;
        --in_left;
        // Puts the descriptor back in its initial shift state before it continues.
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        continue;
      }
      base::append_utf8(out, 0xFFFD);  // EINVAL: cut short at the end
      break;
    }
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    iconv(cd.get(), nullptr, nullptr, &dst, &dst_left);  // flush a stateful encoding
    drain(dst);
    return out;
  }
};

}  // namespace

const LegacyDecoder& iconv_decoder() {
  static const IconvDecoder decoder;
  return decoder;
}

}  // namespace orv::platform::linux_os
