#include "native/shell/startup_hooks.h"

namespace orv::shell {

void setup_app(App& app) {
  app.log.line("setup: begin");
  app.splash.status("Initializing…");
  app.log.line("setup: end");
}

void shutdown_app_children(App&) {}

}  // namespace orv::shell
