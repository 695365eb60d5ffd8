// The services the pages reach through commands, assembled in one place: the engine diagnosis
// (`diagnose_backend_http`) and the http, fs, dialog and opener services. The desktop host supplies the
// platform parts, creates this once before the event loop starts, registers its commands and keeps it for the
// application's lifetime; it also hands link clicks to opener() and the pages' alert and confirm boxes to
// dialog_host().
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "native/platform/bridge.h"
#include "native/platform/dialogs.h"
#include "native/platform/fs_service.h"
#include "native/platform/http_diagnose.h"
#include "native/platform/http_service.h"
#include "native/platform/opener.h"
#include "native/platform/text_decoding.h"
#include "native/platform/url_scope.h"
#include "native/platform/worker_pool.h"

namespace orv::shell {

struct PageServiceParts {
  std::optional<std::filesystem::path> app_config_dir;  // the base folder "AppConfig"
  std::string ai_api_host = std::string(platform::kDefaultAiApiHost);
  platform::ReplaceFileFn replace_file;
  const platform::LegacyDecoder* legacy_decoder = nullptr;  // must outlive the services
  std::unique_ptr<platform::DialogHost> dialog_host;
  std::unique_ptr<platform::UrlLauncher> launcher;
  platform::DiagnoseLimits diagnose_limits;
  std::size_t async_threads = 4;
};

class PageServices {
 public:
  explicit PageServices(PageServiceParts parts);

  void register_commands(platform::CommandRegistry& registry);

  platform::OpenerService& opener() { return opener_; }
  platform::DialogHost& dialog_host() { return *dialog_host_; }

 private:
  const platform::LegacyDecoder* legacy_decoder_;
  platform::DiagnoseLimits diagnose_limits_;
  std::unique_ptr<platform::DialogHost> dialog_host_;
  std::unique_ptr<platform::UrlLauncher> launcher_;
  platform::DialogService dialogs_;
  platform::OpenerService opener_;
  platform::FsService fs_;
  platform::HttpService http_;
  platform::WorkerPool async_runtime_;  // last: stopped first, while everything its tasks use is still there
};

}  // namespace orv::shell
