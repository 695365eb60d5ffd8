// A dialog host that answers from a file instead of showing anything, so that tests never wait for a person.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/result.h"
#include "native/platform/dialog_host.h"

namespace orv::platform {

// Answers dialogs from a JSON file instead of showing them:
//   {"answers": [{"dialog": "save", "path": "/tmp/a.json"}, {"dialog": "open", "paths": ["/x"]},
//                {"dialog": "confirm", "value": false}, {"dialog": "save", "cancel": true}],
//    "log": "/tmp/dialogs.jsonl"}
// Every open, save, ask ("YesNo" buttons) and confirm ("OkCancel") takes the next answer in order; a
// dialog of another kind than the answer is an error, and when the answers run out dialogs are cancelled.
// Plain messages take no answer. When "log" names a file, every dialog is appended to it as one JSON line
// ({"dialog", "window", and its options}). The file is read again at every dialog.
class ScriptedDialogHost final : public DialogHost {
 public:
  explicit ScriptedDialogHost(std::filesystem::path script) : script_(std::move(script)) {}

  void open(const std::string& window_label, const FileDialogOptions& options,
            std::function<void(Result<std::vector<std::string>>)> done) override;
  void save(const std::string& window_label, const FileDialogOptions& options,
            std::function<void(Result<std::optional<std::string>>)> done) override;
  void message(const std::string& window_label, const MessageOptions& options,
               std::function<void(Result<bool>)> done) override;

 private:
  // The next answer for a dialog of that kind (null when none is left), after logging the dialog.
  Result<nlohmann::json> next(std::string_view kind, const std::string& window_label, nlohmann::json shown);

  std::filesystem::path script_;
  std::mutex mutex_;
  std::size_t used_ = 0;
};

// The environment variable that switches dialogs to a script: the path of the script file.
inline constexpr const char* kDialogScriptVariable = "ORVANTELIX_TEST_DIALOG_SCRIPT";

}  // namespace orv::platform
