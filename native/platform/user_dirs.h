// The user's well-known folders as the XDG user-directories file ("user-dirs.dirs") names them. Its lines read
// NAME="$HOME/sub" or NAME="/absolute", as a POSIX shell would assign them; nothing else counts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::platform {

// The folder the file assigns to `name` (e.g. "XDG_DOCUMENTS_DIR"), "$HOME" expanded with `home`; nothing
// when the file does not assign it, assigns it in another form, or needs an unknown home.
std::optional<std::filesystem::path> xdg_user_dir(std::string_view user_dirs_text, std::string_view name,
                                                  const std::optional<std::filesystem::path>& home);

// The Documents folder: XDG_DOCUMENTS_DIR of the file's text (when there is one), else the home folder.
std::optional<std::filesystem::path> documents_folder(const std::optional<std::string>& user_dirs_text,
                                                      const std::optional<std::filesystem::path>& home);

}  // namespace orv::platform
