/*
 * Connects the Startup sequence to the application's objects. make_startup fills the services from
 * App, and the two hooks forward to the instance held in app.shared.startup, which must be set
 * before either is called.
 */
#include "native/shell/startup_hooks.h"

#include <memory>

#include "native/platform/process.h"
#include "native/shell/startup.h"

namespace orv::shell {

std::unique_ptr<Startup> make_startup(App& app, platform::ProcessSpawner& spawner) {
  // The fields not named here (probe, replace_file, readiness and the rest) keep the defaults of
  // StartupServices.
  StartupServices services{.host = app.desktop,
                           .log = app.log,
                           .splash = app.splash,
                           .spawner = spawner,
                           .engine = app.shared.engine,
                           .paths = app.paths,
                           .register_deep_links = [&app]() -> Result<void> {
                             // The service is looked up when the worker calls this, not when the
                             // lambda is made. The lambdas hold `app` by reference, so it must
                             // outlive the Startup.
                             if (!app.shared.deep_links) return Err{"no deep-link service"};
                             return app.shared.deep_links->register_all();
                           },
                           // Last step of the shutdown: the terminal shells end with the program, without events.
                           .kill_all_sessions =
                               [&app] {
                                 if (app.shared.terminals) app.shared.terminals->kill_all_sessions();
                               }};
  // The port is copied here; a later change of backend_port does not reach the Startup.
  return std::make_unique<Startup>(std::move(services), app.shared.state.backend_port);
}

void setup_app(App& app) { app.shared.startup->setup_app(); }

void shutdown_app_children(App& app) { app.shared.startup->shutdown_app_children(); }

}  // namespace orv::shell
