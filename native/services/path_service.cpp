/*
 * Answers two page commands, one joining path texts and one looking up a named folder. Joining
 * works on text alone and never touches the disk, so ".." stays as written. The folder is given at
 * construction, and a failed lookup travels back as an error result.
 */
#include "native/services/path_service.h"

#include "native/base/command_args.h"
#include "native/base/commands.h"
#include "native/base/text.h"

namespace orv::services {
namespace {

using nlohmann::json;

struct Parts {
  std::vector<std::string> list;

  // The key must be present, since its value is dereferenced straight away. One entry that isn't
  // text refuses the whole list.
  static Result<Parts> read_argument(const base::CommandArgs& args, std::string_view key) {
    const json& value = *args.value(key);
    if (!value.is_array()) return args.mistyped(key, "a list of texts");
    Parts out;
    for (const auto& part : value) {
      if (!part.is_string())
        return args.error(key, "expected a list of texts, got an entry that is " + base::json_kind(part));
      out.list.push_back(part.get<std::string>());
    }
    return out;
  }
};

}  // namespace

std::string join_paths(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // The first non-empty part is taken whole, which keeps an absolute path's leading slash.
    // {"/home/", "", "/a", "b/"} gives "/home/a/b/", and {"/", "etc"} gives "/etc" because the
    // emptied text gets its slash back below.
    if (out.empty()) {
      out = part;
      continue;
    }
    while (!out.empty() && out.back() == '/') out.pop_back();
    std::string_view rest = part;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    out += '/';
    out += rest;
  }
  return out;
}

PathService::PathService(std::optional<std::filesystem::path> documents_dir)
    : documents_dir_(std::move(documents_dir)) {}

Result<std::string> PathService::resolve_directory(const std::string& directory) const {
  if (directory != "Document") return Err{"unknown directory " + directory};
  if (!documents_dir_) return Err{"the Documents folder is unknown"};
  // Linux file names may hold any bytes, but JSON text must be valid UTF-8.
  return base::utf8_lossy(documents_dir_->string());
}

void PathService::register_commands(base::CommandRegistry& registry) {
  base::add_command<Parts>(registry, "plugin:path|join", {"paths"},
                           [](const Parts& parts) -> Result<json> { return json(join_paths(parts.list)); });
  base::add_command<std::string>(registry, "plugin:path|resolve_directory", {"directory"},
                                 [this](const std::string& directory) -> Result<json> {
                                   auto path = resolve_directory(directory);
                                   if (!path) return Err{path.error()};
                                   return json(*path);
                                 });
}

}  // namespace orv::services
