// The texts of the desktop integration: the desktop entry and the user's list of default handlers.
#pragma once

#include <string>
#include <string_view>

#include "native/platform/deep_link_registration.h"

namespace orv::platform::linux_os {

// One argument of an Exec line, as the Desktop Entry rules want it: quoted when it holds a reserved
// character (with ", `, $ and \ escaped inside the quotes), "%" doubled, and then escaped once more as a
// string value of the entry file (backslash, newline, tab, carriage return).
std::string quote_exec_argument(std::string_view argument);

// "x-scheme-handler/<scheme>" for each scheme, each followed by ";".
std::string scheme_mime_types(const DeepLinkRegistration& registration);

// The whole desktop entry: the executable quoted, the address passed only through %u.
std::string desktop_entry_text(const DeepLinkRegistration& registration);

// The text of a mimeapps.list with `desktop_id` as the default handler of `mime_type` and first among its
// added associations, and no longer among its removed ones. Every other line stays as it was.
std::string with_default_handler(std::string_view mimeapps, std::string_view mime_type, std::string_view desktop_id);

// A scheme name as URLs allow it: a letter, then letters, digits, "+", "-" or ".".
bool valid_scheme(std::string_view scheme);

}  // namespace orv::platform::linux_os
