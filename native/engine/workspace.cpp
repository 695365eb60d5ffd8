/*
 * Decides which form of the engine to use by probing fixed places in the resources folder, beside
 * the executable and under the application data folder. resolve_py_core builds four candidate
 * lists, and the first stage with a hit settles the answer: an error inside that stage is returned
 * and the later stages are not tried. Both frozen forms end in check_release_layout, which derives
 * the remaining paths from the engine file and requires the files needed for bootstrapping. The
 * resulting PyCoreWorkspace holds one of three variants, and its accessors return null for the
 * other two.
 */
#include "native/engine/workspace.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "native/engine/dist_archive.h"

namespace orv::engine {
namespace {

// The not-found text ends with how a developer puts an engine beside a local build.
constexpr std::string_view kSyncCommand = "scripts/sync-release-py-core";

std::string joined(const std::vector<fs::path>& paths) {
  std::string text;
  for (const auto& path : paths) {
    if (!text.empty()) text += ", ";
    text += path.string();
  }
  return text;
}

// The order of the list is the priority. A candidate that cannot be examined counts as absent, so
// the search goes on.
std::optional<fs::path> first_file(const std::vector<fs::path>& candidates) {
  for (const auto& candidate : candidates)
    if (is_file(candidate)) return candidate;
  return std::nullopt;
}

// <resources>/name, <resources>/_up_/name, the resolution of "name" and of "../name", <exe folder>/name.
std::vector<fs::path> resource_candidates(const std::optional<fs::path>& resources, const fs::path& exe_dir,
                                          std::string_view name) {
  std::vector<fs::path> list;
  const std::string file(name);
  // For a plain file name the two resolved entries repeat the first two: "../py-core.zip" becomes
  // <resources>/_up_/py-core.zip. First-match searches are unaffected by the repeats.
  if (resources) {
    list.push_back(*resources / file);
    list.push_back(*resources / "_up_" / file);
    list.push_back(resolve_resource(*resources, file));
    list.push_back(resolve_resource(*resources, "../" + file));
  }
  list.push_back(exe_dir / file);
  return list;
}

// Text for the log line only. The frozen venv is tested before the location, so it decides the
// label wherever the folder lies.
std::string loose_label(const fs::path& exe_dir, const fs::path& folder) {
  if (has_frozen_venv(folder)) return "legacy exe-dir loose py-core";
  if (folder.has_parent_path() && folder.parent_path() == exe_dir) return "exe dir loose py-core";
  return "resources loose py-core";
}

Result<PyCoreWorkspace> from_dist_archive(const fs::path& archive, const platform::AppPaths& paths,
                                          const fs::path& exe_dir, base::LineLog& log,
                                          const platform::ReplaceFileFn& replace_file, const ArchiveLimits& limits,
                                          std::stop_token stop) {
  // Done before the archive is touched, so a runtime folder that cannot be created is reported
  // without unpacking anything first.
  auto runtime = runtime_dir(paths, log);
  if (!runtime) return Err{runtime.error()};
  // runtime_dir has already failed when this folder is unknown; the test keeps the dereference
  // below valid on its own.
  if (!paths.app_data_dir) return Err{"app_data_dir() failed: " + std::string(kNoAppDataDir)};
  const fs::path extraction_dir = *paths.app_data_dir / std::string(kDistFolderName);

  // The manifest is looked for in the places where the archive itself may lie.
  std::vector<fs::path> manifests;
  const std::string manifest(kDistManifestName);
  if (paths.resources_dir) {
    manifests.push_back(*paths.resources_dir / manifest);
    manifests.push_back(*paths.resources_dir / "_up_" / manifest);
    manifests.push_back(resolve_resource(*paths.resources_dir, manifest));
  }
  manifests.push_back(exe_dir / manifest);

  auto engine = materialize_dist_archive(archive, extraction_dir, expected_manifest_text(manifests), log, replace_file,
                                         limits, std::move(stop));
  if (!engine) return Err{engine.error()};
  log.line("py_core nuitka binary materialized from zip: " + engine->string() + " (runtime " + runtime->string() + ")");
  // An unpacked engine must pass the same layout check as one found in place.
  return check_release_layout(*engine, *runtime, log);
}

}  // namespace

std::string_view label(WorkspaceKind kind) {
  // There is no default case, so a kind added without a label can be flagged at build time. The
  // empty text below is reached only by a value outside the enumerators.
  switch (kind) {
    case WorkspaceKind::ReleaseLoose: return "release loose py-core";
    case WorkspaceKind::ReleaseBinary: return "release nuitka binary";
    case WorkspaceKind::ReleaseZipBundle: return "release zip bundle (legacy)";
  }
  return "";
}

// The archive is the remainder after two tests, which is right only while Data has three
// alternatives. A fourth needs a branch here and in work_dir, where zip_bundle() would return null
// for it.
WorkspaceKind PyCoreWorkspace::kind() const {
  if (loose()) return WorkspaceKind::ReleaseLoose;
  if (binary()) return WorkspaceKind::ReleaseBinary;
  return WorkspaceKind::ReleaseZipBundle;
}

// The reference points into this object and is valid only while the workspace lives and is not
// assigned to.
const fs::path& PyCoreWorkspace::work_dir() const {
  if (const auto* l = loose()) return l->folder;
  if (const auto* b = binary()) return b->runtime_dir;
  return zip_bundle()->runtime_dir;
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_py_core_dir(const fs::path& folder) {
  return is_dir(folder) && is_file(folder / "main.py") && is_file(folder / "ide_venv.py");
}

bool has_frozen_venv(const fs::path& folder) { return is_dir(folder / ".venv") || is_dir(folder / ".freeze-venv"); }

// Pairs compare left to right with false before true. A clean folder beside the executable gives
// {false, false} and comes first, a clean one in the resources gives {false, true}, and one with a
// frozen venv beside the executable gives {true, false} and comes after both.
std::pair<bool, bool> py_core_candidate_order(const fs::path& executable_folder, const fs::path& folder) {
  const bool beside_executable = folder.has_parent_path() && folder.parent_path() == executable_folder;
  return {has_frozen_venv(folder), !beside_executable};
}

// Under /r, "../a/./b" gives /r/_up_/a/b and "/etc/x" gives /r/_root_/etc/x.
fs::path resolve_resource(const fs::path& resources_dir, std::string_view relative) {
  fs::path result = resources_dir;
  const fs::path text{std::string(relative)};
  for (const auto& part : text) {
    // The empty test must precede the root test: for a relative text root_directory() is empty,
    // and the empty part after a trailing slash would match it.
    if (part.empty() || part == "." || part == text.root_name()) continue;
    if (part == text.root_directory()) {
      // Appending "/" itself would discard the resources folder, because operator/= replaces the
      // left side when the right side is absolute.
      result /= "_root_";
    } else if (part == "..") {
      result /= "_up_";
    } else {
      result /= part;
    }
  }
  return result;
}

Result<fs::path> runtime_dir(const platform::AppPaths& paths, base::LineLog& log) {
  if (!paths.app_data_dir) return Err{"app_data_dir() failed: " + std::string(kNoAppDataDir)};
  const fs::path dir = *paths.app_data_dir / "runtime";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Err{"runtime dir mkdir failed: " + ec.message()};
  log.line("runtime dir (VASKEL_DOR_RUNTIME_DIR): " + dir.string());
  return dir;
}

// For an engine at D/orvantelix-backend this requires D/embedded-python/bin/python3 and
// D/bootstrap/ide_venv.py. The engine file itself is not tested here.
Result<PyCoreWorkspace> check_release_layout(const fs::path& backend_exe, const fs::path& runtime, base::LineLog& log) {
  // A bare file name has an empty parent, which would make the derived paths relative to the
  // current folder.
  if (!backend_exe.has_parent_path()) return Err{"backend exe has no parent"};
  ReleaseLayout layout;
  layout.backend_exe = backend_exe;
  layout.dist_dir = backend_exe.parent_path();
  layout.runtime_dir = runtime;
  layout.embedded_python = layout.dist_dir / "embedded-python" / "bin" / "python3";
  layout.bootstrap_dir = layout.dist_dir / "bootstrap";
  if (!is_file(layout.embedded_python))
    return Err{"embedded Python missing for release binary: " + layout.embedded_python.string()};
  const fs::path script = layout.bootstrap_dir / "ide_venv.py";
  if (!is_file(script)) return Err{"bootstrap ide_venv.py missing: " + script.string()};
  log.line("release binary layout: dist=" + layout.dist_dir.string() +
           ", embedded_python=" + layout.embedded_python.string() + ", bootstrap=" + layout.bootstrap_dir.string());
  return PyCoreWorkspace(std::move(layout));
}

Result<PyCoreWorkspace> resolve_py_core(const platform::AppPaths& paths, base::LineLog& log,
                                        const platform::ReplaceFileFn& replace_file, const ArchiveLimits& limits,
                                        std::stop_token stop) {
  // The executable's folder is part of each candidate list, so an unknown executable ends the
  // search even when the resources folder is known.
  if (!paths.executable) return Err{paths.executable.error()};
  if (!paths.executable->has_parent_path()) return Err{"current_exe has no parent directory"};
  const fs::path exe_dir = paths.executable->parent_path();
  const auto& resources = paths.resources_dir;
  const std::string engine(kBackendExeName);
  const std::string dist(kDistFolderName);

  // All four lists are built before the first test because the not-found text names every place.
  const auto stage1 = resource_candidates(resources, exe_dir, kDistArchiveName);
  std::vector<fs::path> stage2;
  // Without an archive, an engine in the application data folder wins over the copies in the
  // resources and beside the executable.
  if (paths.app_data_dir) stage2.push_back(*paths.app_data_dir / dist / engine);
  if (resources) {
    stage2.push_back(*resources / dist / engine);
    stage2.push_back(*resources / "_up_" / dist / engine);
  }
  stage2.push_back(exe_dir / dist / engine);
  const auto stage3 = resource_candidates(resources, exe_dir, kBundleArchiveName);
  const auto stage4 = resource_candidates(resources, exe_dir, kLooseFolderName);

  // Comes before the frozen engine in place, so that an earlier unpacking is checked against its
  // archive and not picked up directly by the next stage.
  if (auto archive = first_file(stage1))
    return from_dist_archive(*archive, paths, exe_dir, log, replace_file, limits, std::move(stop));

  if (auto exe = first_file(stage2)) {
    auto runtime = runtime_dir(paths, log);
    if (!runtime) return Err{runtime.error()};
    log.line("py_core nuitka binary resolved: " + exe->string() + " (runtime " + runtime->string() + ")");
    return check_release_layout(*exe, *runtime, log);
  }

  if (auto bundle = first_file(stage3)) {
    auto runtime = runtime_dir(paths, log);
    if (!runtime) return Err{runtime.error()};
    log.line("py_core zip bundle resolved: " + bundle->string() + " (runtime " + runtime->string() + ")");
    return PyCoreWorkspace(ZipBundle{*bundle, *runtime});
  }

  std::vector<fs::path> kept;
  // A folder with the right name is not enough; it must also hold both scripts.
  std::copy_if(stage4.begin(), stage4.end(), std::back_inserter(kept), is_py_core_dir);
  if (kept.empty()) {
    std::vector<fs::path> checked = stage2;
    checked.insert(checked.end(), stage1.begin(), stage1.end());
    checked.insert(checked.end(), stage3.begin(), stage3.end());
    checked.insert(checked.end(), stage4.begin(), stage4.end());
    return Err{"py-core not found (checked " + joined(checked) + "). Install must include " + dist + "/" + engine +
               ", py-core.zip, or a py-core folder. For local release testing, run: " + std::string(kSyncCommand)};
  }
  // The sort has to be stable: folders with equal keys keep the candidate order, so
  // <resources>/py-core stays ahead of <resources>/_up_/py-core.
  std::stable_sort(kept.begin(), kept.end(), [&](const fs::path& a, const fs::path& b) {
    return py_core_candidate_order(exe_dir, a) < py_core_candidate_order(exe_dir, b);
  });
  const fs::path& folder = kept.front();
  log.line("py_core resolved (" + loose_label(exe_dir, folder) + "): " + folder.string());
  return PyCoreWorkspace(LooseFolder{folder});
}

}  // namespace orv::engine
