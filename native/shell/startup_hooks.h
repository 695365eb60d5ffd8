// The steps start-up runs at fixed points of the application's life.
#pragma once

#include <memory>

#include "native/shell/app.h"

namespace orv::shell {

// The program's start-up sequence over the application's objects, with `spawner` for the engine's processes.
std::unique_ptr<Startup> make_startup(App& app, platform::ProcessSpawner& spawner);

// The setup step: runs once on the main thread right after the windows exist, before any other event.
void setup_app(App& app);

// Runs when the application is asked to exit and when it exits; does its work once.
void shutdown_app_children(App& app);

}  // namespace orv::shell
