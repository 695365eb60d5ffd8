// The desktop's default handlers through GIO (no shell command line is ever built) and the file manager's
// "show items" call over D-Bus.
#pragma once

#include "native/platform/url_launcher.h"

namespace orv::platform::linux_os {

class GioUrlLauncher final : public UrlLauncher {
 public:
  void open_uri(const std::string& uri, std::function<void(Result<void>)> done) override;
  // org.freedesktop.FileManager1.ShowItems; when no file manager answers, the containing folder is opened.
  void reveal(const std::filesystem::path& path, std::function<void(Result<void>)> done) override;
};

}  // namespace orv::platform::linux_os
