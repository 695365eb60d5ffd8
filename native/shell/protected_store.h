// The user's secrets (session token, broker keys), each encrypted with a per-user key and kept in
// protected_store.json in the application data folder. The file is loaded at first use; every change rewrites
// it atomically, and a change that fails leaves both the map and the file as they were.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "native/base/command_bus.h"
#include "native/base/log.h"
#include "native/base/result.h"
#include "native/platform/private_files.h"
#include "native/shell/secret_box.h"

namespace orv::shell {

class ProtectedStore {
 public:
  // The key lives in "keys/protected_store.key" under the same folder (folder 0700, file 0600), made at the
  // first store of a secret. `files` and `log` must outlive the store.
  ProtectedStore(std::filesystem::path app_data_dir, const platform::PrivateFiles& files, base::LineLog& log);

  // Replaces any earlier value. A damaged file is moved aside ("protected_store.corrupt-<UTC time>.json") and
  // the store starts empty, so that a new sign-in can recover.
  Result<void> set(const std::string& name, std::string_view value);
  // Nothing when no value is stored under the name. A damaged file answers the read error and stays as it is.
  Result<std::optional<std::string>> get(const std::string& name);
  // An unknown name is no error; the file is rewritten only when the name was present.
  Result<void> remove(const std::string& name);

  const std::filesystem::path& file() const { return file_; }
  const std::filesystem::path& key_file() const { return key_file_; }

 private:
  enum class OnDamage { Fail, MoveAside };
  void remove_leftovers();
  Result<void> load(OnDamage on_damage);
  Result<SecretKey> key(bool create);
  void keep_key_private();
  Result<void> write(const std::map<std::string, std::string>& values);

  const std::filesystem::path dir_;
  const std::filesystem::path file_;
  const std::filesystem::path key_file_;
  const platform::PrivateFiles& files_;
  base::LineLog& log_;

  std::mutex mutex_;
  bool leftovers_removed_ = false;
  std::optional<std::map<std::string, std::string>> values_;  // name -> base64 of the sealed bytes
  std::optional<SecretKey> key_;
};

// protected_store_set {name, value} -> null; protected_store_get {name} -> text or null;
// protected_store_delete {name} -> null. The store must outlive the registry.
void register_protected_store_commands(base::CommandRegistry& registry, ProtectedStore& store);

}  // namespace orv::shell
