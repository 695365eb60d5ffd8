// The process entry's work: choose the backend port, assemble the application, build the application context
// on a thread of its own, and run the event loop until the application exits.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manifest/app_config.h"
#include "native/base/command_bus.h"
#include "native/platform/asset_serving.h"
#include "native/shell/app.h"

namespace orv::shell {

struct RunOptions {
  manifest::ContextConstants constants{};
  // The command line, the program first: a later launch hands it to the running copy, and the deep links
  // among it are the ones the program was started with.
  std::vector<std::string> argv;
  // The pages under the local origin; nothing: the packed web build of the context.
  const platform::AssetSource* pages = nullptr;
  // Pages come from this development server instead.
  std::optional<std::string> dev_url;
  // A WebDriver server drives the program ("--automation"): the windows may be handed to its session.
  bool automation = false;
  // Base address of the remote service that the pages use instead of the built one; only honoured together
  // with `automation`, for test runs against a local stand-in.
  std::optional<std::string> remote_server_url;
  // Origin of the AI provider's API that the pages use instead of the built one; the same terms as above.
  std::optional<std::string> ai_provider_url;
  // Runs before any page script in every window of the program's pages, ahead of the automation hand-over.
  std::string page_script;
  // The command bus behind the bridge; nothing: the permission-checking router with the program's commands.
  std::function<std::unique_ptr<base::CommandBus>(App&)> make_router;
  // Runs once on the main thread after the windows exist.
  std::function<void(App&)> setup;
  // Runs on ExitRequested and on Exit.
  std::function<void(App&)> shutdown;
};

// Called in the running copy, on the main thread, when the program is launched again: the deep-link service
// gets the command line, and it is logged. Nothing else: no window is shown or focused, `cwd` is not used.
void on_second_instance(App& app, const std::vector<std::string>& argv, const std::string& cwd);

// Registers every command the program serves to its pages.
void register_program_commands(base::CommandRegistry& registry, App& app);

// The router with the program's own commands and the permission tables of the context.
std::unique_ptr<base::CommandBus> program_router(App& app);

// What the program itself runs with: the program's router, setup step and shutdown; "--dev" or the
// environment variable ORVANTELIX_DEV_URL load the pages from the development server. "--automation" lets a
// WebDriver server drive the program; only then the environment variable ORVANTELIX_REMOTE_SERVER_URL (an
// http address on the loopback interface) points the pages at another remote service, and
// ORVANTELIX_AI_PROVIDER_URL (the same kind of address) at another AI provider.
RunOptions program_run_options(int argc, char** argv);

// An http address on the loopback interface ("http://127.0.0.1:N", "http://localhost:N", "http://[::1]:N"),
// without a trailing "/"; nothing for any other text.
std::optional<std::string> loopback_http_base(std::string_view url);

// The script that hands the remote service's address to the pages before their own scripts run.
std::string remote_server_page_script(const std::string& base_url);

// The script that hands the AI provider's API origin to the pages before their own scripts run.
std::string ai_provider_page_script(const std::string& base_url);

// Never returns: the process ends with the application's exit code, or with 101 when the start fails.
[[noreturn]] void run(RunOptions options);

}  // namespace orv::shell
