#include "native/services/dialogs.h"

#include <fstream>
#include <sstream>

#include "native/base/command_args.h"
#include "native/services/text_decoding.h"
#include "native/base/text.h"

namespace orv::services {

using platform::FileDialogOptions;
using platform::FileFilter;
using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageOptions;
namespace {

using nlohmann::json;

Result<FileDialogOptions> parse_file_options(const base::CommandArgs& args, bool open) {
  FileDialogOptions o;
  auto title = args.optional_text("title");
  if (!title) return Err{title.error()};
  o.title = *title;
  auto path = args.optional_text("defaultPath");
  if (!path) return Err{path.error()};
  o.default_path = *path;
  if (const json* filters = args.value("filters")) {
    const std::string shape = "expected a list of {name, extensions}";
    if (!filters->is_array()) return args.error("filters", shape);
    for (const auto& f : *filters) {
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
          !f["extensions"].is_array())
        return args.error("filters", shape);
      FileFilter filter{f["name"].get<std::string>(), {}};
      for (const auto& e : f["extensions"]) {
        if (!e.is_string()) return args.error("filters", shape);
        std::string ext = e.get<std::string>();
        if (ext.starts_with('.')) ext.erase(0, 1);
        if (!ext.empty()) filter.extensions.push_back(std::move(ext));
      }
      o.filters.push_back(std::move(filter));
    }
  }
  if (open) {
    auto multiple = args.flag("multiple", false);
    if (!multiple) return Err{multiple.error()};
    o.multiple = *multiple;
    auto directory = args.flag("directory", false);
    if (!directory) return Err{directory.error()};
    o.directory = *directory;
  }
  return o;
}

Result<MessageOptions> parse_message_options(const base::CommandArgs& args, MessageButtons buttons) {
  MessageOptions o;
  o.buttons = buttons;
  auto message = args.text("message");
  if (!message) return Err{message.error()};
  o.message = std::move(*message);
  auto title = args.optional_text("title");
  if (!title) return Err{title.error()};
  o.title = *title;
  auto kind = args.optional_text("kind");
  if (!kind) return Err{kind.error()};
  if (*kind) {
    if (**kind == "warning") o.kind = MessageKind::Warning;
    else if (**kind == "error") o.kind = MessageKind::Error;
    else if (**kind != "info") return args.error("kind", "expected info, warning or error");
  }
  auto ok = args.optional_text("okLabel");
  if (!ok) return Err{ok.error()};
  o.ok_label = *ok;
  auto cancel = args.optional_text("cancelLabel");
  if (!cancel) return Err{cancel.error()};
  o.cancel_label = *cancel;
  return o;
}


}  // namespace

void DialogService::register_commands(base::CommandRegistry& registry) {
  registry.add("plugin:dialog|open", [this](const json& raw, const base::CallerIdentity& caller, base::CommandReply reply) {
    base::CommandArgs args(raw, "plugin:dialog|open");
    auto options = parse_file_options(args, true);
    if (!options) return reply(Err{options.error()});
    const bool multiple = options->multiple;
    host_.open(caller.window_label, *options, [reply, multiple](Result<std::vector<std::string>> paths) {
      if (!paths) return reply(Err{paths.error()});
      if (paths->empty()) return reply(json(nullptr));
      for (auto& p : *paths) p = base::utf8_lossy(p);
      reply(multiple ? json(*paths) : json(paths->front()));
    });
  });
  registry.add("plugin:dialog|save", [this](const json& raw, const base::CallerIdentity& caller, base::CommandReply reply) {
    base::CommandArgs args(raw, "plugin:dialog|save");
    auto options = parse_file_options(args, false);
    if (!options) return reply(Err{options.error()});
    host_.save(caller.window_label, *options, [reply](Result<std::optional<std::string>> path) {
      if (!path) return reply(Err{path.error()});
      reply(*path ? json(base::utf8_lossy(**path)) : json(nullptr));
    });
  });
  struct MessageCommand {
    const char* key;
    MessageButtons buttons;
  };
  for (auto [key, buttons] : {MessageCommand{"plugin:dialog|message", MessageButtons::Ok},
                              MessageCommand{"plugin:dialog|ask", MessageButtons::YesNo},
                              MessageCommand{"plugin:dialog|confirm", MessageButtons::OkCancel}}) {
    registry.add(key, [this, key = std::string(key), buttons = buttons](const json& raw, const base::CallerIdentity& caller,
                                                                        base::CommandReply reply) {
      base::CommandArgs args(raw, key);
      auto options = parse_message_options(args, buttons);
      if (!options) return reply(Err{options.error()});
      host_.message(caller.window_label, *options, [reply, buttons](Result<bool> answer) {
        if (!answer) return reply(Err{answer.error()});
        reply(buttons == MessageButtons::Ok ? json(nullptr) : json(*answer));
      });
    });
  }
}

}  // namespace orv::services
