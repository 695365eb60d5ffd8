/*
 * Each dialog call turns its options into a JSON record and hands it to next, which reads the
 * script again, logs the record and picks the scripted answer; open, save and message then
 * translate that answer into their own result type. The callback runs inside the call itself,
 * after next has released its lock. The calls share the position in the answer list, and the mutex
 * guards it together with the append to the log. A script that cannot be read or does not match
 * reaches the callback as an error.
 */
#include "native/platform/scripted_dialog_host.h"

#include <fstream>
#include <sstream>

namespace orv::platform {
namespace {

using nlohmann::json;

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

Result<json> ScriptedDialogHost::next(std::string_view kind, const std::string& window_label, json shown) {
  std::lock_guard lock(mutex_);
  std::ifstream in(script_);
  if (!in) return Err{"test dialog script: cannot read " + script_.string()};
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off by the last argument, malformed text gives a discarded value, which
  // the next line turns into an error.
  json script = json::parse(text.str(), nullptr, false);
  if (script.is_discarded() || !script.is_object()) return Err{"test dialog script: not a JSON object"};

  shown["dialog"] = kind;
  shown["window"] = window_label;
  if (auto log_path = script_text(script, "log")) {
    std::ofstream log(*log_path, std::ios::app);
    log << shown.dump() << '\n';
  }
  if (kind == "message") return json(nullptr);
  const json answers = script.contains("answers") ? script["answers"] : json::array();
  // The position outlives the list, which is parsed anew each time: after two answers are used, a
  // third one added to the file is found at index 2.
  if (!answers.is_array() || used_ >= answers.size()) return json(nullptr);
  // The position moves before the kind is compared, so an answer of the wrong kind is used up as
  // well.
  const json& answer = answers[used_++];
  const std::string found = script_text(answer, "dialog").value_or("");
  if (found != kind) return Err{"test dialog script: expected a " + std::string(kind) + " answer, found " + found};
  return answer;
}

void ScriptedDialogHost::open(const std::string& window_label, const FileDialogOptions& o,
                              std::function<void(Result<std::vector<std::string>>)> done) {
  auto answer = next("open", window_label,
                     {{"title", optional_json(o.title)},
                      {"defaultPath", optional_json(o.default_path)},
                      {"filters", filters_json(o.filters)},
                      {"multiple", o.multiple},
                      {"directory", o.directory}});
  if (!answer) return done(Err{answer.error()});
  std::vector<std::string> paths;
  // The null of an exhausted script is no object, so the list stays empty, just as for a cancelled
  // dialog.
  if (answer->is_object() && !script_flag(*answer, "cancel")) {
    if (answer->contains("paths") && (*answer)["paths"].is_array())
      for (const auto& p : (*answer)["paths"])
        if (p.is_string()) paths.push_back(p.get<std::string>());
    // Both keys may be given: "paths": ["/a"] with "path": "/b" yields /a, then /b.
    if (auto path = script_text(*answer, "path")) paths.push_back(*path);
  }
  done(std::move(paths));
}

void ScriptedDialogHost::save(const std::string& window_label, const FileDialogOptions& o,
                              std::function<void(Result<std::optional<std::string>>)> done) {
  auto answer = next("save", window_label,
                     {{"title", optional_json(o.title)},
                      {"defaultPath", optional_json(o.default_path)},
                      {"filters", filters_json(o.filters)}});
  if (!answer) return done(Err{answer.error()});
  if (script_flag(*answer, "cancel")) return done(std::optional<std::string>());
  // Null, or an answer without a text under "path", comes out as an empty optional, the same as a
  // cancelled dialog.
  done(script_text(*answer, "path"));
}

void ScriptedDialogHost::message(const std::string& window_label, const MessageOptions& o,
                                 std::function<void(Result<bool>)> done) {
  // Indexed by the numeric value of o.kind, so the order here has to follow the order of
  // MessageKind.
  static constexpr const char* kKinds[] = {"info", "warning", "error"};
  const char* kind = o.buttons == MessageButtons::Ok      ? "message"
                     : o.buttons == MessageButtons::YesNo ? "ask"
                                                          : "confirm";
  auto answer =
      next(kind, window_label,
           {{"message", o.message}, {"title", optional_json(o.title)}, {"kind", kKinds[static_cast<int>(o.kind)]}});
  if (!answer) return done(Err{answer.error()});
  if (o.buttons == MessageButtons::Ok) return done(true);
  done(script_flag(*answer, "value"));
}

}  // namespace orv::platform
