#include "native/shell/startup_hooks.h"

namespace orv::shell {

void setup_app(App& app) {
  app.log.line("setup: begin");
  app.splash.status("Initializing…");
  if (app.shared.deep_links) {
    if (auto registered = app.shared.deep_links->register_all(); !registered)
      app.log.line("deep_link register_all (dev / uninstalled): " + registered.error());
  }
  app.log.line("setup: end");
}

void shutdown_app_children(App&) {}

}  // namespace orv::shell
