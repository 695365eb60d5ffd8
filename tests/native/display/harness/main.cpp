// Runs the application the way the program does, with test pages from a folder and a table of test commands,
// and takes orders line by line on standard input (answers on standard output):
//   status <JSON text>        shows the text in the splash window, from another thread
//   eval <label> <script>     evaluates a script in a window's page without waiting
//   probe <label> <script>    evaluates and prints "probe <JSON value>" (or "probe-error <text>")
//   open <label> <url>        opens a window without the command bridge
//   screenshot <file>         saves the screen as PNG once the splash has painted
//   close <label>             closes a window as its close button would
//   show <label>              shows a window and gives it the focus
//   geometry <label>          prints "geometry <native id> <x> <y> <width> <height>" (the frame on the screen)
//   watch <label>             prints "destroyed <label>" when that window goes
//   quit                      ends the application
// It also prints "close-requested <label>" for the windows' close requests and "shutdown" each time the
// shutdown step runs.
// Every call that reaches the command table prints "call <window> <own|foreign> <key>"; the test command
// "report" prints "report <kind> <arguments as JSON>".
// Options: --pages <folder> (required), --broken-context (the context build fails), --page-script <script>
// (runs before any page script).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "native/platform/linux/diagnostics.h"
#include "native/shell/command_router.h"
#include "native/shell/run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using orv::Err;
using orv::Result;
using orv::base::CallerIdentity;
using orv::base::CommandReply;

std::mutex g_out;

void say(const std::string& line) {
  std::lock_guard lock(g_out);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class FolderPages final : public orv::platform::AssetSource {
 public:
  explicit FolderPages(fs::path root) : root_(std::move(root)) {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override {
    if (!path.starts_with('/') || path.find("..") != std::string_view::npos) return std::nullopt;
    fs::path file = root_ / std::string(path.substr(1));
    if (!fs::is_regular_file(file)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

 private:
  fs::path root_;
};

class RecordingRouter final : public orv::base::CommandBus {
 public:
  explicit RecordingRouter(const orv::manifest::PermissionTables& permissions) : router_(permissions) {}
  void add(const std::string& key, orv::base::CommandFn handler) override { router_.add(key, std::move(handler)); }
  void dispatch(const std::string& key, const json& args, const CallerIdentity& caller, CommandReply reply) override {
    say("call " + caller.window_label + " " + (caller.own_page ? "own" : "foreign") + " " + key);
    router_.dispatch(key, args, caller, std::move(reply));
  }

 private:
  orv::shell::CommandRouter router_;
};

void add_test_commands(orv::shell::App& app, orv::base::CommandRegistry& registry) {
  registry.add("echo", [](const json& args, const CallerIdentity&, CommandReply reply) {
    reply(args.contains("value") ? args["value"] : json());
  });
  registry.add("fail", [](const json& args, const CallerIdentity&, CommandReply reply) {
    reply(Err{args.value("message", std::string("failed"))});
  });
  registry.add("later", [](const json& args, const CallerIdentity&, CommandReply reply) {
    std::thread([args, reply] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      reply(args.contains("value") ? args["value"] : json());
    }).detach();
  });
  registry.add("report", [](const json& args, const CallerIdentity&, CommandReply reply) {
    say("report " + args.value("kind", std::string("-")) + " " + args.dump());
    reply(json());
  });
  registry.add("burst", [&app](const json& args, const CallerIdentity&, CommandReply reply) {
    const std::string event = args.value("event", std::string("burst"));
    const int count = args.value("count", 0);
    const std::string text = args.value("text", std::string());
    std::thread([&app, event, count, text] {
      for (int i = 0; i < count; ++i) app.desktop.emit(event, json{{"i", i}, {"text", text}});
      app.desktop.emit(event + "-done", json{{"count", count}});
    }).detach();
    reply(json());
  });
}

void control(orv::shell::App& app) {
  auto& desktop = app.desktop;
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    const auto split = rest.find(' ');
    const std::string first = rest.substr(0, split);
    const std::string tail = split == std::string::npos ? "" : rest.substr(split + 1);
    if (verb == "status") {
      const std::string text = json::parse(rest).get<std::string>();
      std::thread([&app, text] { app.splash.status(text); }).join();
      say("ok status");
    } else if (verb == "eval") {
      desktop.run_on_main([&desktop, first, tail] {
        auto* window = desktop.window(first);
        auto done = window != nullptr ? window->eval(tail) : Result<void>(Err{"no window"});
        say(done ? "ok eval" : "eval-error " + done.error());
      });
    } else if (verb == "probe") {
      desktop.run_on_main([&desktop, first, tail] {
        orv::platform::linux_os::evaluate_for_result(desktop, first, tail, [](Result<std::string> value) {
          say(value ? "probe " + value.value() : "probe-error " + value.error());
        });
      });
    } else if (verb == "open") {
      desktop.run_on_main([&desktop, first, tail] {
        orv::platform::WindowSpec spec{
            .label = first, .url = tail, .title = "Broker sign-in", .width = 600, .height = 500};
        auto made = desktop.create_window(spec);
        say(made ? "ok open" : "open-error " + made.error());
      });
    } else if (verb == "screenshot") {
      // After the splash has painted what it shows now.
      desktop.run_on_main([&desktop, rest] {
        orv::platform::linux_os::after_next_paint(desktop, "splash", [rest] {
          auto saved = orv::platform::linux_os::save_screen_png(rest);
          say(saved ? "ok screenshot" : "screenshot-error " + saved.error());
        });
      });
    } else if (verb == "close") {
      desktop.run_on_main([&desktop, rest] {
        auto* window = desktop.window(rest);
        auto done = window != nullptr ? window->close() : Result<void>(Err{"no window"});
        say(done ? "ok close" : "close-error " + done.error());
      });
    } else if (verb == "show") {
      desktop.run_on_main([&desktop, rest] {
        auto* window = desktop.window(rest);
        auto done = window != nullptr ? window->show() : Result<void>(Err{"no window"});
        if (done) done = window->set_focus();
        say(done ? "ok show" : "show-error " + done.error());
      });
    } else if (verb == "geometry") {
      desktop.run_on_main([&desktop, rest] {
        auto frame = orv::platform::linux_os::window_frame(desktop, rest);
        say(frame ? "geometry " + std::to_string(frame->native_id) + " " + std::to_string(frame->x) + " " +
                        std::to_string(frame->y) + " " + std::to_string(frame->width) + " " +
                        std::to_string(frame->height)
                  : "geometry-error " + frame.error());
      });
    } else if (verb == "watch") {
      desktop.run_on_main([&desktop, rest] {
        desktop.on_window_event(rest, [rest](orv::platform::WindowEvent event) {
          if (event == orv::platform::WindowEvent::Destroyed) say("destroyed " + rest);
        });
        say("ok watch");
      });
    } else if (verb == "quit") {
      break;
    }
  }
  desktop.exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<FolderPages> pages;
  orv::shell::RunOptions options;
  options.argv.assign(argv, argv + argc);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--pages" && i + 1 < argc) pages.emplace(argv[++i]);
    if (arg == "--page-script" && i + 1 < argc) options.page_script = argv[++i];
    if (arg == "--remote-url" && i + 1 < argc) options.remote_server_url = argv[++i];
    if (arg == "--broken-context") options.constants.version = "1.1";  // not a semantic version
  }
  if (pages) options.pages = &*pages;
  options.make_router = [](orv::shell::App& app) {
    auto router = std::make_unique<RecordingRouter>(app.context.permissions);
    orv::shell::register_program_commands(*router, app);
    add_test_commands(app, *router);
    return router;
  };
  options.shutdown = [](orv::shell::App&) { say("shutdown"); };
  options.setup = [](orv::shell::App& app) {
    for (const char* label : {"main", "splash"}) {
      app.desktop.on_window_event(label, [label = std::string(label)](orv::platform::WindowEvent event) {
        if (event == orv::platform::WindowEvent::CloseRequested) say("close-requested " + label);
      });
    }
    std::thread([&app] { control(app); }).detach();
    say("ready");
  };
  orv::shell::run(std::move(options));
}
