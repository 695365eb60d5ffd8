/*
 * Resolves the capability data into lookup tables once, then answers from them whether a page may
 * make a call. resolve_capabilities parses both JSON texts, read_services indexes what each
 * service publishes, and resolve expands each capability's permissions through expand into grants
 * and scopes. At call time check_service_command looks a key up in the denied and allowed tables
 * and collects the scopes of the matching grants. Both halves depend on the same key form, built
 * by command_key from a service name without "core:". Failures inside the resolver are thrown and
 * leave it as an Err.
 */
#include "manifest/capabilities.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "native/base/glob.h"

namespace orv::manifest {
namespace {

using nlohmann::json;

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kCorePrefix = "core:";
// "core:default" stands for the "default" entry of each module listed here. A name added here also
// needs a "core:<module>" entry with a "default" in the service data, or resolving fails with an
// unknown permission.
constexpr std::array<std::string_view, 9> kCoreModules = {"app",       "event", "image",   "menu",  "path",
                                                          "resources", "tray",  "webview", "window"};

// With commands, the scope belongs to those commands' grants. Without commands, the scope goes
// into the global lists of the whole service.
struct Permission {
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  ScopeLists scope;
};

// Permissions and sets are looked up by the same kind of name, and expand tries the sets first, so
// a set hides a permission of the same name.
struct Service {
  std::map<std::string, Permission> permissions;
  std::map<std::string, std::vector<std::string>> sets;
};

using Services = std::map<std::string, Service>;

// The pointer leads into a Services map, which therefore has to stay alive and unchanged while
// resolved entries are in use. The finished tables hold copies and no longer need it.
struct Resolved {
  std::string service;  // as published: "core:window", "fs"
  const Permission* permission;
};

// Thrown while resolving and turned into an error text at the one entry point below.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Underscores and capitals are refused, which is why commands appear in permission names in their
// hyphenated form.
bool valid_component(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// "service:name", where the service is a plugin name or "core:<module>", and "core:default".
bool valid_permission_identifier(std::string_view id) {
  // Splits at each colon and keeps empty parts, so "fs:" and "fs::read" fail the component check.
  // "fs:default" has two parts; "core:window:allow-close" has three, which is allowed only after
  // "core".
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto colon = id.find(':', start);
    parts.push_back(id.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (!std::all_of(parts.begin(), parts.end(), valid_component)) return false;
  return parts.size() == 2 || (parts.size() == 3 && parts[0] == "core");
}

// Cuts at the last colon, so "core:window:allow-close" becomes "core:window" and "allow-close".
// Callers validate the identifier first, which guarantees that there is a colon.
std::pair<std::string, std::string> split_identifier(std::string_view id) {
  auto colon = id.rfind(':');
  return {std::string(id.substr(0, colon)), std::string(id.substr(colon + 1))};
}

std::string kebab(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Call keys name built-in modules without their prefix: "core:window" becomes "window", while "fs"
// stays as it is. Command keys and global scopes must both use this form to be found again.
std::string short_service(std::string_view service) {
  return std::string(service.starts_with(kCorePrefix) ? service.substr(kCorePrefix.size()) : service);
}

ScopeLists read_scope(const json& holder) {
  return {holder.value("allow", std::vector<json>{}), holder.value("deny", std::vector<json>{})};
}

void append(ScopeLists& to, const ScopeLists& from) {
  to.allow.insert(to.allow.end(), from.allow.begin(), from.allow.end());
  to.deny.insert(to.deny.end(), from.deny.begin(), from.deny.end());
}

Services read_services(const json& data) {
  Services services;
  for (const auto& [name, body] : data.items()) {
    Service service;
    // Held in named objects because value() returns a temporary and items() only refers to its
    // object; looping over the temporary directly would leave the loop with a dead reference.
    const json permissions = body.value("permissions", json::object());
    const json sets = body.value("sets", json::object());
    for (const auto& [pname, p] : permissions.items()) {
      Permission perm;
      const auto commands = p.value("commands", json::object());
      perm.allow_commands = commands.value("allow", std::vector<std::string>{});
      perm.deny_commands = commands.value("deny", std::vector<std::string>{});
      perm.scope = read_scope(p.value("scope", json::object()));
      service.permissions.emplace(pname, std::move(perm));
    }
    for (const auto& command : body.value("commands", std::vector<std::string>{})) {
      // Each command yields two permissions: "toggle_maximize" gives "allow-toggle-maximize" and
      // "deny-toggle-maximize", both holding the original spelling. try_emplace leaves a published
      // permission of the same name in place, so this has to run after the loop above.
      service.permissions.try_emplace("allow-" + kebab(command), Permission{{command}, {}, {}});
      service.permissions.try_emplace("deny-" + kebab(command), Permission{{}, {command}, {}});
    }
    for (const auto& [sname, members] : sets.items())
      service.sets.emplace(sname, members.get<std::vector<std::string>>());
    services.emplace(name, std::move(service));
  }
  return services;
}

// Expands a permission or set into its member permissions, in order.
void expand(const Services& services, const std::string& service, const std::string& name,
            std::vector<std::string>& stack, std::vector<Resolved>& out) {
  const std::string full = service + ":" + name;
  auto svc = services.find(service);
  if (svc == services.end()) throw Failure{"unknown permission \"" + full + "\""};
  // The stack holds only the sets being expanded at this moment. Reaching a set again through
  // itself is an error, while reaching it twice by separate routes is allowed and adds its members
  // twice.
  if (std::find(stack.begin(), stack.end(), full) != stack.end())
    throw Failure{"permission set \"" + full + "\" contains itself"};
  if (auto set = svc->second.sets.find(name); set != svc->second.sets.end()) {
    stack.push_back(full);
    for (const auto& member : set->second) {
      // A member with a colon names its own service; one without belongs to the service of the
      // set. "fs:allow-app-read" thus expands to "read-all" and then "scope-app", both from "fs".
      if (member.find(':') != std::string::npos) {
        if (!valid_permission_identifier(member)) throw Failure{"invalid permission identifier \"" + member + "\""};
        auto [ms, mn] = split_identifier(member);
        expand(services, ms, mn, stack, out);
      } else {
        expand(services, service, member, stack, out);
      }
    }
    // Closes this set so that a later sibling may use it again. When a Failure is thrown the stack
    // stays as it is, but the whole resolution is given up then.
    stack.pop_back();
    return;
  }
  auto perm = svc->second.permissions.find(name);
  if (perm == svc->second.permissions.end()) throw Failure{"unknown permission \"" + full + "\""};
  out.push_back({service, &perm->second});
}

// An absent key gives an empty list, and an empty list matches no window.
std::vector<std::string> read_patterns(const json& capability, const char* key, const std::string& identifier) {
  auto patterns = capability.value(key, std::vector<std::string>{});
  for (const auto& p : patterns)
    if (!valid_glob(p)) throw Failure{"capability \"" + identifier + "\": invalid " + key + " pattern \"" + p + "\""};
  return patterns;
}

PermissionTables resolve(const json& capabilities, const Services& services) {
  if (!capabilities.is_array()) throw Failure{"capabilities must be a list"};
  std::vector<json> ordered(capabilities.begin(), capabilities.end());
  // Sorting by identifier makes scope ids and grant order independent of the order in which
  // differently named capabilities are written. Equal identifiers keep their written order.
  std::stable_sort(ordered.begin(), ordered.end(), [](const json& a, const json& b) {
    return a.at("identifier").get<std::string>() < b.at("identifier").get<std::string>();
  });

  PermissionTables tables;
  std::uint64_t next_scope_id = 1;
  for (const auto& capability : ordered) {
    const auto identifier = capability.at("identifier").get<std::string>();
    if (!capability.value("remote", json::object()).value("urls", json::array()).empty())
      throw Failure{"capability \"" + identifier + "\": remote pages are not supported"};
    // The part of the grant shared by all permissions of this capability. It is copied for each
    // permission that has commands, and the copy may get a scope id.
    Grant grant_base;
    grant_base.windows = read_patterns(capability, "windows", identifier);
    grant_base.webviews = read_patterns(capability, "webviews", identifier);
    grant_base.local = capability.value("local", true);

    for (const auto& entry : capability.at("permissions")) {
      // An entry is a plain identifier or an object with an identifier and its own "allow" and
      // "deny" lists.
      const auto id = entry.is_string() ? entry.get<std::string>() : entry.at("identifier").get<std::string>();
      const ScopeLists inline_scope = entry.is_object() ? read_scope(entry) : ScopeLists{};
      if (!valid_permission_identifier(id)) throw Failure{"invalid permission identifier \"" + id + "\""};

      std::vector<Resolved> resolved;
      std::vector<std::string> stack;
      auto [service, name] = split_identifier(id);
      // Only "core:default" is accepted here. "core:window" also passes the identifier check, but
      // splits into "core" and "window" and is refused as unknown.
      if (service == "core") {
        if (name != "default") throw Failure{"unknown permission \"" + id + "\""};
        for (auto module : kCoreModules)
          expand(services, std::string(kCorePrefix) + std::string(module), "default", stack, resolved);
      } else {
        expand(services, service, name, stack, resolved);
      }

      for (const auto& [perm_service, perm] : resolved) {
        // Works on a copy, because the published permission may be used by other entries. The
        // entry's own lists are added to each expanded member: "http:default" expands to five
        // permissions, and each gets the same three addresses under its own scope id.
        ScopeLists scope = perm->scope;
        append(scope, inline_scope);
        // A permission without commands has no grant to carry its scope. "fs:scope" with the path
        // "**" therefore extends the global lists of "fs", which name no window and go with each
        // permitted call to that service. Skipping the rest keeps such a scope from also using up
        // an id.
        if (perm->allow_commands.empty() && perm->deny_commands.empty()) {
          if (!scope.empty()) append(tables.global_scopes[short_service(perm_service)], scope);
          continue;
        }
        Grant grant = grant_base;
        if (!scope.empty()) {
          grant.scope_id = next_scope_id++;
          tables.command_scopes.emplace(*grant.scope_id, scope);
        }
        // All commands of one permission share its scope id, so the scope is stored once however
        // many commands refer to it.
        for (const auto& c : perm->allow_commands)
          tables.allowed[command_key(short_service(perm_service), c)].push_back(grant);
        for (const auto& c : perm->deny_commands)
          tables.denied[command_key(short_service(perm_service), c)].push_back(grant);
      }
    }
  }
  return tables;
}

// Needs an own page and a local grant, so a capability with "local": false matches no caller. The
// window label then has to fit a pattern from either list.
bool grant_matches(const Grant& grant, const base::CallerIdentity& caller) {
  if (!grant.local || !caller.own_page) return false;
  auto label_matches = [&](const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return glob_matches(p, caller.window_label); });
  };
  // Every window of this program holds one web view, labelled like its window.
  return label_matches(grant.windows) || label_matches(grant.webviews);
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) { return base::glob_match(pattern, text); }

bool valid_glob(std::string_view pattern) {
  return !pattern.empty() && pattern.find_first_of("?[]{}\\") == std::string_view::npos;
}

std::string command_key(std::string_view service, std::string_view command) {
  return std::string(kPluginPrefix) + std::string(service) + "|" + std::string(command);
}

std::optional<CallScope> PermissionTables::check_service_command(std::string_view key,
                                                                 const base::CallerIdentity& caller) const {
  if (!key.starts_with(kPluginPrefix)) return std::nullopt;
  const std::string k(key);
  // Denials come first, and a single matching one refuses the call whatever the allowed table
  // holds. A denial for other windows has no effect on this caller.
  if (auto d = denied.find(k); d != denied.end())
    for (const auto& g : d->second)
      if (grant_matches(g, caller)) return std::nullopt;
  auto a = allowed.find(k);
  if (a == allowed.end()) return std::nullopt;

  bool any = false;
  CallScope scope;
  // Does not stop at the first match, because the call runs with the scopes of all matching
  // grants. A matching grant without a scope id permits the call but adds no lists.
  for (const auto& g : a->second) {
    if (!grant_matches(g, caller)) continue;
    any = true;
    if (g.scope_id)
      if (auto s = command_scopes.find(*g.scope_id); s != command_scopes.end())
        scope.command_scopes.push_back(s->second);
  }
  if (!any) return std::nullopt;
  // Takes the service name from between the prefix and the bar: in "plugin:fs|read_file" the
  // prefix is 7 characters long and the bar is at 9, which leaves "fs". The global lists are added
  // only after a grant has matched; they permit nothing by themselves.
  const auto bar = key.find('|');
  const std::string service(
      key.substr(kPluginPrefix.size(), bar == std::string_view::npos ? 0 : bar - kPluginPrefix.size()));
  if (auto g = global_scopes.find(service); g != global_scopes.end()) scope.global = g->second;
  return scope;
}

// Labels are compared exactly here, not as patterns as in grants.
bool PermissionTables::may_call_program_command(const base::CallerIdentity& caller) const {
  return caller.own_page && std::find(program_command_windows.begin(), program_command_windows.end(),
                                      caller.window_label) != program_command_windows.end();
}

// The prefix alone decides which rule applies. A refused "plugin:" key is not tried again as a
// program command.
bool PermissionTables::permits(std::string_view key, const base::CallerIdentity& caller) const {
  return key.starts_with(kPluginPrefix) ? check_service_command(key, caller).has_value()
                                        : may_call_program_command(caller);
}

Result<PermissionTables> resolve_capabilities(std::string_view capabilities_json,
                                              std::string_view service_permissions_json) {
  const auto capabilities = json::parse(capabilities_json, nullptr, false);
  // Only broken JSON is caught here. Valid JSON that is not a list goes on to resolve, which
  // reports it with its own message.
  if (capabilities.is_discarded()) return Err{"capabilities: invalid JSON"};
  const auto service_data = json::parse(service_permissions_json, nullptr, false);
  if (!service_data.is_object()) return Err{"service permissions: invalid JSON"};
  try {
    return resolve(capabilities, read_services(service_data));
  } catch (const Failure& f) {
    // Failure carries the resolver's own messages. The handler below takes what the JSON library
    // throws when a required key is absent or a value has the wrong type, so neither kind reaches
    // the caller as an exception.
    return Err{std::string("capabilities: ") + f.what()};
  } catch (const json::exception& e) {
    return Err{std::string("capabilities: malformed data: ") + e.what()};
  }
}

}  // namespace orv::manifest
