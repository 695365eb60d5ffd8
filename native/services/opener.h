// The URL opener ("plugin:opener|open_url" {url}, "plugin:opener|reveal_item_in_dir" {path}): hands web
// addresses, mail and phone links to the system's default handler and shows files in the file manager.
// Only http, https, mailto and tel addresses are ever opened; anything else is refused with
// "Not allowed to open url {url}". The launcher never builds a shell command line from the address.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/command_bus.h"
#include "native/base/result.h"
#include "native/platform/url_launcher.h"

namespace orv::services {

std::vector<std::string> default_opener_patterns();  // "mailto:*", "tel:*", "http://*", "https://*"

class OpenerService {
 public:
  explicit OpenerService(platform::UrlLauncher& launcher,
                         std::vector<std::string> patterns = default_opener_patterns());

  void register_commands(base::CommandRegistry& registry);

  bool admits(std::string_view url) const;
  // Opens the address when the scope admits it. The desktop host also hands the link clicks that leave the
  // page (a new browsing context, or Ctrl or Shift held) to this.
  void open_url(const std::string& url, std::function<void(Result<void>)> done);
  void reveal_item_in_dir(const std::filesystem::path& path, std::function<void(Result<void>)> done);

 private:
  platform::UrlLauncher& launcher_;
  std::vector<std::string> patterns_;
};

}  // namespace orv::services
