#include "native/shell/startup_hooks.h"

namespace orv::shell {

void setup_app(App& app) {
  app.log.line("setup: begin");
  app.splash.status("Initializing…");
  app.log.line("setup: end");
}

void shutdown_app_children(App& app) {
  // Last step: the shells of the terminal sessions end with the program, without exit events.
  if (app.shared.terminals) app.shared.terminals->kill_all_sessions();
}

}  // namespace orv::shell
