#include "native/services/fs_service.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "native/base/base64.h"
#include "native/base/command_args.h"
#include "native/base/text.h"
#include "native/services/text_decoding.h"

namespace orv::services {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::array<std::string_view, 12> kCommands = {
    "read_text_file", "read_file", "write_text_file", "write_file", "mkdir",  "read_dir",
    "exists",         "stat",      "lstat",           "remove",     "rename", "write_text_pieces"};

// Paths whose last written text is kept; the program writes one such file.
constexpr std::size_t kKeptTexts = 4;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string errno_text() { return std::generic_category().message(errno); }

Err failed(std::string_view step, const fs::path& path, std::string_view cause) {
  return Err{std::string(step) + " " + path.string() + ": " + std::string(cause)};
}

Result<std::string> read_bytes(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return failed("read", path, "Is a directory");
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return failed("read", path, errno_text());
  std::string out;
  std::array<char, 65536> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), f.get())) out.append(buf.data(), n);
  if (std::ferror(f.get())) return failed("read", path, errno_text());
  return out;
}

Result<json> write_bytes(const platform::ReplaceFileFn& replace, const fs::path& path, std::string_view bytes,
                         bool append) {
  if (!append) {
    if (auto r = replace(path, bytes); !r) return failed("write", path, r.error());
    return json(nullptr);
  }
  File f(std::fopen(path.c_str(), "ab"));
  if (!f) return failed("write", path, errno_text());
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0)
    return failed("write", path, errno_text());
  return json(nullptr);
}

json file_info(const fs::path& path, const fs::file_status& status, bool is_link) {
  std::error_code ec;
  json info{{"isFile", fs::is_regular_file(status)},
            {"isDirectory", fs::is_directory(status)},
            {"isSymlink", is_link},
            {"readonly", (status.permissions() & fs::perms::owner_write) == fs::perms::none}};
  auto size = fs::is_regular_file(status) ? fs::file_size(path, ec) : std::uintmax_t{0};
  info["size"] = ec ? 0 : size;
  auto time = is_link && !fs::exists(status) ? fs::file_time_type{} : fs::last_write_time(path, ec);
  if (ec || time == fs::file_time_type{}) {
    info["mtime"] = nullptr;
  } else {
    auto sys = std::chrono::file_clock::to_sys(time);
    info["mtime"] = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
  }
  return info;
}

// What tells a file changed by someone else, at the cost of one stat.
struct FileStamp {
  fs::file_time_type mtime;
  std::uintmax_t size;
};

std::optional<FileStamp> stamp_of(const fs::path& path) {
  std::error_code ec;
  const auto mtime = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return FileStamp{mtime, size};
}

// A piece that names bytes of the kept text: [start, end], whole numbers that are not negative.
struct ByteRange {
  bool valid = false;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

ByteRange byte_range(const json& piece) {
  if (!piece.is_array() || piece.size() != 2) return {};
  std::array<std::uint64_t, 2> at{};
  for (std::size_t i = 0; i < 2; ++i) {
    const json& value = piece[i];
    if (value.is_number_unsigned())
      at[i] = value.get<std::uint64_t>();
    else if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
      at[i] = static_cast<std::uint64_t>(value.get<std::int64_t>());
    else
      return {};
  }
  return {true, at[0], at[1]};
}

bool splits_character(std::string_view text, std::uint64_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

bool is_within(const fs::path& inner, const fs::path& outer) {
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

std::string random_prefix() {
  std::random_device device;
  std::uniform_int_distribution<std::uint64_t> any;
  std::array<char, 17> hex{};
  std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(any(device)));
  return hex.data();
}

}  // namespace

FsService::FsService(std::optional<fs::path> app_config_dir, platform::ReplaceFileFn replace_file)
    : app_config_dir_(std::move(app_config_dir)),
      replace_file_(std::move(replace_file)),
      revision_prefix_(random_prefix()) {}

void FsService::forget(const fs::path& path) const {
  std::lock_guard lock(kept_mutex_);
  std::erase_if(kept_, [&](const KeptText& kept) { return is_within(kept.path, path); });
}

Result<json> FsService::write_pieces(const base::CommandArgs& args, const fs::path& path) const {
  auto revision = args.optional_text("revision");
  if (!revision) return Err{revision.error()};
  std::lock_guard lock(kept_mutex_);
  auto kept = std::ranges::find(kept_, path, &KeptText::path);
  std::string text;
  if (!*revision) {
    auto contents = args.text("contents");
    if (!contents) return Err{contents.error()};
    text = std::move(*contents);
  } else {
    const json* pieces = args.value("pieces");
    if (pieces == nullptr) return args.missing("pieces");
    if (!pieces->is_array()) return args.mistyped("pieces", "an array");
    const auto stamp = stamp_of(path);
    if (kept == kept_.end() || kept->revision != **revision || !stamp || stamp->mtime != kept->mtime ||
        stamp->size != kept->size)
      return failed("write", path, "stale revision");
    const std::string& base = kept->text;
    std::size_t size = 0;
    for (const json& piece : *pieces) {
      if (piece.is_string()) {
        size += piece.get_ref<const std::string&>().size();
        continue;
      }
      const ByteRange range = byte_range(piece);
      if (!range.valid) return args.error("pieces", "expected texts and [start, end] byte ranges");
      const std::string shown = "[" + std::to_string(range.start) + ", " + std::to_string(range.end) + "]";
      if (range.start > range.end || range.end > base.size())
        return args.error(
            "pieces", "byte range " + shown + " is outside the revision's " + std::to_string(base.size()) + " bytes");
      if (splits_character(base, range.start) || splits_character(base, range.end))
        return args.error("pieces", "byte range " + shown + " splits a character");
      size += range.end - range.start;
    }
    text.reserve(size);
    for (const json& piece : *pieces) {
      if (piece.is_string())
        text += piece.get_ref<const std::string&>();
      else if (const ByteRange range = byte_range(piece); range.valid)
        text.append(base, range.start, range.end - range.start);
    }
  }
  if (kept != kept_.end()) kept_.erase(kept);
  if (auto r = replace_file_(path, text); !r) return failed("write", path, r.error());
  std::string next = revision_prefix_ + "-" + std::to_string(++revisions_);
  if (const auto stamp = stamp_of(path)) {
    kept_.push_front(KeptText{path, next, std::move(text), stamp->mtime, stamp->size});
    if (kept_.size() > kKeptTexts) kept_.pop_back();
  }
  return json(std::move(next));
}

void FsService::register_commands(base::CommandRegistry& registry) {
  for (std::string_view command : kCommands) {
    registry.add("plugin:fs|" + std::string(command), [this, command](const json& args, const base::CallerIdentity&,
                                                                      base::CommandReply reply) {
      worker_.post([this, command, args, reply = std::move(reply)](std::stop_token) { reply(run(command, args)); });
    });
  }
}

Result<json> FsService::run(std::string_view command, const json& raw) const {
  const std::string key = "plugin:fs|" + std::string(command);
  base::CommandArgs args(raw, key);

  auto resolve = [&](std::string_view path_key, std::string_view base_key) -> Result<fs::path> {
    auto text = args.text(path_key);
    if (!text) return Err{text.error()};
    auto base = args.optional_text(base_key);
    if (!base) return Err{base.error()};
    fs::path path(*text);
    if (*base) {
      if (**base != "AppConfig") return args.error(base_key, "unknown base folder " + **base);
      if (!app_config_dir_) return Err{"the application configuration folder is unknown"};
      path = *app_config_dir_ / path;
    } else if (!path.is_absolute()) {
      return args.error(path_key, "a relative path needs a base folder: " + *text);
    }
    fs::path normal = path.lexically_normal();
    if (normal.has_filename() || normal == normal.root_path()) return normal;
    return normal.parent_path();  // no trailing separator
  };

  if (command == "rename") {
    auto from = resolve("oldPath", "oldPathBaseDir");
    if (!from) return Err{from.error()};
    auto to = resolve("newPath", "newPathBaseDir");
    if (!to) return Err{to.error()};
    std::error_code ec;
    forget(*from);
    forget(*to);
    fs::rename(*from, *to, ec);
    if (ec) return Err{"rename " + from->string() + " to " + to->string() + ": " + ec.message()};
    return json(nullptr);
  }

  auto path = resolve("path", "baseDir");
  if (!path) return Err{path.error()};
  const fs::path& p = *path;
  std::error_code ec;

  if (command == "read_text_file") {
    auto bytes = read_bytes(p);
    if (!bytes) return Err{bytes.error()};
    std::string_view view = *bytes;
    if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
    return json(base::utf8_lossy(view));
  }
  if (command == "read_file") {
    auto bytes = read_bytes(p);
    if (!bytes) return Err{bytes.error()};
    return json(base::base64_encode(*bytes));
  }
  if (command == "write_text_pieces") return write_pieces(args, p);
  if (command == "write_text_file" || command == "write_file" || command == "remove") forget(p);
  if (command == "write_text_file" || command == "write_file") {
    const bool text = command == "write_text_file";
    auto content = args.text(text ? "contents" : "data");
    if (!content) return Err{content.error()};
    auto append = args.flag("append", false);
    if (!append) return Err{append.error()};
    if (text) return write_bytes(replace_file_, p, *content, *append);
    auto bytes = base::base64_decode(*content, base::Base64Decoding::Lenient);
    if (!bytes) return args.error("data", "expected base64");
    return write_bytes(replace_file_, p, *bytes, *append);
  }
  if (command == "mkdir") {
    auto recursive = args.flag("recursive", false);
    if (!recursive) return Err{recursive.error()};
    if (*recursive) {
      fs::create_directories(p, ec);
      if (!ec && !fs::is_directory(p, ec)) return failed("mkdir", p, "File exists");
    } else if (!fs::create_directory(p, ec) && !ec) {
      return failed("mkdir", p, "File exists");
    }
    if (ec) return failed("mkdir", p, ec.message());
    return json(nullptr);
  }
  if (command == "read_dir") {
    json entries = json::array();
    fs::directory_iterator it(p, ec);
    if (ec) return failed("read dir", p, ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      const auto& entry = *it;
      std::error_code entry_ec;
      const bool link = entry.is_symlink(entry_ec);
      // Size and time come with the listing, so a reader can tell what changed without a call per file.
      const json stamp = file_info(entry.path(), link ? entry.symlink_status(entry_ec) : entry.status(entry_ec), link);
      entries.push_back({{"name", base::utf8_lossy(entry.path().filename().string())},
                         {"isDirectory", entry.is_directory(entry_ec)},
                         {"isFile", entry.is_regular_file(entry_ec)},
                         {"isSymlink", link},
                         {"size", stamp["size"]},
                         {"mtime", stamp["mtime"]}});
    }
    if (ec) return failed("read dir", p, ec.message());
    std::sort(entries.begin(), entries.end(), [](const json& a, const json& b) { return a["name"] < b["name"]; });
    return entries;
  }
  if (command == "exists") {
    fs::file_status status = fs::status(p, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      return failed("exists", p, ec.message());
    return json(fs::exists(status));
  }
  if (command == "stat" || command == "lstat") {
    fs::file_status link_status = fs::symlink_status(p, ec);
    if (ec || !fs::exists(link_status)) return failed("stat", p, ec ? ec.message() : "No such file or directory");
    const bool is_link = fs::is_symlink(link_status);
    if (command == "lstat" || !is_link) return file_info(p, link_status, is_link);
    fs::file_status status = fs::status(p, ec);
    if (ec) return failed("stat", p, ec.message());
    return file_info(p, status, false);
  }
  if (command == "remove") {
    auto recursive = args.flag("recursive", false);
    if (!recursive) return Err{recursive.error()};
    if (!fs::exists(fs::symlink_status(p, ec))) return failed("remove", p, "No such file or directory");
    if (*recursive)
      fs::remove_all(p, ec);
    else
      fs::remove(p, ec);
    if (ec) return failed("remove", p, ec.message());
    return json(nullptr);
  }
  return Err{"Command " + key + " not found"};
}

}  // namespace orv::services
