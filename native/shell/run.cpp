#include "native/shell/run.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "native/base/url_scope.h"
#include "native/platform/deep_link_registration.h"
#include "native/platform/single_instance.h"
#include "native/platform/system.h"
#include "native/shell/command_router.h"
#include "native/shell/native_commands.h"
#include "native/shell/page_services.h"
#include "native/shell/panic.h"
#include "native/shell/startup_hooks.h"
#include "native/shell/startup_log.h"
#include "native/shell/terminal_commands.h"
#include "native/shell/window_commands.h"
#include "native/shell/window_theme.h"

namespace orv::shell {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
// Under the application data folder: the browsing data of windows that show remote pages.
constexpr const char* kWebviewWindowsFolder = "webview-windows";

// The body of the context thread: builds the context; a failure ends the thread as a panic.
std::optional<manifest::AppContext> run_context_builder_thread(const manifest::ContextConstants& constants) {
  try {
    auto context = manifest::build_app_context(constants);
    if (context) return std::move(context.value());
    log_panic(context.error());
  } catch (const std::exception& e) {
    log_panic(e.what());
  }
  return std::nullopt;
}

// What the page of `main` hears when the window manager closes it: it saves what is pending and closes the
// window itself; the shell closes it anyway 5 s later.
constexpr const char* kAppCloseRequestedEvent = "app-close-requested";
constexpr std::chrono::milliseconds kCloseHold{5000};

std::vector<platform::WindowSpec> window_specs(const std::vector<manifest::WindowConfig>& windows,
                                               platform::ColorScheme scheme) {
  std::vector<platform::WindowSpec> specs;
  for (const auto& w : windows) {
    if (!w.create) continue;
    specs.push_back(platform::WindowSpec{
        .label = w.label,
        .url = w.url,
        .title = w.title,
        .width = w.width,
        .height = w.height,
        .center = w.center,
        .resizable = w.resizable,
        .maximizable = w.maximizable,
        .minimizable = w.minimizable,
        .closable = w.closable,
        .visible = w.visible,
        .decorations = w.decorations,
        .always_on_top = w.always_on_top,
        .focus = w.focus,
        .maximized = w.maximized,
        .skip_taskbar = w.skip_taskbar,
        .background = window_background(w.label, scheme),
        .bridge = true,  // the program's own pages
        .close_request_event = w.label == "main" ? kAppCloseRequestedEvent : "",
        .close_hold = kCloseHold,
    });
  }
  return specs;
}

}  // namespace

void on_second_instance(App& app, const std::vector<std::string>& argv, const std::string&) {
  if (app.shared.deep_links) app.shared.deep_links->handle_cli(argv);
  app.log.line("single-instance argv: " + debug_list(argv));
}

void register_program_commands(base::CommandRegistry& registry, App& app) {
  register_native_commands(registry, app.shared.state, *app.shared.process_info);
  register_protected_store_commands(registry, *app.shared.protected_store);
  std::optional<std::filesystem::path> webview_data;
  if (app.paths.app_data_dir) webview_data = *app.paths.app_data_dir / kWebviewWindowsFolder;
  register_window_commands(registry, app.desktop, app.desktop, webview_data, &app.log);
  if (app.shared.deep_links) app.shared.deep_links->register_commands(registry);
  register_terminal_commands(registry, app.shared.terminals);
  register_native_theme_command(
      registry, [&desktop = app.desktop](platform::ColorScheme scheme) { desktop.set_color_scheme(scheme); });
}

std::unique_ptr<base::CommandBus> program_router(App& app) {
  auto router = std::make_unique<CommandRouter>(app.context.permissions);
  register_program_commands(*router, app);
  return router;
}

std::optional<std::string> loopback_http_base(std::string_view url) {
  static const std::regex kLoopback(R"(^http://(127\.0\.0\.1|localhost|\[::1\]):([0-9]{1,5})/*$)");
  std::cmatch m;
  if (!std::regex_match(url.data(), url.data() + url.size(), m, kLoopback)) return std::nullopt;
  const unsigned long port = std::stoul(m[2].str());
  if (port == 0 || port > 65535) return std::nullopt;
  return "http://" + m[1].str() + ":" + std::to_string(port);
}

namespace {

// A fixed global the page scripts read; it exists before any of them runs and cannot be changed by them.
std::string page_constant_script(std::string_view name, const std::string& value) {
  return "Object.defineProperty(window,'" + std::string(name) + "',{value:" + nlohmann::json(value).dump() +
         ",writable:false,configurable:false});";
}

// The loopback address an environment variable gives in automation runs; anything else is refused aloud.
std::optional<std::string> automation_loopback_setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  auto base = loopback_http_base(value);
  if (!base) std::fprintf(stderr, "%s ignored: not an http address on the loopback interface\n", name);
  return base;
}

}  // namespace

std::string remote_server_page_script(const std::string& base_url) {
  return page_constant_script("__ORVANTELIX_REMOTE_SERVER_URL__", base_url);
}

std::string ai_provider_page_script(const std::string& base_url) {
  return page_constant_script("__ORVANTELIX_AI_PROVIDER_ORIGIN__", base_url);
}

RunOptions program_run_options(int argc, char** argv) {
  RunOptions options;
  options.argv.assign(argv, argv + argc);
  options.setup = setup_app;
  options.shutdown = shutdown_app_children;
  if (const char* dev = std::getenv("ORVANTELIX_DEV_URL"); dev != nullptr && *dev != '\0') {
    const std::string_view url(dev);
    if (url.starts_with("http://") || url.starts_with("https://")) options.dev_url = std::string(url);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--dev" && !options.dev_url) options.dev_url = std::string(options.constants.dev_url);
    if (arg == "--automation") options.automation = true;
  }
  if (options.automation) {
    options.remote_server_url = automation_loopback_setting("ORVANTELIX_REMOTE_SERVER_URL");
    options.ai_provider_url = automation_loopback_setting("ORVANTELIX_AI_PROVIDER_URL");
  }
  return options;
}

namespace {

// The engine's port, chosen before anything else and announced on standard output.
std::uint16_t select_backend_port(base::LineLog& log) {
  auto port = platform::pick_loopback_port();
  if (!port) fail_startup(port.error());
  log.line("backend port selected: " + std::to_string(*port));
  std::printf("Backend will use port: %u\n", static_cast<unsigned>(*port));
  std::fflush(stdout);
  return *port;
}

// The first service: a later launch hands its command line to the running copy and ends here, before any
// window exists. Nothing when the claim cannot be made at all: then this copy runs on its own.
std::unique_ptr<platform::InstanceChannel> claim_single_instance_or_exit(const RunOptions& options,
                                                                         const platform::AppPaths& paths,
                                                                         base::LineLog& log) {
  std::error_code ec;
  const platform::LaunchRequest launch{options.argv, std::filesystem::current_path(ec).string()};
  auto claim = platform::claim_single_instance(std::string(options.constants.identifier), paths.temp_dir, launch);
  if (!claim) {
    log.line("single-instance unavailable: " + claim.error());
    return nullptr;
  }
  if (claim->outcome == platform::InstanceClaim::Outcome::HandedOver) {
    std::fflush(nullptr);
    std::exit(0);
  }
  if (claim->outcome == platform::InstanceClaim::Outcome::Unreachable) {
    log.line("single-instance: the running copy did not take the launch: " + claim->error);
    std::fprintf(stderr, "Orvantelix is already running but did not answer: %s\n", claim->error.c_str());
    std::fflush(nullptr);
    std::exit(1);
  }
  return std::move(claim->channel);
}

// Only the running copy gets here: a sign-in window left open by an earlier run that was killed has no owner
// any more, and its data folder holds the broker's session cookies.
void remove_webview_window_leftovers(const platform::AppPaths& paths, base::LineLog& log) {
  if (paths.app_data_dir) remove_oauth_window_leftovers(*paths.app_data_dir / kWebviewWindowsFolder, log);
}

void make_private_stores(SharedObjects& shared, const platform::AppPaths& paths, base::LineLog& log) {
  shared.private_files = platform::make_private_files();
  shared.protected_store = std::make_unique<ProtectedStore>(paths.app_data_dir.value_or(std::filesystem::path()),
                                                            *shared.private_files, log);
  shared.process_info = platform::make_process_info();
}

// Built on a thread of its own with a large stack; a failure ends the process.
manifest::AppContext build_context_or_exit(const manifest::ContextConstants& constants) {
  std::optional<manifest::AppContext> context;
  auto thread = platform::run_on_thread("orv-context", kContextStackBytes,
                                        [&] { context = run_context_builder_thread(constants); });
  if (!thread) fail_startup("unable to create thread with 8MiB stack: " + thread.error());
  if (!context) {
    std::fputs("error while running the application: the generated application context failed during its creation\n",
               stderr);
    std::fflush(nullptr);
    std::exit(kFailedStartExitCode);
  }
  return std::move(*context);
}

// Made before the desktop, which hands them link clicks and the pages' alert and confirm boxes; ended after
// its loop. The pages' HTTP service reaches the engine's port, not every loopback port, and the services this
// run was configured with.
std::unique_ptr<PageServices> make_page_services(const platform::AppPaths& paths, std::uint16_t port,
                                                 const RunOptions& options, base::LineLog& log) {
  PageServiceParts page_parts = program_page_service_parts(paths.app_config_dir, paths.documents_dir);
  page_parts.engine_port = port;
  // Configuring refuses any other kind of provider origin; a build that slipped past it does not start.
  if (!page_parts.ai_api_origin.empty()) {
    if (!base::ai_provider_origin_pattern(page_parts.ai_api_origin))
      fail_startup("the AI provider's origin of this build is neither https nor http on the loopback interface: " +
                   page_parts.ai_api_origin);
    log.line("AI provider of this build at " + page_parts.ai_api_origin);
  }
  for (const auto* origin : {&options.remote_server_url, &options.ai_provider_url, &options.dev_url}) {
    if (*origin) page_parts.http_origins.push_back(**origin);
  }
  return std::make_unique<PageServices>(std::move(page_parts));
}

// Only in an automation run: the stand-ins' addresses reach the pages before any page script.
void add_automation_hand_over(platform::DesktopOptions& desktop_options, const RunOptions& options,
                              base::LineLog& log) {
  if (!options.automation) return;
  log.line("automation mode: a WebDriver session may drive the program");
  if (options.remote_server_url) {
    log.line("automation mode: remote service at " + *options.remote_server_url);
    desktop_options.page_script += remote_server_page_script(*options.remote_server_url);
  }
  if (options.ai_provider_url) {
    log.line("automation mode: AI provider at " + *options.ai_provider_url);
    desktop_options.page_script += ai_provider_page_script(*options.ai_provider_url);
  }
}

platform::DesktopOptions program_desktop_options(const RunOptions& options, const manifest::AppContext& context,
                                                 const platform::AppPaths& paths, PageServices& page_services,
                                                 SharedObjects& shared, base::LineLog& log) {
  platform::DesktopOptions desktop_options;
  // The stored theme decides, before any page runs, what the windows show until their pages paint.
  desktop_options.color_scheme = stored_color_scheme(paths.app_config_dir);
  desktop_options.windows = window_specs(context.config.windows, desktop_options.color_scheme);
  desktop_options.assets = options.pages != nullptr ? options.pages : context.assets;
  desktop_options.dev_url = options.dev_url;
  if (paths.app_data_dir) {
    desktop_options.website_data_dir = *paths.app_data_dir / "webview";
    desktop_options.website_cache_dir = *paths.app_data_dir / "webview-cache";
  }
  desktop_options.icon_rgba = context.window_icon;
  desktop_options.open_external = [&log, services = &page_services](const std::string& url) {
    services->opener().open_url(url, [&log](Result<void> opened) {
      if (!opened) log.line("open url failed: " + opened.error());
    });
  };
  desktop_options.app_url_schemes = context.config.deep_link_schemes;
  desktop_options.open_app_url = [&shared](const std::string& url) {
    if (shared.deep_links) shared.deep_links->open_urls({url});
  };
  desktop_options.dialogs = &page_services.dialog_host();
  desktop_options.log = &log;
  desktop_options.automation = options.automation;
  desktop_options.page_script = options.page_script;
  desktop_options.app_name = context.config.product_name;
  desktop_options.app_version = context.config.version;
  add_automation_hand_over(desktop_options, options, log);
  return desktop_options;
}

std::unique_ptr<platform::DesktopApp> make_desktop_or_fail(platform::DesktopOptions desktop_options) {
  auto built = platform::make_desktop_app(std::move(desktop_options));
  if (!built) fail_startup("error while building the application: " + built.error());
  return std::move(built.value());
}

std::unique_ptr<DeepLinkService> make_deep_links(const RunOptions& options, const manifest::AppContext& context,
                                                 const platform::AppPaths& paths, platform::DesktopApp& desktop) {
  const std::string identifier(options.constants.identifier);
  const std::string product(context.config.product_name);
  return std::make_unique<DeepLinkService>(
      context.config.deep_link_schemes, options.argv, desktop,
      [&paths, identifier, product](const std::vector<std::string>& schemes) -> Result<void> {
        if (!paths.executable) return Err{paths.executable.error()};
        return platform::register_deep_link_schemes(
            {.app_id = identifier, .name = product, .executable = *paths.executable, .schemes = schemes});
      });
}

// The terminal sessions send their events through the desktop, which lives until the process ends.
std::shared_ptr<terminal::IdeTerminalManager> make_terminals(const platform::AppPaths& paths,
                                                             platform::DesktopApp& desktop) {
  return terminal::IdeTerminalManager::create(terminal::TerminalServices{
      .events = std::shared_ptr<platform::EventSink>(std::shared_ptr<void>(), &desktop),
      .consoles = platform::make_system_pseudo_consoles(),
      .profile_folder = [home = paths.home_dir] { return home; },
  });
}

// The pages' calls go through the router, which holds the program's, the desktop's and the page services'
// commands.
void connect_commands(platform::DesktopApp& desktop, base::CommandBus& router, PageServices& page_services) {
  desktop.register_commands(router);
  page_services.register_commands(router);
  desktop.set_dispatcher(&router);
}

// The shutdown step runs when the loop is asked to end and again when it ends.
void run_shutdown_on_exit(App& app, const std::function<void(App&)>& shutdown) {
  app.desktop.on_run_event([&app, &shutdown](platform::RunEvent event) {
    if (shutdown && (event == platform::RunEvent::ExitRequested || event == platform::RunEvent::Exit)) shutdown(app);
  });
}

// A later launch's command line reaches the running copy on its main thread.
void hand_later_launches_to(App& app, platform::InstanceChannel& instance) {
  instance.set_handler([&app](platform::LaunchRequest launch) {
    app.desktop.run_on_main([&app, launch = std::move(launch)] { on_second_instance(app, launch.argv, launch.cwd); });
  });
}

// After the loop: the services' threads stop, the sign-in windows' data goes, the children end; then the
// process ends with the loop's exit code.
[[noreturn]] void shut_down_and_exit(int code, std::unique_ptr<platform::InstanceChannel>& instance,
                                     std::unique_ptr<PageServices>& page_services, SharedObjects& shared,
                                     const platform::AppPaths& paths, base::LineLog& log) {
  instance.reset();
  page_services.reset();  // stops their threads before the process ends
  // The web engine's network process may still write a closed sign-in window's cookies after that window's
  // folder was removed; on the way out every such folder goes once more.
  remove_webview_window_leftovers(paths, log);
  // Ends the children if that has not happened yet and stops the sequence's worker, then the spawner's thread.
  shared.startup.reset();
  shared.spawner.reset();
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace

void run(RunOptions options) {
  const platform::AppPaths paths = platform::resolve_app_paths(std::string(options.constants.identifier));
  StartupLog log(paths.temp_dir / kStartupLogName);
  log.line("run(): enter");
  install_panic_handler(log.file());
  const std::uint16_t port = select_backend_port(log);

  log.line("run(): assembling the application");
  std::unique_ptr<platform::InstanceChannel> instance = claim_single_instance_or_exit(options, paths, log);
  remove_webview_window_leftovers(paths, log);
  SharedObjects shared{.state = AppState{port}};
  make_private_stores(shared, paths, log);
  const manifest::AppContext context = build_context_or_exit(options.constants);
  std::unique_ptr<PageServices> page_services = make_page_services(paths, port, options, log);
  std::unique_ptr<platform::DesktopApp> desktop_app =
      make_desktop_or_fail(program_desktop_options(options, context, paths, *page_services, shared, log));
  platform::DesktopApp& desktop = *desktop_app;
  shared.deep_links = make_deep_links(options, context, paths, desktop);
  shared.terminals = make_terminals(paths, desktop);

  SplashStatus splash(log, desktop);
  App app{context, paths, log, splash, desktop, shared};
  shared.spawner = platform::make_process_spawner();
  shared.startup = make_startup(app, *shared.spawner);
  std::unique_ptr<base::CommandBus> router = options.make_router ? options.make_router(app) : program_router(app);
  connect_commands(desktop, *router, *page_services);
  run_shutdown_on_exit(app, options.shutdown);
  if (instance) hand_later_launches_to(app, *instance);

  const int code = desktop.run([&] {
    log.line("run(): windows created");
    if (options.setup) options.setup(app);
  });
  shut_down_and_exit(code, instance, page_services, shared, paths, log);
}

}  // namespace orv::shell
