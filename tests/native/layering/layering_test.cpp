// The native folders depend on each other in one direction only, and operating-system headers stay in the
// Linux port. The build enforces the folder arrows through each library's include root; this test states the
// whole rule once and also covers what a compiler cannot see (system headers, tests of a layer's own headers).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
  std::string file;
  int line;
  std::string target;  // as written between the quotes or angle brackets
  bool system;         // <...>
};

// The folders each native folder may include, besides itself.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"base", {}},
    {"platform", {"base"}},
    {"services", {"base", "platform"}},
    {"engine", {"base", "platform", "services"}},
    {"terminal", {"base", "platform", "services"}},
    {"shell", {"base", "platform", "services", "engine", "terminal"}},
    {"manifest", {"base", "platform"}},
};

// Headers of the desktop toolkit and of POSIX that only the Linux port may include.
const std::regex kOsHeader(
    R"(^(gtk|gdk|glib|gio|gobject|webkit2|JavaScriptCore|libsoup|sys)/|^glib|^(unistd|pty|termios|fcntl|poll|pwd|dirent|signal|spawn|dlfcn|iconv|pthread)\.h$|^(netinet|arpa)/)");

std::vector<Include> includes_in(const fs::path& root, const fs::path& file) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> found;
  std::ifstream in(file);
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    std::smatch m;
    if (std::regex_search(text, m, kInclude))
      found.push_back({fs::relative(file, root).string(), line, m[2].str(), m[1].str() == "<"});
  }
  return found;
}

// The layer a path under native/ belongs to: its first folder; "platform/linux" is the port.
std::string layer_of(const std::string& native_path) {
  const auto slash = native_path.find('/');
  const std::string first = native_path.substr(0, slash);
  if (first == "platform" && native_path.rfind("platform/linux/", 0) == 0) return "platform/linux";
  return first;
}

// What is wrong with one include of a file in `layer`; empty when it is fine.
std::string violation(const std::string& layer, const Include& inc) {
  if (inc.system) {
    if (layer != "platform/linux" && std::regex_search(inc.target, kOsHeader))
      return "operating-system header outside native/platform/linux";
    return {};
  }
  if (inc.target.rfind("manifest/", 0) == 0)
    return layer == "shell" || layer == "manifest" ? "" : "manifest included below the shell";
  if (inc.target.rfind("native/", 0) != 0) return {};
  const std::string target = layer_of(inc.target.substr(7));
  if (target == layer) return {};
  if (target == "platform/linux") return layer == "shell" ? "" : "the Linux port included outside the shell";
  const std::string own = layer == "platform/linux" ? "platform" : layer;
  if (target == own) return {};
  const auto allowed = kAllowed.find(own);
  if (allowed == kAllowed.end()) return "unknown folder";
  return allowed->second.count(target) ? "" : "native/" + own + " may not include native/" + target;
}

// Files under native/ belong to their folder's layer; the manifest is a layer of its own.
std::vector<std::string> violations_under(const fs::path& root) {
  std::vector<std::string> found;
  std::vector<fs::directory_entry> entries;
  for (const char* top : {"native", "manifest"})
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) entries.push_back(entry);
  for (const auto& entry : entries) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::string path = fs::relative(entry.path(), root).string();
    std::string layer;
    if (path.rfind("native/", 0) == 0)
      layer = layer_of(path.substr(7));
    else if (path.rfind("manifest/", 0) == 0)
      layer = "manifest";
    else
      continue;
    for (const Include& inc : includes_in(root, entry.path()))
      if (auto why = violation(layer, inc); !why.empty())
        found.push_back(inc.file + ":" + std::to_string(inc.line) + ": " + inc.target + " (" + why + ")");
  }
  return found;
}

TEST(Layering, TheTreeFollowsTheArrows) {
  const auto found = violations_under(ORV_SOURCE_DIR);
  std::string listing;
  for (const auto& v : found) listing += "\n  " + v;
  EXPECT_TRUE(found.empty()) << "includes against the layering:" << listing;
}

TEST(Layering, EachRuleCatchesItsCase) {
  struct Case {
    std::string layer;
    Include include;
    bool allowed;
  };
  auto quoted = [](std::string target) { return Include{"f", 1, std::move(target), false}; };
  auto system = [](std::string target) { return Include{"f", 1, std::move(target), true}; };
  const Case cases[] = {
      {"base", quoted("native/base/result.h"), true},
      {"base", quoted("native/platform/host.h"), false},
      {"base", quoted("manifest/app_config.h"), false},
      {"platform", quoted("native/base/result.h"), true},
      {"platform", quoted("native/services/dialogs.h"), false},
      {"platform", quoted("native/shell/run.h"), false},
      {"platform", quoted("native/platform/linux/unique_fd.h"), false},
      {"platform/linux", quoted("native/platform/host.h"), true},
      {"platform/linux", quoted("native/services/dialogs.h"), false},
      {"services", quoted("native/platform/dialog_host.h"), true},
      {"services", quoted("native/engine/engine.h"), false},
      {"services", quoted("native/terminal/shell_table.h"), false},
      {"engine", quoted("native/shell/app.h"), false},
      {"terminal", quoted("native/shell/app.h"), false},
      {"engine", quoted("native/terminal/shell_table.h"), false},
      {"shell", quoted("native/engine/engine.h"), true},
      {"shell", quoted("native/platform/linux/unique_fd.h"), true},
      {"shell", quoted("manifest/app_config.h"), true},
      {"manifest", quoted("native/base/glob.h"), true},
      {"manifest", quoted("native/services/fs_service.h"), false},
      {"manifest", system("unistd.h"), false},
      {"shell", system("gtk/gtk.h"), false},
      {"services", system("unistd.h"), false},
      {"terminal", system("sys/wait.h"), false},
      {"terminal", system("pty.h"), false},
      {"engine", system("termios.h"), false},
      {"base", system("webkit2/webkit2.h"), false},
      {"platform/linux", system("gtk/gtk.h"), true},
      {"platform/linux", system("sys/wait.h"), true},
      {"base", system("string_view"), true},
      {"services", system("curl/curl.h"), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(violation(c.layer, c.include).empty(), c.allowed) << c.layer << " includes " << c.include.target;
}

}  // namespace
