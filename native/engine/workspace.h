// Where the local engine lives and how it is started: the frozen engine (in place or unpacked from its
// archive), the engine's sources in an archive, or a loose source folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "native/base/log.h"
#include "native/base/result.h"
#include "native/engine/dist_archive.h"
#include "native/platform/app_paths.h"
#include "native/platform/file_replace.h"

namespace orv::engine {

namespace fs = std::filesystem;

inline constexpr std::string_view kBackendExeName = "orvantelix-backend";
inline constexpr std::string_view kDistFolderName = "py-core-dist";
inline constexpr std::string_view kDistArchiveName = "py-core-dist.zip";
inline constexpr std::string_view kDistManifestName = "py-core-dist.manifest.json";
inline constexpr std::string_view kBundleArchiveName = "py-core.zip";
inline constexpr std::string_view kLooseFolderName = "py-core";
inline constexpr std::string_view kCacheMarkerName = ".manifest_sha256";

enum class WorkspaceKind { ReleaseLoose, ReleaseBinary, ReleaseZipBundle };

// The label the splash shows for a kind.
std::string_view label(WorkspaceKind kind);

struct ReleaseLayout {
  fs::path backend_exe;      // the frozen engine
  fs::path dist_dir;         // the folder that holds it
  fs::path runtime_dir;      // <app data>/runtime
  fs::path embedded_python;  // <dist_dir>/embedded-python/bin/python3
  fs::path bootstrap_dir;    // <dist_dir>/bootstrap
};

struct LooseFolder {
  fs::path folder;
};

struct ZipBundle {
  fs::path bundle_zip;
  fs::path runtime_dir;
};

class PyCoreWorkspace {
 public:
  using Data = std::variant<LooseFolder, ReleaseLayout, ZipBundle>;

  explicit PyCoreWorkspace(Data data) : data_(std::move(data)) {}

  WorkspaceKind kind() const;
  // Receives backend_port.json; the working folder of the engine and of the loose and zip bootstrap runs.
  const fs::path& work_dir() const;

  const LooseFolder* loose() const { return std::get_if<LooseFolder>(&data_); }
  const ReleaseLayout* binary() const { return std::get_if<ReleaseLayout>(&data_); }
  const ZipBundle* zip_bundle() const { return std::get_if<ZipBundle>(&data_); }

 private:
  Data data_;
};

// Finds the engine in the order archive, frozen engine in place, source archive, loose folder; unpacks the
// archive when its cache marker does not match (the marker is written with `replace_file`). Every decision goes
// to the log; a failure is one error text. A stop request ends an unpacking between its entries.
Result<PyCoreWorkspace> resolve_py_core(const platform::AppPaths& paths, base::LineLog& log,
                                        const platform::ReplaceFileFn& replace_file, const ArchiveLimits& limits = {},
                                        std::stop_token stop = {});

// <app data>/runtime, created with its parents and logged on every call.
Result<fs::path> runtime_dir(const platform::AppPaths& paths, base::LineLog& log);

Result<PyCoreWorkspace> check_release_layout(const fs::path& backend_exe, const fs::path& runtime_dir,
                                             base::LineLog& log);

// A folder holding main.py and ide_venv.py as files.
bool is_py_core_dir(const fs::path& folder);
// <folder>/.venv or <folder>/.freeze-venv is a folder.
bool has_frozen_venv(const fs::path& folder);
// Sort key of a loose folder: folders without a frozen venv first, then those beside the executable.
std::pair<bool, bool> py_core_candidate_order(const fs::path& executable_folder, const fs::path& folder);

// The shell's rule for a relative text against the resources folder: "." is dropped, a root becomes
// "_root_" and ".." becomes "_up_", so the result never leaves the resources folder.
fs::path resolve_resource(const fs::path& resources_dir, std::string_view relative);

// Existence tests that follow links and answer false when the path cannot be examined.
bool is_file(const fs::path& path);
bool is_dir(const fs::path& path);

// The text of an error raised by the platform's path service when the application data folder is unknown.
inline constexpr std::string_view kNoAppDataDir = "no application data folder (neither XDG_DATA_HOME nor HOME is set)";

}  // namespace orv::engine
