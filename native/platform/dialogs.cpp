/*
 * Connects the pages' dialog commands to a DialogHost and supplies a host that answers from a
 * script. A command handler parses its arguments, replies at once if they are wrong, and otherwise
 * passes the options to the host with a callback that turns the result into the JSON reply. The
 * scripted host looks up its answer in next() and calls back before its own method returns. Its
 * position in the answers lives in memory, while the script is read afresh.
 */
#include "native/platform/dialogs.h"

#include <fstream>
#include <sstream>

#include "native/platform/command_args.h"
#include "native/platform/text_decoding.h"

namespace orv::platform {
namespace {

using nlohmann::json;

// With `open` false, multiple and directory are not read at all, so a save that carries them, even
// mistyped, still parses.
Result<FileDialogOptions> parse_file_options(const CommandArgs& args, bool open) {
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
      // contains() has to come before each f["..."]: on a const json, operator[] requires the key
      // to exist.
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
          !f["extensions"].is_array())
        return args.error("filters", shape);
      FileFilter filter{f["name"].get<std::string>(), {}};
      for (const auto& e : f["extensions"]) {
        if (!e.is_string()) return args.error("filters", shape);
        std::string ext = e.get<std::string>();
        // Only one leading dot goes: ".tar.gz" becomes "tar.gz", and "." becomes empty and is
        // dropped. The filter itself is kept even when no extension is left.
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

Result<MessageOptions> parse_message_options(const CommandArgs& args, MessageButtons buttons) {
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

json filters_json(const std::vector<FileFilter>& filters) {
  json out = json::array();
  for (const auto& f : filters) out.push_back({{"name", f.name}, {"extensions", f.extensions}});
  return out;
}

json optional_json(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// Script values read without throwing: a key of another type counts as absent.
bool script_flag(const json& o, const char* key) {
  return o.is_object() && o.contains(key) && o[key].is_boolean() && o[key].get<bool>();
}
std::optional<std::string> script_text(const json& o, const char* key) {
  if (o.is_object() && o.contains(key) && o[key].is_string()) return o[key].get<std::string>();
  return std::nullopt;
}

}  // namespace

// The handlers keep `this` and reach host_ through it, so the service and its host must outlive
// the use of the registered commands.
void DialogService::register_commands(CommandRegistry& registry) {
  registry.add("plugin:dialog|open", [this](const json& raw, const CallerIdentity& caller, CommandReply reply) {
    CommandArgs args(raw, "plugin:dialog|open");
    auto options = parse_file_options(args, true);
    if (!options) return reply(Err{options.error()});
    // Copied out because options is gone once the handler returns, while the host may answer
    // later.
    const bool multiple = options->multiple;
    host_.open(caller.window_label, *options, [reply, multiple](Result<std::vector<std::string>> paths) {
      if (!paths) return reply(Err{paths.error()});
      // null stands for a cancelled dialog, and this test also keeps front() below from an empty
      // list.
      if (paths->empty()) return reply(json(nullptr));
      // A file name can hold bytes that are not UTF-8, and dump() throws on those by default.
      for (auto& p : *paths) p = utf8_lossy(p);
      reply(multiple ? json(*paths) : json(paths->front()));
    });
  });
  registry.add("plugin:dialog|save", [this](const json& raw, const CallerIdentity& caller, CommandReply reply) {
    CommandArgs args(raw, "plugin:dialog|save");
    auto options = parse_file_options(args, false);
    if (!options) return reply(Err{options.error()});
    host_.save(caller.window_label, *options, [reply](Result<std::optional<std::string>> path) {
      if (!path) return reply(Err{path.error()});
      reply(*path ? json(utf8_lossy(**path)) : json(nullptr));
    });
  });
  struct MessageCommand {
    const char* key;
    MessageButtons buttons;
  };
  for (auto [key, buttons] : {MessageCommand{"plugin:dialog|message", MessageButtons::Ok},
                              MessageCommand{"plugin:dialog|ask", MessageButtons::YesNo},
                              MessageCommand{"plugin:dialog|confirm", MessageButtons::OkCancel}}) {
    // Each handler keeps its own key and buttons: the key names the command in argument errors,
    // the buttons decide the form of the reply.
    registry.add(key, [this, key = std::string(key), buttons = buttons](const json& raw, const CallerIdentity& caller,
                                                                        CommandReply reply) {
      CommandArgs args(raw, key);
      auto options = parse_message_options(args, buttons);
      if (!options) return reply(Err{options.error()});
      host_.message(caller.window_label, *options, [reply, buttons](Result<bool> answer) {
        if (!answer) return reply(Err{answer.error()});
        reply(buttons == MessageButtons::Ok ? json(nullptr) : json(*answer));
      });
    });
  }
}

Result<json> ScriptedDialogHost::next(std::string_view kind, const std::string& window_label, json shown) {
  // The lock covers used_ and the log, and is released on return, before the caller runs done. A
  // done that opens another dialog therefore does not deadlock on this non-recursive mutex.
  std::lock_guard lock(mutex_);
  std::ifstream in(script_);
  if (!in) return Err{"test dialog script: cannot read " + script_.string()};
  std::stringstream text;
  text << in.rdbuf();
  json script = json::parse(text.str(), nullptr, false);
  if (script.is_discarded() || !script.is_object()) return Err{"test dialog script: not a JSON object"};

  shown["dialog"] = kind;
  shown["window"] = window_label;
  // Logging comes before the answer is looked up, so a dialog that then fails or finds no answer
  // is logged as well.
  if (auto log_path = script_text(script, "log")) {
    std::ofstream log(*log_path, std::ios::app);
    log << shown.dump() << '\n';
  }
  // Returned before used_ moves, so a plain message between two saves does not shift their
  // answers.
  if (kind == "message") return json(nullptr);
  const json answers = script.contains("answers") ? script["answers"] : json::array();
  if (!answers.is_array() || used_ >= answers.size()) return json(nullptr);
  // The answer is used up even when its kind does not match: after an open meets a save answer at
  // index 0, the next dialog looks at index 1. An answer without a "dialog" text counts as "" and
  // matches no kind.
  const json& answer = answers[used_++];
  const std::string found = script_text(answer, "dialog").value_or("");
  if (found != kind) return Err{"test dialog script: expected a " + std::string(kind) + " answer, found " + found};
  return answer;
}

void ScriptedDialogHost::open(const std::string& window_label, const FileDialogOptions& o,
                              std::function<void(Result<std::vector<std::string>>)> done) {
  auto answer = next("open", window_label,
                     {{"title", optional_json(o.title)}, {"defaultPath", optional_json(o.default_path)},
                      {"filters", filters_json(o.filters)}, {"multiple", o.multiple}, {"directory", o.directory}});
  if (!answer) return done(Err{answer.error()});
  std::vector<std::string> paths;
  if (answer->is_object() && !script_flag(*answer, "cancel")) {
    if (answer->contains("paths") && (*answer)["paths"].is_array())
      for (const auto& p : (*answer)["paths"])
        if (p.is_string()) paths.push_back(p.get<std::string>());
    // "paths" and "path" add up in that order: paths ["/a"] with path "/b" gives /a, /b. A
    // cancelled or null answer leaves the list empty.
    if (auto path = script_text(*answer, "path")) paths.push_back(*path);
  }
  done(std::move(paths));
}

void ScriptedDialogHost::save(const std::string& window_label, const FileDialogOptions& o,
                              std::function<void(Result<std::optional<std::string>>)> done) {
  auto answer = next("save", window_label,
                     {{"title", optional_json(o.title)}, {"defaultPath", optional_json(o.default_path)},
                      {"filters", filters_json(o.filters)}});
  if (!answer) return done(Err{answer.error()});
  // "cancel" wins over a "path" in the same answer; a null answer or one without a path ends as
  // cancelled too.
  if (script_flag(*answer, "cancel")) return done(std::optional<std::string>());
  done(script_text(*answer, "path"));
}

void ScriptedDialogHost::message(const std::string& window_label, const MessageOptions& o,
                                 std::function<void(Result<bool>)> done) {
  // Indexed by the value of MessageKind, so the order must follow the enum: Warning is 1 and gives
  // "warning".
  static constexpr const char* kKinds[] = {"info", "warning", "error"};
  const char* kind = o.buttons == MessageButtons::Ok ? "message" : o.buttons == MessageButtons::YesNo ? "ask" : "confirm";
  auto answer = next(kind, window_label,
                     {{"message", o.message}, {"title", optional_json(o.title)},
                      {"kind", kKinds[static_cast<int>(o.kind)]}});
  if (!answer) return done(Err{answer.error()});
  if (o.buttons == MessageButtons::Ok) return done(true);
  // Anything but a boolean true is false, including the null that next() gives when the answers
  // have run out.
  done(script_flag(*answer, "value"));
}

}  // namespace orv::platform
