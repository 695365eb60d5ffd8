// Native dialogs for the pages ("plugin:dialog|…") and for the pages' alert and confirm boxes. The desktop
// host shows them (DialogHost, GTK in platform/linux); the answer comes later through a callback, so
// the event loop keeps running while a dialog is open. A scripted host answers from a file instead, so that
// tests never wait for a person.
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
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/platform/bridge.h"
#include "native/platform/result.h"

namespace orv::platform {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for every file
};

struct FileDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  bool multiple = false;   // open only
  bool directory = false;  // open only: pick folders
};

enum class MessageKind { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };

struct MessageOptions {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::Info;
  MessageButtons buttons = MessageButtons::Ok;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
};

// Shows dialogs for a window. Called on the main thread; each callback is called exactly once.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // The chosen paths; none when cancelled.
  virtual void open(const std::string& window_label, const FileDialogOptions& options,
                    std::function<void(Result<std::vector<std::string>>)> done) = 0;
  virtual void save(const std::string& window_label, const FileDialogOptions& options,
                    std::function<void(Result<std::optional<std::string>>)> done) = 0;
  // True for OK or Yes.
  virtual void message(const std::string& window_label, const MessageOptions& options,
                       std::function<void(Result<bool>)> done) = 0;
};

class DialogService {
 public:
  explicit DialogService(DialogHost& host) : host_(host) {}
  void register_commands(CommandRegistry& registry);

 private:
  DialogHost& host_;
};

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
