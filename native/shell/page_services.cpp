/*
 * Builds the services from one set of parts and registers their commands together. The platform
 * parts are moved in first, and the dialog, opener and file services are then made from what they
 * hold, so the order of the members matters.
 */
#include "native/shell/page_services.h"

#include "manifest/capabilities.h"
#include "native/shell/diagnose_command.h"

namespace orv::shell {
namespace {

// Runs in the constructor's initializer list after other parts have been moved out, so it may read
// just those that are still whole: the port, the host and the origins.
services::HttpServiceOptions http_options(const PageServiceParts& parts) {
  services::HttpServiceOptions options;
  options.url_patterns = base::page_http_url_patterns({.engine_port = parts.engine_port,
                                                       .ai_api_host = parts.ai_api_host,
                                                       .ai_api_origin = parts.ai_api_origin,
                                                       .origins = parts.http_origins});
  return options;
}

}  // namespace

PageServiceParts program_page_service_parts(const std::optional<std::filesystem::path>& app_config_dir,
                                            const std::optional<std::filesystem::path>& documents_dir) {
  PageServiceParts parts;
  parts.app_config_dir = app_config_dir;
  parts.documents_dir = documents_dir;
  parts.ai_api_host = std::string(manifest::kAiApiHost);
  parts.ai_api_origin = std::string(built_ai_provider_origin());
  parts.platform = platform::make_page_platform("Orvantelix");
  return parts;
}

// Members are initialized in the order the class declares them, whatever the order here. platform_
// has to stay ahead of dialogs_, opener_ and fs_, which are built from it.
PageServices::PageServices(PageServiceParts parts)
    : platform_(std::move(parts.platform)),
      diagnose_limits_(parts.diagnose_limits),
      dialogs_(*platform_.dialogs),
      opener_(*platform_.launcher),
      fs_(std::move(parts.app_config_dir), platform_.replace_file),
      path_(std::move(parts.documents_dir)),
      http_(http_options(parts)),
      async_runtime_(parts.async_threads) {}

void PageServices::register_commands(base::CommandRegistry& registry) {
  // The command keeps a reference to the pool, so the registry must not run it once this object is
  // gone.
  register_diagnose_backend_http(registry, async_runtime_, diagnose_limits_);
  http_.register_commands(registry);
  fs_.register_commands(registry);
  path_.register_commands(registry);
  dialogs_.register_commands(registry);
  opener_.register_commands(registry);
}

}  // namespace orv::shell
