/*
 * Keeps named secrets in a JSON file that maps each name to base64 text, sealed with one key from
 * a separate key file. set, get and remove take the mutex and call load() first; the private
 * helpers rely on that lock. A change is made on a copy of the map, written to disk and only then
 * taken over in memory, so a failed write leaves values_ as it was. Once read, the map and the key
 * are served from memory, and edits made to the files from outside go unseen.
 */
#include "native/shell/protected_store.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "native/base/base64.h"
#include "native/base/commands.h"
#include "native/base/text.h"

namespace orv::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kFileName = "protected_store.json";

Err with_step(std::string_view step, std::string_view cause) {
  return Err{std::string(step) + ": " + std::string(cause)};
}

// "20250301T142233Z"
std::string utc_stamp() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  // The whole day is split off and the rest is the time of day: 51753 seconds past midnight become
  // 14, 22 and 33.
  const auto day = floor<days>(now);
  const year_month_day ymd{day};
  const hh_mm_ss hms{now - day};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buffer;
}

// The map in the file, or why the content is not one: a JSON object whose every value is a text.
Result<std::map<std::string, std::string>> parse_store(const std::string& text) {
  // With exceptions off, bad input gives a discarded value, which has to be tested before anything
  // else.
  const auto data = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (data.is_discarded()) return Err{std::string(kFileName) + " is not valid JSON"};
  if (!data.is_object()) return Err{std::string(kFileName) + " is not a JSON object"};
  std::map<std::string, std::string> values;
  for (const auto& [name, value] : data.items()) {
    // One value of another type rejects the whole file, so the store is never filled with just a
    // part of it.
    if (!value.is_string()) return Err{std::string(kFileName) + " holds a value that is not a text"};
    values.emplace(name, value.get<std::string>());
  }
  return values;
}

// Renames a damaged file to <folder>/<prefix><UTC time><suffix>, never over an earlier one; answers the new name.
Result<fs::path> move_aside(const fs::path& file, std::string_view prefix, std::string_view suffix) {
  fs::path aside;
  std::error_code ec;
  const std::string stamp = utc_stamp();
  // The first name has no number; a second file moved aside within the same second gets "-2" after
  // the stamp, the next one "-3".
  for (int n = 1;; ++n) {
    aside = file.parent_path() /
            (std::string(prefix) + stamp + (n > 1 ? "-" + std::to_string(n) : "") + std::string(suffix));
    // symlink_status does not follow links, so a link that points nowhere also counts as a taken
    // name; rename would replace it.
    if (!fs::exists(fs::symlink_status(aside, ec))) break;
  }
  fs::rename(file, aside, ec);
  if (ec) return Err{"move aside " + file.string() + ": " + ec.message()};
  return aside;
}

}  // namespace

ProtectedStore::ProtectedStore(fs::path app_data_dir, const platform::PrivateFiles& files, base::LineLog& log)
    : dir_(std::move(app_data_dir)),
      file_(dir_ / kFileName),
      key_file_(dir_ / "keys" / "protected_store.key"),
      files_(files),
      log_(log) {}

void ProtectedStore::remove_leftovers() {
  // The flag is set before the work, so the sweep runs once even if a removal fails. Failures are
  // logged and do not stop the load.
  if (std::exchange(leftovers_removed_, true)) return;
  for (const auto& file : {file_, key_file_}) {
    auto removed = files_.remove_leftovers(file);
    if (!removed) {
      log_.line("protected store: " + removed.error());
      continue;
    }
    for (const auto& leftover : *removed)
      log_.line("protected store: removed " + leftover.string() + " of an interrupted write");
  }
}

Result<void> ProtectedStore::load(OnDamage on_damage) {
  // values_ is set only after a successful load, so a call after a failed one tries the file
  // again.
  if (values_) return {};
  if (dir_.empty()) return Err{"protected store read: the application data folder is unknown"};
  // This store is its files' one writer, and it writes nothing before its first load.
  remove_leftovers();
  auto text = files_.read(file_);
  if (!text) return with_step("protected store read", text.error());
  // No file yet means an empty store. A file that exists but has no content is not valid JSON and
  // is treated as damaged.
  if (!*text) {
    values_.emplace();
    return {};
  }
  auto parsed = parse_store(**text);
  if (parsed) {
    values_ = std::move(parsed).value();
    return {};
  }
  // get and remove ask for Fail, so they leave a damaged file in place and report it each time,
  // until a set() moves it aside.
  if (on_damage == OnDamage::Fail) return with_step("protected store read", parsed.error());

  auto aside = move_aside(file_, "protected_store.corrupt-", ".json");
  // Stopping here matters: going on with an empty map would let the next write replace the damaged
  // content that should be kept.
  if (!aside) return with_step("protected store write", aside.error());
  log_.line("protected store: " + parsed.error() + "; moved aside to " + aside->string() + ", starting empty");
  values_.emplace();
  return {};
}

// Answers the cached key, else the one in the key file, else a new one if create is true. With
// create false a damaged or absent key file is an error, so reading a secret can neither move the
// key file nor start a new key.
Result<SecretKey> ProtectedStore::key(bool create) {
  if (key_) return *key_;
  auto stored = files_.read(key_file_);
  if (stored && *stored) {
    auto loaded = SecretKey::from_bytes(**stored);
    if (loaded) {
      key_ = std::move(loaded).value();
      keep_key_private();
      return *key_;
    }
    // Content that is no usable key is turned into a read error, so both kinds of damage take the
    // same path below.
    stored = Err{loaded.error()};
  }
  if (!stored) {
    const std::string damage = "key file " + key_file_.string() + ": " + stored.error();
    if (!create) return Err{damage};
    // Whatever the old key sealed cannot be opened any more, so nothing is lost by starting a new key; the
    // damaged file is kept for whoever wants to look at it.
    auto aside = move_aside(key_file_, "protected_store.key.corrupt-", "");
    if (!aside) return Err{damage + "; " + aside.error()};
    log_.line("protected store: " + damage + "; moved aside to " + aside->string() + ", making a new key");
  } else if (!create) {
    return Err{"no key file " + key_file_.string()};
  }

  auto fresh = SecretKey::generate();
  if (!fresh) return fresh;
  // The folder has to be there before the key file can be created in it.
  if (auto dir = files_.make_private_dir(key_file_.parent_path()); !dir) return Err{dir.error()};
  auto created = files_.create_exclusive(key_file_, fresh->bytes());
  if (!created) return Err{created.error()};
  // True means the file now holds this key. False means that another process was first, and its
  // key must be taken: values sealed with the unsaved one could not be opened after a restart.
  if (*created) {
    key_ = *fresh;
    return *key_;
  }
  stored = files_.read(key_file_);  // made meanwhile by another process of this user
  if (!stored) return Err{stored.error()};
  if (!*stored) return Err{"key file " + key_file_.string() + " vanished"};
  auto loaded = SecretKey::from_bytes(**stored);
  if (!loaded) return Err{"key file " + key_file_.string() + ": " + loaded.error()};
  key_ = std::move(loaded).value();
  return *key_;
}

// The check has three results: an error, true when the modes were changed and false when there was
// nothing to do. The first two are logged, and none of them keeps the key from being used.
void ProtectedStore::keep_key_private() {
  // A key file made by an older build, restored from a backup or copied by hand may be readable by others.
  auto tightened = files_.keep_private(key_file_);
  if (!tightened) {
    log_.line("protected store: key file modes not tightened: " + tightened.error());
  } else if (*tightened) {
    log_.line("protected store: key file " + key_file_.string() +
              " was open to other users; tightened to mode 0600 in a folder of mode 0700");
  }
}

// Writes the whole map, not just the changed entry. After the last name is removed the file holds
// {}, which parse_store accepts as an empty store.
Result<void> ProtectedStore::write(const std::map<std::string, std::string>& values) {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return with_step("protected store write", "mkdir " + dir_.string() + ": " + ec.message());
  auto done = files_.replace(file_, json(values).dump());
  if (!done) return with_step("protected store write", done.error());
  return {};
}

Result<void> ProtectedStore::set(const std::string& name, std::string_view value) {
  std::lock_guard lock(mutex_);
  if (auto loaded = load(OnDamage::MoveAside); !loaded) return loaded;
  // The first set() makes the key. If that fails, the new value has not been written anywhere.
  auto k = key(/*create=*/true);
  if (!k) return with_step("protect secret", k.error());
  // get() hands the same name to open_sealed, so a change to what is passed here has to be matched
  // there.
  auto sealed = seal(*k, name, value);
  if (!sealed) return with_step("protect secret", sealed.error());
  auto next = *values_;
  // Sealed bytes can have any value, while JSON text must be UTF-8, hence the base64.
  next[name] = base::base64_encode(std::string_view(reinterpret_cast<const char*>(sealed->data()), sealed->size()));
  if (auto written = write(next); !written) return written;
  values_ = std::move(next);
  return {};
}

Result<std::optional<std::string>> ProtectedStore::get(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (auto loaded = load(OnDamage::Fail); !loaded) return Err{loaded.error()};
  auto it = values_->find(name);
  // An unknown name is a success without a value, and it is answered before the key is needed.
  if (it == values_->end()) return std::optional<std::string>{};
  auto sealed = base::base64_decode(it->second, base::Base64Decoding::Strict);
  if (!sealed) return with_step("unprotect secret", "not base64");
  auto k = key(/*create=*/false);
  if (!k) return with_step("unprotect secret", k.error());
  auto plain = open_sealed(*k, name, std::span(reinterpret_cast<const std::uint8_t*>(sealed->data()), sealed->size()));
  if (!plain) return with_step("unprotect secret", plain.error());
  // The text goes out in a JSON reply, and writing JSON with invalid UTF-8 would throw by default.
  if (!base::is_valid_utf8(*plain)) return with_step("unprotect secret", "the value is not UTF-8 text");
  return std::optional<std::string>{std::move(plain).value()};
}

// Needs no key, so an entry can be deleted even when the key file is lost or damaged.
Result<void> ProtectedStore::remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (auto loaded = load(OnDamage::Fail); !loaded) return loaded;
  // Removing an unknown name succeeds without writing the file.
  if (!values_->contains(name)) return {};
  auto next = *values_;
  next.erase(name);
  if (auto written = write(next); !written) return written;
  values_ = std::move(next);
  return {};
}

// The handlers keep a reference to the store, which must outlive the registry's use of them.
void register_protected_store_commands(base::CommandRegistry& registry, ProtectedStore& store) {
  base::add_command<std::string, std::string>(
      registry, "protected_store_set", {"name", "value"},
      [&store](const std::string& name, const std::string& value) -> Result<json> {
        auto done = store.set(name, value);
        if (!done) return Err{done.error()};
        return json(nullptr);
      });
  base::add_command<std::string>(registry, "protected_store_get", {"name"},
                                 [&store](const std::string& name) -> Result<json> {
                                   auto value = store.get(name);
                                   if (!value) return Err{value.error()};
                                   // A name that is not stored answers null and not an error, so
                                   // the page can tell it from a failure.
                                   return *value ? json(**value) : json(nullptr);
                                 });
  base::add_command<std::string>(registry, "protected_store_delete", {"name"},
                                 [&store](const std::string& name) -> Result<json> {
                                   auto done = store.remove(name);
                                   if (!done) return Err{done.error()};
                                   return json(nullptr);
                                 });
}

}  // namespace orv::shell
