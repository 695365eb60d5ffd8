// The deep-link service: which of the program's URLs it was started with (asked for once), the URLs that
// later launches and the program's windows hand over (raised as an event for the pages), and the
// registration of the schemes with the desktop.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/command_bus.h"
#include "native/base/result.h"
#include "native/platform/host.h"

namespace orv::shell {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// The arguments that are URLs of one of the schemes (compared without regard to case), in their order.
std::vector<std::string> deep_link_urls(const std::vector<std::string>& args, const std::vector<std::string>& schemes);

class DeepLinkService {
 public:
  // Registers the schemes with the operating system for the current user; an error text when it cannot.
  using Registrar = std::function<Result<void>(const std::vector<std::string>& schemes)>;

  DeepLinkService(std::vector<std::string> schemes, const std::vector<std::string>& launch_args,
                  platform::EventSink& events, Registrar registrar);

  const std::vector<std::string>& schemes() const { return schemes_; }

  // The URLs the process was started with, once: later asks, and a start without any, give nothing.
  // Thread-safe.
  std::optional<std::vector<std::string>> take_current();

  // A later launch's command line: the URLs of the schemes among it are raised as one event.
  void handle_cli(const std::vector<std::string>& args);

  // URLs opened while the program runs: raised as one event (nothing for an empty list).
  void open_urls(const std::vector<std::string>& urls);

  // Registers every configured scheme; callable from any thread.
  Result<void> register_all();

  // "plugin:deep-link|get_current".
  void register_commands(base::CommandRegistry& registry);

 private:
  std::vector<std::string> schemes_;
  platform::EventSink& events_;
  Registrar registrar_;
  std::mutex mutex_;
  std::optional<std::vector<std::string>> launch_urls_;
};

// The debug form of a list of texts: each in double quotes with JSON escapes, separated by ", ", in brackets.
std::string debug_list(const std::vector<std::string>& texts);

}  // namespace orv::shell
