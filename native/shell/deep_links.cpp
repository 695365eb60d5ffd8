/*
 * Picks the URLs of the configured schemes out of command lines and passes them to the pages by
 * two routes. Those of the program's own start are held until the page asks for them through the
 * command; those of later launches are emitted as an event at once. The mutex guards the held URLs
 * alone, since the schemes are set in the constructor and not changed afterwards.
 */
#include "native/shell/deep_links.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <utility>

namespace orv::shell {
namespace {

bool has_scheme(std::string_view arg, std::string_view scheme) {
  // The size test comes first and keeps both the index and the comparison below inside arg. With
  // the scheme "abc", "ABC:x" matches, while "abcd:x" fails because its fourth character is no
  // colon, and a bare "abc" is too short.
  if (arg.size() <= scheme.size() || arg[scheme.size()] != ':') return false;
  return std::equal(scheme.begin(), scheme.end(), arg.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

std::vector<std::string> deep_link_urls(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
  std::vector<std::string> urls;
  for (const auto& arg : args)
    if (std::any_of(schemes.begin(), schemes.end(), [&](const std::string& s) { return has_scheme(arg, s); }))
      urls.push_back(arg);
  return urls;
}

DeepLinkService::DeepLinkService(std::vector<std::string> schemes, const std::vector<std::string>& launch_args,
                                 platform::EventSink& events, Registrar registrar)
    : schemes_(std::move(schemes)), events_(events), registrar_(std::move(registrar)) {
  // The program itself comes first on its command line and is no URL.
  const std::vector<std::string> args(launch_args.empty() ? launch_args.begin() : launch_args.begin() + 1,
                                      launch_args.end());
  // An empty list is not stored, so a start without URLs and a second ask look the same to the
  // page: both answer null.
  if (auto urls = deep_link_urls(args, schemes_); !urls.empty()) launch_urls_ = std::move(urls);
}

std::optional<std::vector<std::string>> DeepLinkService::take_current() {
  std::lock_guard lock(mutex_);
  // Taking and clearing happen under one lock, so two asks at the same time cannot both get the
  // URLs.
  return std::exchange(launch_urls_, std::nullopt);
}

void DeepLinkService::handle_cli(const std::vector<std::string>& args) {
  const std::vector<std::string> rest(args.empty() ? args.begin() : args.begin() + 1, args.end());
  open_urls(deep_link_urls(rest, schemes_));
}

void DeepLinkService::open_urls(const std::vector<std::string>& urls) {
  if (urls.empty()) return;
  events_.emit(kDeepLinkEvent, nlohmann::json(urls));
}

Result<void> DeepLinkService::register_all() {
  if (!registrar_) return Err{"deep links cannot be registered on this system"};
  return registrar_(schemes_);
}

void DeepLinkService::register_commands(base::CommandRegistry& registry) {
  registry.add("plugin:deep-link|get_current",
               [this](const nlohmann::json&, const base::CallerIdentity&, base::CommandReply reply) {
                 auto urls = take_current();
                 reply(urls ? nlohmann::json(*urls) : nlohmann::json());
               });
}

// The texts a and b give ["a", "b"], and an empty list gives []. Bytes that are not UTF-8 are
// replaced, because dump() would throw on them by default.
std::string debug_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += nlohmann::json(texts[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return out + "]";
}

}  // namespace orv::shell
