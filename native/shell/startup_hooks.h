// The steps start-up runs at fixed points of the application's life.
#pragma once

#include "native/shell/app.h"

namespace orv::shell {

// The setup step: runs once on the main thread right after the windows exist, before any other event.
void setup_app(App& app);

// Runs when the application is asked to exit and when it exits; does its work once.
void shutdown_app_children(App& app);

}  // namespace orv::shell
