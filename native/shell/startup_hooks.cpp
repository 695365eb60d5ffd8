#include "native/shell/startup_hooks.h"

#include <memory>

#include "native/platform/process.h"
#include "native/shell/startup.h"

namespace orv::shell {
namespace {

// The start-up sequence for the rest of the process. The spawner's thread is the parent of every engine
// process, which dies with it; it is declared first so that it outlives the sequence at exit.
struct EngineSupervision {
  std::unique_ptr<platform::ProcessSpawner> spawner;
  std::unique_ptr<Startup> startup;
};

Startup& startup_of(App& app) {
  static EngineSupervision state;
  if (!state.startup) {
    state.spawner = platform::make_process_spawner();
    StartupServices services{.host = app.desktop,
                             .log = app.log,
                             .splash = app.splash,
                             .spawner = *state.spawner,
                             .backend = app.shared.backend,
                             .paths = app.paths,
                             .register_deep_links = [&app]() -> Result<void> {
                               if (!app.shared.deep_links) return Err{"no deep-link service"};
                               return app.shared.deep_links->register_all();
                             },
                             // Last step of the shutdown: the terminal shells end with the program, without events.
                             .kill_all_sessions = [&app] {
                               if (app.shared.terminals) app.shared.terminals->kill_all_sessions();
                             }};
    state.startup = std::make_unique<Startup>(std::move(services), app.shared.state.backend_port);
  }
  return *state.startup;
}

}  // namespace

void setup_app(App& app) { startup_of(app).setup_app(); }

void shutdown_app_children(App& app) { startup_of(app).shutdown_app_children(); }

}  // namespace orv::shell
