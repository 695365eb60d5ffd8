// The IDE's private Python environment: its folder, and one run of the engine's bootstrap script per start,
// which creates the environment on first launch and brings it up to date later.
#pragma once

#include <filesystem>
#include <optional>

#include "native/engine/engine.h"
#include "native/engine/workspace.h"
#include "native/platform/app_paths.h"

namespace orv::engine {

// <app data>/ide-venv, created when missing; nothing when there is no application data folder or it cannot
// be created.
std::optional<std::filesystem::path> ide_venv_dir(const platform::AppPaths& paths, base::LineLog& log);

// Runs the bootstrap script with the embedded interpreter of a frozen engine, then "python3", then "python",
// until one run ends with status 0. Best effort: every outcome is only logged. Each run is limited to
// ctx.bootstrap_limit; past it the run's process group is killed and the run counts as failed.
void bootstrap_ide_venv(const EngineContext& ctx, const PyCoreWorkspace& workspace,
                        const std::filesystem::path& ide_venv_dir);

// Engine log as output of a bootstrap run; when it cannot be opened both streams are collected.
void open_bootstrap_log(platform::SpawnSpec& command, const EngineContext& ctx);

}  // namespace orv::engine
