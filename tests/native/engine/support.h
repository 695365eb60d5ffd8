// Fixtures shared by the engine preparation tests: a temporary tree, a recording status and an archive writer.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "native/base/log.h"
#include "native/platform/app_paths.h"
#include "support/files_and_processes.h"
#include "support/recording_log.h"

namespace orv::testing {

namespace fs = std::filesystem;

class RecordingStatus : public base::StatusSink {
 public:
  explicit RecordingStatus(base::LineLog& log) : log_(log) {}
  void status(std::string_view text) override {
    log_.line(text);
    std::lock_guard lock(mu_);
    texts_.emplace_back(text);
  }
  std::vector<std::string> texts() const {
    std::lock_guard lock(mu_);
    return texts_;
  }

 private:
  base::LineLog& log_;
  mutable std::mutex mu_;
  std::vector<std::string> texts_;
};

struct ZipEntry {
  std::string name;
  std::string content;
  std::optional<std::uint32_t> unix_mode;  // full st_mode, e.g. 0100755 or 0120777 for a link
};

// Entries stored as they are (`Compression::stored`) make an archive of very many entries quick to write.
enum class Compression { deflated, stored };

inline void write_zip(const fs::path& path, const std::vector<ZipEntry>& entries,
                      Compression compression = Compression::deflated) {
  fs::create_directories(path.parent_path());
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& entry : entries) {
    zip_int64_t index = -1;
    if (!entry.name.empty() && entry.name.back() == '/') {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    }
    ASSERT_GE(index, 0) << entry.name;
    if (compression == Compression::stored) {
      ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    }
    if (entry.unix_mode)
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       *entry.unix_mode << 16);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// Paths as the Linux path service gives them for an executable at <root>/app/orvantelix.
inline platform::AppPaths app_paths_in(const fs::path& root) {
  platform::AppPaths paths;
  paths.executable = root / "app" / "orvantelix";
  paths.resources_dir = root / "app";
  paths.app_data_dir = root / "data";
  paths.app_config_dir = root / "config";
  paths.temp_dir = root / "tmp";
  fs::create_directories(root / "app");
  fs::create_directories(root / "tmp");
  return paths;
}

// One run of a recording fake program: its arguments, working folder and environment.
struct Recorded {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
  std::map<std::string, std::string> env;

  std::optional<std::string> var(const std::string& name) const {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
};

// A shell script that appends its run to `record`, then runs `tail` (e.g. "exit 1", "exec sleep 60").
inline void write_fake_program(const fs::path& path, const fs::path& record, const std::string& tail = "exit 0") {
  const std::string r = record.string();
  write_file(path,
             "#!/bin/sh\n"
             "{ echo '--- run'; echo \"program=$0\"; for a in \"$@\"; do echo \"arg=$a\"; done; echo \"cwd=$(pwd)\";"
             " env | sed 's/^/env=/'; echo '--- end'; } >> '" +
                 r + "'\n" + tail + "\n",
             true);
}

// Waits until `count` runs are completely recorded (the fakes of engines run on after the start returned).
inline void wait_for_records(const fs::path& record, std::size_t count) {
  for (int i = 0; i < 500; ++i) {
    std::size_t ends = 0;
    std::istringstream in(read_file(record));
    for (std::string line; std::getline(in, line);) ends += line == "--- end" ? 1 : 0;
    if (ends >= count) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline std::vector<Recorded> read_records(const fs::path& record) {
  std::vector<Recorded> runs;
  std::istringstream in(read_file(record));
  std::string line;
  while (std::getline(in, line)) {
    if (line == "--- run") {
      runs.emplace_back();
    } else if (runs.empty()) {
      continue;
    } else if (line.rfind("program=", 0) == 0) {
      runs.back().program = line.substr(8);
    } else if (line.rfind("arg=", 0) == 0) {
      runs.back().args.push_back(line.substr(4));
    } else if (line.rfind("cwd=", 0) == 0) {
      runs.back().cwd = line.substr(4);
    } else if (line.rfind("env=", 0) == 0) {
      const auto kv = line.substr(4);
      const auto eq = kv.find('=');
      if (eq != std::string::npos) runs.back().env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
  }
  return runs;
}

}  // namespace orv::testing
