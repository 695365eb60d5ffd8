// What a desktop port supplies to show native dialogs for a window: file pickers and message boxes. The answer
// comes later through a callback, so the event loop keeps running while a dialog is open.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native/base/result.h"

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

}  // namespace orv::platform
