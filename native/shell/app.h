// What the running application hands to the setup step, the command router and the shutdown.
#pragma once

#include <cstdint>

#include "manifest/app_config.h"
#include "native/platform/app_paths.h"
#include "native/platform/desktop.h"
#include "native/platform/log.h"

namespace orv::shell {

// The backend port, chosen once at start and never changed.
class AppState {
 public:
  explicit AppState(std::uint16_t backend_port) : backend_port_(backend_port) {}
  std::uint16_t backend_port() const { return backend_port_; }

 private:
  const std::uint16_t backend_port_;
};

// The shared objects of the application, in the order start-up stores them. The engine manager, the terminal
// sessions and the protected store join here, after `state`.
struct SharedObjects {
  AppState state;
};

struct App {
  const manifest::AppContext& context;
  const platform::AppPaths& paths;
  platform::LineLog& log;          // the start-up log
  platform::StatusSink& splash;    // the splash status line (and the log)
  platform::DesktopApp& desktop;   // windows, run-on-main, events to the pages
  SharedObjects& shared;
};

}  // namespace orv::shell
