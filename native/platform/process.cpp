/*
 * Searches the env list front to back by exact name, so a replaced variable keeps its place.
 */
#include "native/platform/process.h"

#include <algorithm>

namespace orv::platform {

void SpawnSpec::set_env(std::string_view name, std::string value) {
  auto it = std::find_if(env.begin(), env.end(), [&](const auto& kv) { return kv.first == name; });
  if (it != env.end()) {
    it->second = std::move(value);
  } else {
    env.emplace_back(std::string(name), std::move(value));
  }
}

const std::string* SpawnSpec::env_value(std::string_view name) const {
  auto it = std::find_if(env.begin(), env.end(), [&](const auto& kv) { return kv.first == name; });
  // Points into env, so adding a variable can invalidate it; an empty value is not null.
  return it == env.end() ? nullptr : &it->second;
}

}  // namespace orv::platform
