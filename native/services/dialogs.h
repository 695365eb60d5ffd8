// Native dialogs for the pages ("plugin:dialog|…") and for the pages' alert and confirm boxes. The desktop
// host shows them (platform::DialogHost); the answer comes later through a callback, so
// the event loop keeps running while a dialog is open.
//
// Commands:
//   open {title?, defaultPath?, filters?: [{name, extensions}], multiple?, directory?}
//        -> null when cancelled, else a path (or a list of paths with `multiple`)
//   save {title?, defaultPath?, filters?} -> null or the chosen path
//   message {message, title?, kind?: "info" | "warning" | "error", okLabel?} -> null once closed
//   ask {message, title?, kind?, okLabel?, cancelLabel?} -> true for Yes
//   confirm {message, title?, kind?, okLabel?, cancelLabel?} -> true for OK
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "native/base/command_bus.h"
#include "native/base/result.h"
#include "native/platform/dialog_host.h"

namespace orv::services {

class DialogService {
 public:
  explicit DialogService(platform::DialogHost& host) : host_(host) {}
  void register_commands(base::CommandRegistry& registry);

 private:
  platform::DialogHost& host_;
};

}  // namespace orv::services
