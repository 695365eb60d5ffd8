#include "native/shell/page_services.h"

#include "native/shell/diagnose_command.h"

namespace orv::shell {

namespace {

platform::HttpServiceOptions http_options(const std::string& ai_api_host) {
  platform::HttpServiceOptions options;
  options.url_patterns = platform::default_http_url_patterns(ai_api_host);
  return options;
}

}  // namespace

PageServices::PageServices(PageServiceParts parts)
    : legacy_decoder_(parts.legacy_decoder),
      diagnose_limits_(parts.diagnose_limits),
      dialog_host_(std::move(parts.dialog_host)),
      launcher_(std::move(parts.launcher)),
      dialogs_(*dialog_host_),
      opener_(*launcher_),
      fs_(std::move(parts.app_config_dir), std::move(parts.replace_file)),
      http_(http_options(parts.ai_api_host)),
      async_runtime_(parts.async_threads) {}

void PageServices::register_commands(platform::CommandRegistry& registry) {
  register_diagnose_backend_http(registry, async_runtime_, legacy_decoder_, diagnose_limits_);
  http_.register_commands(registry);
  fs_.register_commands(registry);
  dialogs_.register_commands(registry);
  opener_.register_commands(registry);
}

}  // namespace orv::shell
