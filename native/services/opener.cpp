/*
 * Turns a request to open an address or show a file into one launcher call and one answer through
 * a callback. An address passes a syntax check that lowers its scheme, then must match a pattern;
 * a path must be absolute and exist. Refusals answer at once, while other outcomes arrive when the
 * launcher calls back. The registered commands feed page requests into these same methods.
 */
#include "native/services/opener.h"

#include <system_error>

#include "native/base/commands.h"
#include "native/base/glob.h"

namespace orv::services {
namespace {

using nlohmann::json;

bool is_scheme_char(char c, bool first) {
  bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return alpha || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// The address with its scheme in lower case, or nothing when it has no valid scheme or holds control
// characters or blanks (which no handler should be given).
std::optional<std::string> normalized(std::string_view url) {
  // The cast matters where char is signed: without it the bytes of non-ASCII characters would be
  // negative and count as control characters.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string out(url);
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(out[i], i == 0)) return std::nullopt;
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::vector<std::string> default_opener_patterns() { return {"mailto:*", "tel:*", "http://*", "https://*"}; }

OpenerService::OpenerService(platform::UrlLauncher& launcher, std::vector<std::string> patterns)
    : launcher_(launcher), patterns_(std::move(patterns)) {}

// An empty pattern list admits nothing.
bool OpenerService::admits(std::string_view url) const {
  auto n = normalized(url);
  if (!n) return false;
  for (const auto& p : patterns_)
    if (base::glob_match(p, *n)) return true;
  return false;
}

void OpenerService::open_url(const std::string& url, std::function<void(Result<void>)> done) {
  if (!admits(url)) return done(Err{"Not allowed to open url " + url});
  // The dereference holds because admits already normalized the same text. The launcher gets the
  // normalized address, while errors quote the one the caller gave.
  launcher_.open_uri(*normalized(url), [url, done = std::move(done)](Result<void> r) {
    if (!r) return done(Err{"failed to open url " + url + ": " + r.error()});
    done({});
  });
}

void OpenerService::reveal_item_in_dir(const std::filesystem::path& path, std::function<void(Result<void>)> done) {
  if (!path.is_absolute()) return done(Err{"reveal " + path.string() + ": path must be absolute"});
  std::error_code ec;
  // symlink_status doesn't follow links, so a dangling link can still be revealed.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
    return done(Err{"reveal " + path.string() + ": No such file or directory"});
  launcher_.reveal(path.lexically_normal(), [path, done = std::move(done)](Result<void> r) {
    if (!r) return done(Err{"reveal " + path.string() + ": " + r.error()});
    done({});
  });
}

// The handlers capture this, so the service must outlive their use by the registry. Success is
// answered with JSON null.
void OpenerService::register_commands(base::CommandRegistry& registry) {
  auto answer = [](base::CommandReply reply) {
    return [reply = std::move(reply)](Result<void> r) {
      if (!r) return reply(Err{r.error()});
      reply(json(nullptr));
    };
  };
  base::add_reply_command<std::string>(
      registry, "plugin:opener|open_url", {"url"},
      [this, answer](const std::string& url, const base::CallerIdentity&, base::CommandReply reply) {
        open_url(url, answer(std::move(reply)));
      });
  base::add_reply_command<std::string>(
      registry, "plugin:opener|reveal_item_in_dir", {"path"},
      [this, answer](const std::string& path, const base::CallerIdentity&, base::CommandReply reply) {
        reveal_item_in_dir(path, answer(std::move(reply)));
      });
}

}  // namespace orv::services
