// A fresh folder for one test, removed with everything in it afterwards, and the plain file reads and writes
// the tests do in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace orv::testing {

// Writes the file whole, with the folders it needs; `executable` gives it mode 0750.
inline void write_file(const std::filesystem::path& path, std::string_view content = "", bool executable = false) {
  namespace fs = std::filesystem;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  if (executable)
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("orv-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
    // Without links in it, so that it compares equal to the working folder a child process reports.
    path_ = std::filesystem::canonical(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // A file below the folder, written with write_file; its path.
  std::filesystem::path file(const std::string& name, std::string_view content = "") const {
    const auto path = path_ / name;
    write_file(path, content);
    return path;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace orv::testing
