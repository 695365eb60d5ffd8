/*
 * Registers the dialog commands and translates between their JSON arguments and the option structs
 * of the dialog host. Filters and Kind check the structured arguments; each handler then passes
 * its options to the host with a callback that holds the reply. The reply is sent when the host
 * calls back, which may be after the handler has returned, so the callbacks capture copies and no
 * locals. The handlers point back at the service, which therefore has to outlive their use.
 */
#include "native/services/dialogs.h"

#include <fstream>
#include <sstream>

#include "native/base/commands.h"
#include "native/base/text.h"
#include "native/services/text_decoding.h"

namespace orv::services {

using platform::FileDialogOptions;
using platform::FileFilter;
using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageOptions;
namespace {

using base::CallerIdentity;
using base::CommandReply;
using nlohmann::json;
using Text = std::optional<std::string>;

struct Filters {
  std::vector<FileFilter> list;

  static Result<Filters> read_argument(const base::CommandArgs& args, std::string_view key) {
    // The value is dereferenced without a test, so this reader may run only for a key that is
    // present.
    const json& filters = *args.value(key);
    const std::string shape = "expected a list of {name, extensions}";
    if (!filters.is_array()) return args.error(key, shape);
    Filters out;
    for (const auto& f : filters) {
      // Presence is tested before each lookup because reading a missing key of a const JSON object
      // is undefined. One malformed entry refuses the whole list.
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
          !f["extensions"].is_array())
        return args.error(key, shape);
      FileFilter filter{f["name"].get<std::string>(), {}};
      for (const auto& e : f["extensions"]) {
        if (!e.is_string()) return args.error(key, shape);
        std::string ext = e.get<std::string>();
        // Both ".json" and "json" end up as "json"; a lone "." leaves nothing and is dropped.
        if (ext.starts_with('.')) ext.erase(0, 1);
        if (!ext.empty()) filter.extensions.push_back(std::move(ext));
      }
      out.list.push_back(std::move(filter));
    }
    return out;
  }
};

struct Kind {
  // This default is what a message without a "kind" argument gets, through value_or(Kind{}) in the
  // handler.
  MessageKind value = MessageKind::Info;

  static Result<Kind> read_argument(const base::CommandArgs& args, std::string_view key) {
    auto text = args.text(key);
    if (!text) return Err{text.error()};
    if (*text == "info") return Kind{MessageKind::Info};
    if (*text == "warning") return Kind{MessageKind::Warning};
    if (*text == "error") return Kind{MessageKind::Error};
    return args.error(key, "expected info, warning or error");
  }
};

FileDialogOptions file_options(Text title, Text default_path, std::optional<Filters> filters) {
  FileDialogOptions o;
  o.title = std::move(title);
  o.default_path = std::move(default_path);
  if (filters) o.filters = std::move(filters->list);
  return o;
}

}  // namespace

void DialogService::register_commands(base::CommandRegistry& registry) {
  base::add_reply_command<Text, Text, std::optional<Filters>, std::optional<bool>, std::optional<bool>>(
      registry, "plugin:dialog|open", {"title", "defaultPath", "filters", "multiple", "directory"},
      [this](Text title, Text default_path, std::optional<Filters> filters, std::optional<bool> multiple,
             std::optional<bool> directory, const CallerIdentity& caller, CommandReply reply) {
        FileDialogOptions options = file_options(std::move(title), std::move(default_path), std::move(filters));
        options.multiple = multiple.value_or(false);
        options.directory = directory.value_or(false);
        // The callback takes its own copy of the flag, since options is a local of the handler and
        // may be gone when the user answers.
        host_.open(caller.window_label, options,
                   [reply, multiple = options.multiple](Result<std::vector<std::string>> paths) {
                     if (!paths) return reply(Err{paths.error()});
                     // An empty list means cancelled. It has to be answered here because front()
                     // below needs at least one path.
                     if (paths->empty()) return reply(json(nullptr));
                     // File names may hold bytes that are not UTF-8, and the JSON library throws
                     // when it serialises such a string.
                     for (auto& p : *paths) p = base::utf8_lossy(p);
                     // With multiple set, even a single choice is sent as a list: ["/a"] rather
                     // than "/a".
                     reply(multiple ? json(*paths) : json(paths->front()));
                   });
      });
  base::add_reply_command<Text, Text, std::optional<Filters>>(
      registry, "plugin:dialog|save", {"title", "defaultPath", "filters"},
      [this](Text title, Text default_path, std::optional<Filters> filters, const CallerIdentity& caller,
             CommandReply reply) {
        host_.save(caller.window_label, file_options(std::move(title), std::move(default_path), std::move(filters)),
                   [reply](Result<std::optional<std::string>> path) {
                     if (!path) return reply(Err{path.error()});
                     // Two levels are told apart: the outer Result carries a failure, the empty
                     // inner optional a cancelled dialog.
                     reply(*path ? json(base::utf8_lossy(**path)) : json(nullptr));
                   });
      });
  struct MessageCommand {
    const char* key;
    MessageButtons buttons;
  };
  // The three commands differ only in their buttons, which each handler copies so that the value
  // survives the loop and can be captured again by the host's callback.
  for (auto [key, buttons] : {MessageCommand{"plugin:dialog|message", MessageButtons::Ok},
                              MessageCommand{"plugin:dialog|ask", MessageButtons::YesNo},
                              MessageCommand{"plugin:dialog|confirm", MessageButtons::OkCancel}}) {
    base::add_reply_command<std::string, Text, std::optional<Kind>, Text, Text>(
        registry, key, {"message", "title", "kind", "okLabel", "cancelLabel"},
        [this, buttons = buttons](std::string message, Text title, std::optional<Kind> kind, Text ok_label,
                                  Text cancel_label, const CallerIdentity& caller, CommandReply reply) {
          MessageOptions options{std::move(message),  std::move(title),       kind.value_or(Kind{}).value, buttons,
                                 std::move(ok_label), std::move(cancel_label)};
          host_.message(caller.window_label, options, [reply, buttons](Result<bool> answer) {
            if (!answer) return reply(Err{answer.error()});
            // A message with only an OK button has no choice to report, so the host's bool is
            // replaced by null.
            reply(buttons == MessageButtons::Ok ? json(nullptr) : json(*answer));
          });
        });
  }
}

}  // namespace orv::services
