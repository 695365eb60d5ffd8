// The services the pages reach through commands, assembled in one place: the engine diagnosis
// (`diagnose_backend_http`) and the http, fs, dialog and opener services. Start-up creates this once before the
// event loop, registers its commands and keeps it until the loop has ended; the desktop host hands link clicks
// to opener() and the pages' alert and confirm boxes to dialog_host().
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/command_bus.h"
#include "native/base/worker_pool.h"
#include "native/platform/page_platform.h"
#include "native/services/dialogs.h"
#include "native/services/fs_service.h"
#include "native/services/http_diagnose.h"
#include "native/services/http_service.h"
#include "native/services/opener.h"
#include "native/services/path_service.h"

namespace orv::shell {

struct PageServiceParts {
  std::optional<std::filesystem::path> app_config_dir;  // the base folder "AppConfig"
  std::optional<std::filesystem::path> documents_dir;   // what the path service answers for "Document"
  std::string ai_api_host;                              // the HTTP service admits https://<host>/*
  std::string ai_api_origin;                            // or, when set, this origin (see PageHttpScope)
  std::uint16_t engine_port = 0;                        // and the engine on this loopback port
  std::vector<std::string> http_origins;                // and these configured origins (see PageHttpScope)
  platform::PagePlatform platform;
  services::DiagnoseLimits diagnose_limits;
  std::size_t async_threads = 8;  // diagnoses that run at once; more wait their turn
};

// The AI provider's origin that the program and its pages were built with (the build setting
// ORV_AI_PROVIDER_ORIGIN, given the pages' VITE_AI_PROVIDER_ORIGIN); empty: the provider's own https origin.
std::string_view built_ai_provider_origin();

// The parts the program runs with: the AI provider's host of the capabilities, the provider origin of the build
// and the operating system's parts. The engine's port and the configured origins are the caller's to set.
PageServiceParts program_page_service_parts(const std::optional<std::filesystem::path>& app_config_dir,
                                            const std::optional<std::filesystem::path>& documents_dir = std::nullopt);

class PageServices {
 public:
  explicit PageServices(PageServiceParts parts);

  void register_commands(base::CommandRegistry& registry);

  services::OpenerService& opener() { return opener_; }
  platform::DialogHost& dialog_host() { return *platform_.dialogs; }

 private:
  platform::PagePlatform platform_;
  services::DiagnoseLimits diagnose_limits_;
  services::DialogService dialogs_;
  services::OpenerService opener_;
  services::FsService fs_;
  services::PathService path_;
  services::HttpService http_;
  base::WorkerPool async_runtime_;  // last: stopped first, while everything its tasks use is still there
};

}  // namespace orv::shell
