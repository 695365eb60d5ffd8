// The process spawner and the pseudo consoles with their tree guard already chosen (see usable_tree_guard),
// for a caller that chooses it otherwise than the program does.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "native/platform/linux/built_in_tree_guard.h"
#include "native/platform/process.h"
#include "native/platform/pseudo_console.h"

namespace orv::platform::linux_os {

std::unique_ptr<ProcessSpawner> make_guarded_process_spawner(std::optional<std::string> search_path,
                                                             std::optional<TreeGuardProgram> tree_guard);

std::shared_ptr<PseudoConsoleSystem> make_guarded_pseudo_consoles(std::optional<TreeGuardProgram> tree_guard);

}  // namespace orv::platform::linux_os
