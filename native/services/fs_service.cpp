/*
 * Carries out the file commands of the pages: a call is queued on one worker, where its arguments
 * are read, its path is resolved and normalised, and a small function does the disk work and
 * returns JSON or an error text. The service also keeps the last few texts written by
 * write_text_pieces, each with a revision and a stamp of the file, so that a later call can send
 * only what changed. The other commands that write, remove or rename drop the kept texts of their
 * paths before they act. A revision counts only while the stamp still matches the file.
 */
#include "native/services/fs_service.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "native/base/base64.h"
#include "native/base/command_args.h"
#include "native/base/commands.h"
#include "native/base/text.h"
#include "native/services/text_decoding.h"

namespace orv::services {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Paths whose last written text is kept; the program writes one such file.
constexpr std::size_t kKeptTexts = 4;

// unique_ptr does not call its deleter for null, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads errno at the moment it is called, so it belongs right after the failed call, before the
// file is closed or another call overwrites the value.
std::string errno_text() { return std::generic_category().message(errno); }

Err failed(std::string_view step, const fs::path& path, std::string_view cause) {
  return Err{std::string(step) + " " + path.string() + ": " + std::string(cause)};
}

Result<std::string> read_bytes(const fs::path& path) {
  std::error_code ec;
  // On some systems fopen opens a directory for reading and only the read fails, so directories
  // are refused up front. For a missing path this is false and fopen reports the cause.
  if (fs::is_directory(path, ec)) return failed("read", path, "Is a directory");
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return failed("read", path, errno_text());
  std::string out;
  std::array<char, 65536> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), f.get())) out.append(buf.data(), n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells a complete read
  // from a broken one.
  if (std::ferror(f.get())) return failed("read", path, errno_text());
  return out;
}

Result<json> write_bytes(const platform::ReplaceFileFn& replace, const fs::path& path, std::string_view bytes,
                         bool append) {
  // A whole write goes through the injected replace function; only an append opens the file
  // directly, and "ab" creates it when it is missing.
  if (!append) {
    if (auto r = replace(path, bytes); !r) return failed("write", path, r.error());
    return json(nullptr);
  }
  File f(std::fopen(path.c_str(), "ab"));
  if (!f) return failed("write", path, errno_text());
  // fwrite may do no more than fill the buffer, so an error such as a full disk can show up only
  // at the flush. It must be checked here because FileCloser ignores the result of fclose.
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0)
    return failed("write", path, errno_text());
  return json(nullptr);
}

// The type flags come from the status passed in, so the caller decides whether a link or its
// target is described. "readonly" looks at the owner's write bit alone: mode 0444 gives true, 0644
// gives false, whoever is asking.
json file_info(const fs::path& path, const fs::file_status& status, bool is_link) {
  std::error_code ec;
  json info{{"isFile", fs::is_regular_file(status)},
            {"isDirectory", fs::is_directory(status)},
            {"isSymlink", is_link},
            {"readonly", (status.permissions() & fs::perms::owner_write) == fs::perms::none}};
  // Only a regular file is asked for its size; directories and links described as links report 0.
  auto size = fs::is_regular_file(status) ? fs::file_size(path, ec) : std::uintmax_t{0};
  // The size is stored before the time lookup below reuses ec.
  info["size"] = ec ? 0 : size;
  // last_write_time follows links, so a link whose target is gone sets ec and ends up with a null
  // time.
  auto time = is_link && !fs::exists(status) ? fs::file_time_type{} : fs::last_write_time(path, ec);
  if (ec || time == fs::file_time_type{}) {
    info["mtime"] = nullptr;
  } else {
    auto sys = std::chrono::file_clock::to_sys(time);
    // Milliseconds since the Unix epoch: a file changed 1.5 seconds after it gives 1500.
    info["mtime"] = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
  }
  return info;
}

// What tells a file changed by someone else, at the cost of one stat.
struct FileStamp {
  fs::file_time_type mtime;
  std::uintmax_t size;
};

// Both values or nothing: a caller treats a missing stamp as a file that cannot be compared.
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

// [3, 7] gives {true, 3, 7}; [-1, 4], [3.5, 7] and [3] give an invalid range. Whole numbers are
// accepted in both of the library's integer forms, since a value that is not negative may be
// stored as signed.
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

// UTF-8 continuation bytes have the top bits 10, so an offset that lands on one lies inside a
// character. In "é" (C3 A9) offset 1 splits, while 0 and 2 do not; the end of the text is a valid
// offset.
bool splits_character(std::string_view text, std::uint64_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// Compares whole path components, so /a/b is within /a but /ab is not, and a path is within
// itself. Both paths must come without a trailing separator, which would add an empty last
// component and spoil the match.
bool is_within(const fs::path& inner, const fs::path& outer) {
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// Sixteen hex digits and the terminator fill the 17 characters. The revision counter starts again
// with each service, so the random part keeps a revision from an earlier run from matching a new
// one.
std::string random_prefix() {
  std::random_device device;
  std::uniform_int_distribution<std::uint64_t> any;
  std::array<char, 17> hex{};
  std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(any(device)));
  return hex.data();
}

// The pieces of a text: literal texts and [start, end] byte ranges of the text they replace, checked against
// that text once it is known to be current.
struct Pieces {
  json list;

  static Result<Pieces> read_argument(const base::CommandArgs& args, std::string_view key) {
    const json& value = *args.value(key);
    if (!value.is_array()) return args.mistyped(key, "an array");
    return Pieces{value};
  }
};

constexpr std::string_view kWriteTextPieces = "plugin:fs|write_text_pieces";

// The argument reader's wording for a fault that shows only once the command runs.
base::CommandArgs arguments_of(std::string_view command) {
  // Static, so that it still exists for the returned object after this function ends.
  static const json kNone;
  return base::CommandArgs(kNone, command);
}

// Works in two passes: the first checks the pieces and adds up the size, the second builds the
// text, so a bad piece is reported before anything is assembled. With the base "hello world", the
// pieces [0, 6] and "there" have the size 6 + 5 = 11 and give "hello there".
Result<std::string> assemble_pieces(const json& pieces, const std::string& base) {
  const base::CommandArgs args = arguments_of(kWriteTextPieces);
  std::size_t size = 0;
  for (const json& piece : pieces) {
    if (piece.is_string()) {
      size += piece.get_ref<const std::string&>().size();
      continue;
    }
    const ByteRange range = byte_range(piece);
    if (!range.valid) return args.error("pieces", "expected texts and [start, end] byte ranges");
    const std::string shown = "[" + std::to_string(range.start) + ", " + std::to_string(range.end) + "]";
    // Has to come before the subtraction below, which would wrap for a start beyond the end.
    // Checking the end against the size bounds the start too; an empty range such as [4, 4]
    // passes.
    if (range.start > range.end || range.end > base.size())
      return args.error("pieces",
                        "byte range " + shown + " is outside the revision's " + std::to_string(base.size()) + " bytes");
    if (splits_character(base, range.start) || splits_character(base, range.end))
      return args.error("pieces", "byte range " + shown + " splits a character");
    size += range.end - range.start;
  }
  std::string text;
  text.reserve(size);
  for (const json& piece : pieces) {
    if (piece.is_string())
      text += piece.get_ref<const std::string&>();
    else if (const ByteRange range = byte_range(piece); range.valid)
      text.append(base, range.start, range.end - range.start);
  }
  return text;
}

// Reading keeps no text and hands out no revision; a page gets its first revision by writing the
// whole text.
Result<json> read_text(const fs::path& path) {
  auto bytes = read_bytes(path);
  if (!bytes) return Err{bytes.error()};
  std::string_view view = *bytes;
  // The three bytes are the UTF-8 byte-order mark, which is not part of the text the page sees.
  if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
  return json(base::utf8_lossy(view));
}

Result<json> read_base64(const fs::path& path) {
  auto bytes = read_bytes(path);
  if (!bytes) return Err{bytes.error()};
  return json(base::base64_encode(*bytes));
}

Result<json> make_directory(const fs::path& path, bool recursive) {
  std::error_code ec;
  // The recursive form accepts a directory that already exists, and its extra test catches a path
  // that exists as something else. The plain form refuses whatever exists: create_directory then
  // returns false without setting an error.
  if (recursive) {
    fs::create_directories(path, ec);
    if (!ec && !fs::is_directory(path, ec)) return failed("mkdir", path, "File exists");
  } else if (!fs::create_directory(path, ec) && !ec) {
    return failed("mkdir", path, "File exists");
  }
  if (ec) return failed("mkdir", path, ec.message());
  return json(nullptr);
}

Result<json> list_directory(const fs::path& path) {
  std::error_code ec;
  json entries = json::array();
  fs::directory_iterator it(path, ec);
  if (ec) return failed("read dir", path, ec.message());
  // When increment fails it sets ec and the iterator becomes the end iterator, so the loop stops
  // and the test after it reports the failure instead of returning a partial list.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const auto& entry = *it;
    // Kept apart from ec so that one entry which vanishes or cannot be examined does not fail the
    // whole listing.
    std::error_code entry_ec;
    const bool link = entry.is_symlink(entry_ec);
    // Size and time come with the listing, so a reader can tell what changed without a call per file.
    const json stamp = file_info(entry.path(), link ? entry.symlink_status(entry_ec) : entry.status(entry_ec), link);
    // For a link, isDirectory and isFile describe its target, while the size taken from the stamp
    // is 0.
    entries.push_back({{"name", base::utf8_lossy(entry.path().filename().string())},
                       {"isDirectory", entry.is_directory(entry_ec)},
                       {"isFile", entry.is_regular_file(entry_ec)},
                       {"isSymlink", link},
                       {"size", stamp["size"]},
                       {"mtime", stamp["mtime"]}});
  }
  if (ec) return failed("read dir", path, ec.message());
  // Directory order is unspecified, so the entries are sorted by the bytes of their names: "B"
  // comes before "a".
  std::sort(entries.begin(), entries.end(), [](const json& a, const json& b) { return a["name"] < b["name"]; });
  return entries;
}

Result<json> exists_at(const fs::path& path) {
  std::error_code ec;
  // Follows links, so a link without a target does not exist here. The two errors excepted below
  // simply mean "no"; others, such as a denied parent folder, are reported because they leave the
  // answer unknown.
  fs::file_status status = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    return failed("exists", path, ec.message());
  return json(fs::exists(status));
}

// stat follows a link to what it names, lstat describes the link itself.
Result<json> describe(const fs::path& path, bool follow_link) {
  std::error_code ec;
  // Examines the link itself first, so lstat can describe a link whose target is gone.
  fs::file_status link_status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(link_status)) return failed("stat", path, ec ? ec.message() : "No such file or directory");
  const bool is_link = fs::is_symlink(link_status);
  // For anything but a link this status is already the final one, and no second lookup is needed.
  if (!follow_link || !is_link) return file_info(path, link_status, is_link);
  fs::file_status status = fs::status(path, ec);
  if (ec) return failed("stat", path, ec.message());
  return file_info(path, status, false);
}

Result<json> remove_at(const fs::path& path, bool recursive) {
  std::error_code ec;
  // The link itself is examined, so a link with a missing target can still be removed. The test is
  // needed because removing a path that does not exist is no error for the library.
  if (!fs::exists(fs::symlink_status(path, ec))) return failed("remove", path, "No such file or directory");
  // remove_all deletes a folder with its contents and does not follow links; remove takes a single
  // file or an empty folder and fails on a full one.
  if (recursive)
    fs::remove_all(path, ec);
  else
    fs::remove(path, ec);
  if (ec) return failed("remove", path, ec.message());
  return json(nullptr);
}

// Registers a typed command whose whole call, the reading of its arguments included, runs on the service's
// one worker, so the calls run one after the other in the order they arrived.
template <class... Args, class Fn>
void add_on_worker(base::CommandRegistry& registry, base::WorkerPool& worker, std::string_view command,
                   base::ArgumentKeys<Args...> keys, Fn fn) {
  const std::string name = "plugin:fs|" + std::string(command);
  // The worker is held by reference and must outlive the registered handler.
  registry.add(name, [&worker, handler = base::sync_command<Args...>(name, std::move(keys), std::move(fn))](
                         const json& args, const base::CallerIdentity& caller, base::CommandReply reply) {
    // The job runs after this call has returned, so it takes copies of args and caller; it is
    // mutable so that the reply can be moved on.
    worker.post([handler, args, caller, reply = std::move(reply)](std::stop_token) mutable {
      handler(args, caller, std::move(reply));
    });
  });
}

}  // namespace

// A path as the pages give it: absolute, or relative to the base folder that the key beside it names
// ("baseDir" beside "path", "{key}BaseDir" beside any other). Both keys are read here, so a path is refused
// for what it says before the command's other arguments are read.
struct FsService::PathArgument {
  fs::path path;
  bool in_app_config = false;

  static Result<PathArgument> read_argument(const base::CommandArgs& args, std::string_view key) {
    auto text = args.text(key);
    if (!text) return Err{text.error()};
    // For "oldPath" the key beside it is "oldPathBaseDir".
    const std::string base_key = key == "path" ? "baseDir" : std::string(key) + "BaseDir";
    auto base = args.optional_text(base_key);
    if (!base) return Err{base.error()};
    if (*base && **base != "AppConfig") return args.error(base_key, "unknown base folder " + **base);
    fs::path path(*text);
    if (!*base && !path.is_absolute()) return args.error(key, "a relative path needs a base folder: " + *text);
    return PathArgument{std::move(path), base->has_value()};
  }
};

FsService::FsService(std::optional<fs::path> app_config_dir, platform::ReplaceFileFn replace_file)
    : app_config_dir_(std::move(app_config_dir)),
      replace_file_(std::move(replace_file)),
      revision_prefix_(random_prefix()) {}

Result<fs::path> FsService::resolve(const PathArgument& where) const {
  fs::path path = where.path;
  if (where.in_app_config) {
    if (!app_config_dir_) return Err{"the application configuration folder is unknown"};
    path = *app_config_dir_ / path;
  }
  // Works on the spelling alone, without following links, so that different spellings of a path
  // find the same kept text. "/x/./y/" becomes "/x/y/", which has no file name, and its parent
  // "/x/y" is returned; the root is returned as it is.
  fs::path normal = path.lexically_normal();
  if (normal.has_filename() || normal == normal.root_path()) return normal;
  return normal.parent_path();  // no trailing separator
}

template <class Step>
Result<json> FsService::at(const PathArgument& where, Step&& step) const {
  // A path that cannot be resolved ends the call before the step touches the disk.
  auto path = resolve(where);
  if (!path) return Err{path.error()};
  return std::forward<Step>(step)(*path);
}

void FsService::forget(const fs::path& path) const {
  std::lock_guard lock(kept_mutex_);
  // Covers what lies beneath as well: forgetting /a also drops the text kept for /a/b.txt.
  std::erase_if(kept_, [&](const KeptText& kept) { return is_within(kept.path, path); });
}

Result<json> FsService::rename(const PathArgument& from_where, const PathArgument& to_where) const {
  auto from = resolve(from_where);
  if (!from) return Err{from.error()};
  auto to = resolve(to_where);
  if (!to) return Err{to.error()};
  // Both ends change their content, and either may be a folder with kept files in it. If the
  // rename then fails, the only cost is that the next write must send the whole text.
  forget(*from);
  forget(*to);
  std::error_code ec;
  fs::rename(*from, *to, ec);
  if (ec) return Err{"rename " + from->string() + " to " + to->string() + ": " + ec.message()};
  return json(nullptr);
}

Result<json> FsService::write_whole_text(const fs::path& path, std::string text) const {
  // replace_and_keep takes no lock itself, so its callers hold this one throughout.
  std::lock_guard lock(kept_mutex_);
  return replace_and_keep(path, std::move(text));
}

Result<json> FsService::write_changed_text(const fs::path& path, const std::string& revision,
                                           const json& pieces) const {
  std::lock_guard lock(kept_mutex_);
  // The lock spans the comparison, the assembly and the write, so the kept text cannot change
  // between them.
  const auto kept = std::ranges::find(kept_, path, &KeptText::path);
  const auto stamp = stamp_of(path);
  // The file is left untouched unless its path is still kept, the revision is the latest one and
  // neither time nor size has moved. After this error the page can send the whole text without a
  // revision.
  if (kept == kept_.end() || kept->revision != revision || !stamp || stamp->mtime != kept->mtime ||
      stamp->size != kept->size)
    return failed("write", path, "stale revision");
  // A faulty piece returns before anything is dropped, so the same revision can be used again.
  auto text = assemble_pieces(pieces, kept->text);
  if (!text) return Err{text.error()};
  return replace_and_keep(path, std::move(*text));
}

Result<json> FsService::replace_and_keep(const fs::path& path, std::string text) const {
  // Goes before the write, so a failed write leaves no revision that could still be accepted. The
  // new text must be complete by now, as this erases the base it was cut from.
  std::erase_if(kept_, [&](const KeptText& kept) { return kept.path == path; });
  if (auto r = replace_file_(path, text); !r) return failed("write", path, r.error());
  std::string next = revision_prefix_ + "-" + std::to_string(++revisions_);
  // Taken after the write so that it describes the new file. Without a stamp nothing is kept: the
  // revision is still returned, but its next use is stale.
  if (const auto stamp = stamp_of(path)) {
    // The newest text goes to the front, so writing a fifth path pushes out the one written
    // longest ago.
    kept_.push_front(KeptText{path, next, std::move(text), stamp->mtime, stamp->size});
    if (kept_.size() > kKeptTexts) kept_.pop_back();
  }
  return json(std::move(next));
}

void FsService::register_commands(base::CommandRegistry& registry) {
  using Path = PathArgument;
  using Flag = std::optional<bool>;
  using Text = std::optional<std::string>;
  add_on_worker<Path>(registry, worker_, "read_text_file", {"path"},
                      [this](const Path& path) { return at(path, read_text); });
  add_on_worker<Path>(registry, worker_, "read_file", {"path"},
                      [this](const Path& path) { return at(path, read_base64); });
  add_on_worker<Path, std::string, Flag>(registry, worker_, "write_text_file", {"path", "contents", "append"},
                                         [this](const Path& path, const std::string& contents, Flag append) {
                                           return at(path, [&](const fs::path& p) {
                                             // Dropped before the write, because the kept text no
                                             // longer describes the file whether the write
                                             // succeeds or stops halfway.
                                             forget(p);
                                             return write_bytes(replace_file_, p, contents, append.value_or(false));
                                           });
                                         });
  add_on_worker<Path, std::string, Flag>(
      registry, worker_, "write_file", {"path", "data", "append"},
      [this](const Path& path, const std::string& data, Flag append) {
        return at(path, [&](const fs::path& p) -> Result<json> {
          forget(p);
          // Decoded before the file is opened or replaced, so bad data leaves it as it was.
          auto bytes = base::base64_decode(data, base::Base64Decoding::Lenient);
          if (!bytes) return arguments_of("plugin:fs|write_file").error("data", "expected base64");
          return write_bytes(replace_file_, p, *bytes, append.value_or(false));
        });
      });
  add_on_worker<Path, Flag>(
      registry, worker_, "mkdir", {"path", "recursive"}, [this](const Path& path, Flag recursive) {
        return at(path, [&](const fs::path& p) { return make_directory(p, recursive.value_or(false)); });
      });
  add_on_worker<Path>(registry, worker_, "read_dir", {"path"},
                      [this](const Path& path) { return at(path, list_directory); });
  add_on_worker<Path>(registry, worker_, "exists", {"path"}, [this](const Path& path) { return at(path, exists_at); });
  add_on_worker<Path>(registry, worker_, "stat", {"path"}, [this](const Path& path) {
    return at(path, [](const fs::path& p) { return describe(p, true); });
  });
  add_on_worker<Path>(registry, worker_, "lstat", {"path"}, [this](const Path& path) {
    return at(path, [](const fs::path& p) { return describe(p, false); });
  });
  add_on_worker<Path, Flag>(registry, worker_, "remove", {"path", "recursive"},
                            [this](const Path& path, Flag recursive) {
                              return at(path, [&](const fs::path& p) {
                                forget(p);
                                return remove_at(p, recursive.value_or(false));
                              });
                            });
  add_on_worker<Path, Path>(registry, worker_, "rename", {"oldPath", "newPath"},
                            [this](const Path& from, const Path& to) { return rename(from, to); });
  // The whole text under `contents`, or `pieces` of the text of `revision`.
  add_on_worker<Path, Text, Text, std::optional<Pieces>>(
      registry, worker_, "write_text_pieces", {"path", "revision", "contents", "pieces"},
      [this](const Path& path, const Text& revision, Text contents, const std::optional<Pieces>& pieces) {
        return at(path, [&](const fs::path& p) -> Result<json> {
          // The revision decides which argument is required: without one "contents" is needed and
          // "pieces" ignored, with one it is the other way round. That is why both are optional
          // when read and their absence is reported here.
          if (!revision) {
            if (!contents) return arguments_of(kWriteTextPieces).missing("contents");
            return write_whole_text(p, std::move(*contents));
          }
          if (!pieces) return arguments_of(kWriteTextPieces).missing("pieces");
          return write_changed_text(p, *revision, pieces->list);
        });
      });
}

}  // namespace orv::services
