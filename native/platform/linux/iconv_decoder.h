// The legacy text encodings (ISO-8859-x, KOI8, Shift_JIS, GBK ...) through the C library's iconv.
#pragma once

#include "native/platform/legacy_decoder.h"

namespace orv::platform::linux_os {

// One shared, thread-safe instance.
const LegacyDecoder& iconv_decoder();

}  // namespace orv::platform::linux_os
