// What the running application hands to the setup step, the command router and the shutdown.
#pragma once

#include <cstdint>
#include <memory>

#include "manifest/app_config.h"
#include "native/base/log.h"
#include "native/engine/engine.h"
#include "native/platform/app_paths.h"
#include "native/platform/desktop.h"
#include "native/platform/private_files.h"
#include "native/platform/process.h"
#include "native/platform/process_info.h"
#include "native/shell/app_state.h"
#include "native/shell/background_tasks.h"
#include "native/shell/deep_links.h"
#include "native/shell/protected_store.h"
#include "native/shell/startup.h"
#include "native/terminal/ide_terminal_manager.h"

namespace orv::shell {

// The shared objects of the application, in the order start-up stores them. The engine manager, the terminal
// sessions and the protected store join here, after `state`.
struct SharedObjects {
  AppState state;
  engine::PythonBackendManager engine{};                      // the engine's child process and its process groups
  std::shared_ptr<terminal::IdeTerminalManager> terminals{};  // the IDE's terminal sessions
  std::unique_ptr<platform::PrivateFiles> private_files{};
  std::unique_ptr<ProtectedStore> protected_store{};
  std::unique_ptr<platform::ProcessInfo> process_info{};
  BackgroundTasks background{};                   // commands that answer later; joined before the objects above go
  std::unique_ptr<DeepLinkService> deep_links{};  // set once the desktop exists
  // The spawner of the engine's processes and the start-up sequence that uses it, made by run() once the
  // windows' host exists. Every fork happens on the spawner's one long-lived thread, because a child's
  // parent-death signal is tied to the thread that forked it; so the spawner is made first and goes last.
  std::unique_ptr<platform::ProcessSpawner> spawner{};
  std::unique_ptr<Startup> startup{};
};

struct App {
  const manifest::AppContext& context;
  const platform::AppPaths& paths;
  base::LineLog& log;             // the start-up log
  base::StatusSink& splash;       // the splash status line (and the log)
  platform::DesktopApp& desktop;  // windows, run-on-main, events to the pages
  SharedObjects& shared;
};

}  // namespace orv::shell
