/*
 * Tests how an engine workspace is found at start: an archive beside the application is unpacked
 * into the data folder and remembered by a checksum marker, and engine folders, a source archive
 * and loose folders are the other sources. The fixture builds an install tree in a temporary
 * folder, and its resolve() hands that tree's paths, a recording log and a swappable file writer
 * to resolve_py_core. Tests arrange files, resolve, then judge the returned workspace, the disk
 * and the log text, which tells a cache hit from a fresh unpacking. Files and log lines persist
 * between calls within one test, so the log is cleared before a later call whose lines matter.
 * Entry-name filtering and labels are tested without the fixture.
 */
#include "native/engine/workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <stop_token>

#include "native/engine/dist_archive.h"
#include "support.h"

namespace orv::engine {
namespace {

using testing::RecordingLog;
using testing::TempDir;
using testing::write_file;
using testing::write_zip;
using testing::ZipEntry;

// The same text goes into the manifest whatever the zip holds, so a cache hit in these tests rests
// on manifest and marker text agreeing, not on the archive's bytes.
constexpr const char* kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The engine, the Python binary and ide_venv.py are required: BrokenArchivesGiveTheirTexts drops
// each in turn. The bootstrap/src/ide folder is what the cache check misses when it calls a
// bootstrap incomplete. The third field is a Unix mode in octal, so 0100755 is a regular file with
// rwxr-xr-x, and nullopt gives no mode.
std::vector<ZipEntry> dist_entries() {
  return {
      {"orvantelix-backend", "#!/bin/sh\n", 0100755},
      {"embedded-python/bin/python3", "#!/bin/sh\n", 0100755},
      {"bootstrap/ide_venv.py", "print('venv')\n", std::nullopt},
      {"bootstrap/ide_backtest_runner.py", "", std::nullopt},
      {"bootstrap/src/ide/", "", std::nullopt},
      {"bootstrap/src/ide/__init__.py", "", std::nullopt},
  };
}

// GoogleTest builds a new fixture object for each test, so no test sees another's tree, log or
// replaced writer.
class WorkspaceTest : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in declaration order, and paths, app and
  // dist are all computed from it.
  TempDir tree;
  platform::AppPaths paths = testing::app_paths_in(tree.path());
  RecordingLog log;
  fs::path app = tree / "app";
  fs::path dist = tree / "data/py-core-dist";
  // The real file replacement by default. A test may assign its own function before resolve() to
  // observe or fail the marker write.
  platform::ReplaceFileFn replace = platform::replace_file;

  // A null sha skips the manifest but does not delete one that an earlier call wrote.
  void put_archive(const std::vector<ZipEntry>& entries = dist_entries(), const char* sha = kSha) {
    write_zip(app / "py-core-dist.zip", entries);
    // The sha is pasted into the JSON without escaping, so it must hold no quotes or backslashes.
    if (sha != nullptr) write_file(app / "py-core-dist.manifest.json", std::string(R"({"sha256": ")") + sha + "\"}");
  }

  // Reads paths and replace at the time of the call, so changes made between two calls take
  // effect. Limits and stop token keep their defaults; tests of those call resolve_py_core
  // directly.
  Result<PyCoreWorkspace> resolve() { return resolve_py_core(paths, log, replace); }
};

TEST_F(WorkspaceTest, ArchiveWinsOverInPlaceEngineAndIsUnpackedIntoAppData) {
  put_archive();
  // A complete engine in place, so the result paths under dist below can only come from the
  // archive being preferred.
  write_file(app / "py-core-dist/orvantelix-backend", "", true);
  write_file(app / "py-core-dist/embedded-python/bin/python3", "", true);
  write_file(app / "py-core-dist/bootstrap/ide_venv.py");

  auto ws = resolve();
  ASSERT_TRUE(ws) << ws.error();
  ASSERT_EQ(ws->kind(), WorkspaceKind::ReleaseBinary);
  EXPECT_EQ(ws->binary()->backend_exe, dist / "orvantelix-backend");
  EXPECT_EQ(ws->binary()->embedded_python, dist / "embedded-python/bin/python3");
  EXPECT_EQ(ws->binary()->bootstrap_dir, dist / "bootstrap");
  EXPECT_EQ(ws->work_dir(), tree / "data/runtime");
  EXPECT_TRUE(fs::is_directory(tree / "data/runtime"));
  // The marker repeats the manifest's sha; the next start compares the two to decide whether to
  // unpack.
  EXPECT_EQ(testing::read_file(dist / ".manifest_sha256"), kSha);
  EXPECT_TRUE(log.has("extracting py-core-dist.zip " + (app / "py-core-dist.zip").string() + " -> " + dist.string()));
  EXPECT_TRUE(log.has("py_core nuitka binary materialized from zip: " + (dist / "orvantelix-backend").string() +
                      " (runtime " + (tree / "data/runtime").string() + ")"));
  EXPECT_TRUE(log.has("release binary layout: dist=" + dist.string() +
                      ", embedded_python=" + (dist / "embedded-python/bin/python3").string() +
                      ", bootstrap=" + (dist / "bootstrap").string()));
  // Permission bits of the entries are applied.
  EXPECT_NE(fs::status(dist / "orvantelix-backend").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(WorkspaceTest, SecondStartIsACacheHitThatUnpacksNothing) {
  put_archive();
  ASSERT_TRUE(resolve());
  // A file the archive does not contain. If it survives the second start, the folder was not
  // replaced.
  write_file(dist / "left-by-first-start");
  // The first start logged its own extracting line, which would fail the check for its absence
  // below.
  log.clear();

  ASSERT_TRUE(resolve());
  // The hit line shows only the first 12 of the 64 digits.
  EXPECT_TRUE(log.has("py_core dist cache hit: " + dist.string() + " (sha256=0123456789ab)"));
  EXPECT_FALSE(log.has_prefix("extracting"));
  EXPECT_TRUE(fs::exists(dist / "left-by-first-start"));
}

TEST_F(WorkspaceTest, CacheHitShowsAShortShaWhole) {
  // Three characters are fewer than the 12 that the hit line shows, so the text must appear uncut.
  put_archive(dist_entries(), "abc");
  ASSERT_TRUE(resolve());
  log.clear();
  ASSERT_TRUE(resolve());
  EXPECT_TRUE(log.has("py_core dist cache hit: " + dist.string() + " (sha256=abc)"));
}

TEST_F(WorkspaceTest, MarkerComparisonIgnoresSurroundingSpaceButNotLetterCase) {
  struct Case {
    std::string marker;
    bool hit;
  };
  // The upper-case marker differs from kSha only in the letters ABCDEF of its first 16 digits,
  // which is enough to make it a miss.
  const std::vector<Case> cases = {
      {std::string("  ") + kSha + "\n", true},
      {std::string(kSha) + "\r\n", true},
      {"0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef", false},
      {"", false},
  };
  put_archive();
  // Unpacks a complete engine first, so that the marker text is the one thing that varies between
  // rounds.
  ASSERT_TRUE(resolve());
  for (const auto& c : cases) {
    // Overwrites the marker in each round, because a miss unpacks again and writes the proper sha
    // back.
    write_file(dist / ".manifest_sha256", c.marker);
    log.clear();
    ASSERT_TRUE(resolve());
    EXPECT_EQ(log.has_prefix("py_core dist cache hit: "), c.hit) << "marker '" << c.marker << "'";
    EXPECT_EQ(log.has_prefix("extracting py-core-dist.zip "), !c.hit) << "marker '" << c.marker << "'";
  }
}

TEST_F(WorkspaceTest, IncompleteBootstrapIsStaleAndUnpackedAgain) {
  put_archive();
  ASSERT_TRUE(resolve());
  // The engine and the matching marker stay, so only the bootstrap check can reject this cache.
  fs::remove_all(dist / "bootstrap/src/ide");
  log.clear();

  ASSERT_TRUE(resolve());
  EXPECT_TRUE(log.has("py_core dist cache stale (bootstrap incomplete): " + dist.string() + "; re-extracting"));
  EXPECT_TRUE(log.has_prefix("extracting py-core-dist.zip "));
  EXPECT_TRUE(fs::is_directory(dist / "bootstrap/src/ide"));

  // A missing engine unpacks again without the stale line.
  fs::remove(dist / "orvantelix-backend");
  log.clear();
  ASSERT_TRUE(resolve());
  EXPECT_FALSE(log.has_prefix("py_core dist cache stale"));
  EXPECT_TRUE(log.has_prefix("extracting py-core-dist.zip "));
  EXPECT_TRUE(fs::is_regular_file(dist / "orvantelix-backend"));
}

TEST_F(WorkspaceTest, WithoutManifestEveryStartUnpacksAndNoMarkerIsWritten) {
  // An absent marker and an empty one differ here: with none, the second start unpacks, while the
  // blank marker written further down trims to an empty text and counts as a hit.
  put_archive(dist_entries(), nullptr);
  ASSERT_TRUE(resolve());
  EXPECT_FALSE(fs::exists(dist / ".manifest_sha256"));
  log.clear();
  ASSERT_TRUE(resolve());
  EXPECT_TRUE(log.has_prefix("extracting py-core-dist.zip "));

  // A marker whose trimmed text is empty then matches the empty expected text.
  write_file(dist / ".manifest_sha256", " \n");
  log.clear();
  ASSERT_TRUE(resolve());
  EXPECT_TRUE(log.has("py_core dist cache hit: " + dist.string() + " (sha256=)"));
}

TEST_F(WorkspaceTest, TheMarkerIsWrittenThroughTheReplaceAndAFailedWriteIsHarmless) {
  put_archive();
  std::vector<std::pair<fs::path, std::string>> writes;
  // Records each request and then fails it, so the marker never reaches the disk. It captures by
  // reference, so writes must outlive every resolve() call in this test.
  replace = [&](const fs::path& file, std::string_view bytes) -> Result<void> {
    writes.emplace_back(file, bytes);
    return Err{"No space left on device"};
  };
  auto ws = resolve();
  // The start still succeeds, since the marker only saves the next start from unpacking again.
  ASSERT_TRUE(ws) << ws.error();
  // Exactly one write: the unpacked files themselves do not pass through this function.
  EXPECT_EQ(writes, (std::vector<std::pair<fs::path, std::string>>{{dist / ".manifest_sha256", kSha}}));
  EXPECT_FALSE(fs::exists(dist / ".manifest_sha256"));

  // Without its marker the next start unpacks again.
  log.clear();
  ASSERT_TRUE(resolve());
  EXPECT_TRUE(log.has_prefix("extracting py-core-dist.zip "));
  EXPECT_EQ(writes.size(), 2u);
}

TEST_F(WorkspaceTest, HostileEntriesAreSkippedAndNothingLandsOutside) {
  auto entries = dist_entries();
  // Taken from the dist folder, this name would land at data/evil. The later a/../../evil2 goes
  // down one folder and up two, so it would end beside it.
  entries.push_back({"../evil", "x", std::nullopt});
  entries.push_back({"/abs", "x", std::nullopt});
  entries.push_back({"C:\\x", "x", std::nullopt});
  entries.push_back({"\\x", "x", std::nullopt});
  entries.push_back({"a/../../evil2", "x", std::nullopt});
  // 0120777 is the mode of a symbolic link, with the entry's content as its target.
  entries.push_back({"link", "/etc/passwd", 0120777});
  // This name and the next are kept: backslashes become folder separators and single dots drop
  // out.
  entries.push_back({"win\\style\\file.txt", "kept", std::nullopt});
  entries.push_back({"./dot/./file.txt", "kept", std::nullopt});
  // 0104755 is 0755 plus the set-user-ID bit. The file is written, but without that bit.
  entries.push_back({"setuid-tool", "x", 0104755});
  put_archive(entries);

  auto ws = resolve();
  // Refused entries are passed over one by one; they do not fail the rest of the archive.
  ASSERT_TRUE(ws) << ws.error();
  EXPECT_FALSE(fs::exists(tree / "data/evil"));
  EXPECT_FALSE(fs::exists(tree / "data/evil2"));
  EXPECT_FALSE(fs::exists(fs::path("/abs")));
  EXPECT_FALSE(fs::exists(dist / "abs"));
  EXPECT_FALSE(fs::exists(dist / "x"));
  EXPECT_FALSE(fs::exists(dist / "C:"));
  // symlink_status examines the link itself. A plain exists(path) would follow it and report on
  // the target instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dist / "link")));
  EXPECT_EQ(testing::read_file(dist / "win/style/file.txt"), "kept");
  EXPECT_EQ(testing::read_file(dist / "dot/file.txt"), "kept");
  EXPECT_EQ(fs::status(dist / "setuid-tool").permissions() & fs::perms::set_uid, fs::perms::none);
  // The mask covers the set-ID and sticky bits too, so equality with 0755 shows that all of them
  // are clear.
  EXPECT_EQ(fs::status(dist / "setuid-tool").permissions() & fs::perms::mask, static_cast<fs::perms>(0755));
  // Everything written stays inside the extraction folder.
  for (const auto& entry : fs::recursive_directory_iterator(tree / "data"))
    EXPECT_TRUE(entry.path().string().rfind((tree / "data").string(), 0) == 0);
}

TEST_F(WorkspaceTest, ZipBombsStopAtTheLimitsAndLeaveNothingUnpacked) {
  // Bytes that do not pack: the total limit alone stops them.
  std::string noise(6000, '\0');
  // Seed of a xorshift generator, which gives the same bytes on every run. It must not be zero,
  // because shifts and xors of zero stay zero.
  std::uint32_t x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  // 262144 bytes: above the 64 KiB free size but below the 1 MiB total used in the ratio case, so
  // there the ratio alone decides.
  const std::string zeros(256 * 1024, '\0');  // packs about a thousand times
  // The base entries hold 34 bytes, so 6000 bytes of noise give 6034 and fit in 8192, while the
  // doubled noise of 12000 does not. Both stay under the 64 KiB free size, so the ratio plays no
  // part.
  const ArchiveLimits small{.max_total_bytes = 8192, .max_entry_ratio = 100, .ratio_free_bytes = 64 * 1024};
  struct Case {
    std::string name;
    ZipEntry extra;
    ArchiveLimits limits;
    std::string error;  // empty: unpacked
  };
  const std::vector<Case> cases = {
      {"within both limits", {"data/noise.bin", noise, std::nullopt}, small, ""},
      {"past the total",
       {"data/noise.bin", noise + noise, std::nullopt},
       small,
       "extract " + (dist / "data/noise.bin").string() + ": the archive unpacks to more than 8192 bytes"},
      {"past the ratio",
       {"data/zeros.bin", zeros, std::nullopt},
       {.max_total_bytes = 1 << 20, .max_entry_ratio = 100, .ratio_free_bytes = 64 * 1024},
       "extract " + (dist / "data/zeros.bin").string() +
           ": entry data/zeros.bin unpacks to more than 100 times its packed size"},
      {"a high ratio below the free size",
       {"data/zeros.bin", zeros, std::nullopt},
       {.max_total_bytes = 1 << 20, .max_entry_ratio = 100, .ratio_free_bytes = 512 * 1024},
       ""},
      {"the defaults", {"data/zeros.bin", zeros, std::nullopt}, ArchiveLimits{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier start left a complete engine for another archive.
    fs::remove_all(dist);
    write_file(dist / "orvantelix-backend", "old", true);
    // Does not match the manifest, so the start has to unpack instead of using the old engine.
    write_file(dist / ".manifest_sha256", "an older archive");
    auto entries = dist_entries();
    entries.push_back(c.extra);
    put_archive(entries);

    // Called directly because resolve() has no way to pass limits.
    auto ws = resolve_py_core(paths, log, replace, c.limits);
    if (c.error.empty()) {
      ASSERT_TRUE(ws) << ws.error();
      EXPECT_EQ(testing::read_file(dist / c.extra.name), c.extra.content);
      EXPECT_EQ(testing::read_file(dist / ".manifest_sha256"), kSha);
      continue;
    }
    ASSERT_FALSE(ws);
    EXPECT_EQ(ws.error(), c.error);
    // The older engine is gone as well: a failed unpacking does not bring it back.
    EXPECT_FALSE(fs::exists(dist)) << "nothing half unpacked, and no marker";
    // The next start with room enough unpacks it whole.
    auto again = resolve();
    // The same archive under the default limits, showing that the failed attempt left nothing that
    // blocks a later one.
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(testing::read_file(dist / c.extra.name), c.extra.content);
  }
}

// Entries that each pack well below the per-entry ratio, but together unpack to far more than the archive's
// size: the archive's own ratio stops them early, with the default limits.
TEST_F(WorkspaceTest, AnArchiveOfRepeatedBytesStopsAtTheArchiveRatio) {
  std::string pattern(1024, '\0');
  // The standard fixes this generator's output for a given seed, so the archive's content is the
  // same on every run.
  std::mt19937 random(7);
  for (char& c : pattern) c = static_cast<char>(random());
  std::string block;
  while (block.size() < (std::size_t{2} << 20)) block += pattern;
  auto entries = dist_entries();
  // 16 blocks of 2 MiB make 33554432 bytes unpacked.
  for (int i = 0; i < 16; ++i) entries.push_back({"data/block-" + std::to_string(i), block, std::nullopt});
  put_archive(entries);
  const std::uint64_t archive_size = fs::file_size(app / "py-core-dist.zip");
  // Checks the test's own premise: the zip must be smaller than a twentieth of the unpacked size,
  // about 1.6 MiB, or the limit would never be reached.
  ASSERT_GT(16 * block.size(), 20 * archive_size) << "the archive must unpack past the ratio";

  const auto start = std::chrono::steady_clock::now();
  auto ws = resolve();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_FALSE(ws);
  // The expected limit is worked out from the real file size, so it holds however tightly the zip
  // was packed.
  EXPECT_NE(ws.error().find(": the archive unpacks to more than " + std::to_string(20 * archive_size) + " bytes"),
            std::string::npos)
      << ws.error();
  EXPECT_FALSE(fs::exists(dist)) << "nothing half unpacked";
}

TEST_F(WorkspaceTest, AnArchiveOfTooManyEntriesIsRefusedBeforeAnythingIsWritten) {
  auto entries = dist_entries();
  for (int i = 0; i < 300'000; ++i) entries.push_back({"e/" + std::to_string(i), "", std::nullopt});
  // Written without put_archive so that the entries can be stored uncompressed; the manifest
  // therefore has to be written by hand below.
  write_zip(app / "py-core-dist.zip", entries, testing::Compression::stored);
  write_file(app / "py-core-dist.manifest.json", std::string(R"({"sha256": ")") + kSha + "\"}");
  auto ws = resolve();
  ASSERT_FALSE(ws);
  // The count is 300006: the 300000 added entries and the six base ones.
  EXPECT_EQ(ws.error(), "read zip " + (app / "py-core-dist.zip").string() + ": " + std::to_string(entries.size()) +
                            " entries, more than 100000");
  EXPECT_FALSE(fs::exists(dist));

  // The count is the limit's own: one entry fewer than it is unpacked.
  entries.resize(dist_entries().size());
  put_archive(entries);
  // Six entries against a limit of six pass, and the same archive is refused at five, so the limit
  // is inclusive.
  auto limited = resolve_py_core(paths, log, replace, {.max_entries = entries.size()});
  EXPECT_TRUE(limited) << limited.error();
  // Without this, the engine and marker just unpacked would give a cache hit, and the lower limit
  // would not be tested.
  fs::remove_all(dist);
  limited = resolve_py_core(paths, log, replace, {.max_entries = entries.size() - 1});
  ASSERT_FALSE(limited);
  EXPECT_FALSE(fs::exists(dist));
}

// The program closing during the unpacking ends it: nothing half unpacked stays, and no marker.
TEST_F(WorkspaceTest, AStopRequestEndsTheUnpackingBetweenEntries) {
  fs::remove_all(dist);
  put_archive();
  std::stop_source closing;
  // Requested before the call, so the outcome does not depend on timing.
  closing.request_stop();
  auto ws = resolve_py_core(paths, log, replace, {}, closing.get_token());
  ASSERT_FALSE(ws);
  EXPECT_EQ(ws.error(), kExtractionStopped);
  EXPECT_FALSE(fs::exists(dist));

  EXPECT_TRUE(resolve()) << "the next start unpacks it whole";
}

TEST(SafeEntryPath, DecidesWhichNamesMayBeWritten) {
  // The result is a normalised relative path or nothing. A double dot may cancel a folder named
  // before it, as in a/../b, but may not climb above the start. The name "./" is refused because
  // nothing is left to write. The last name needs its explicit length, since a plain literal would
  // end at the null character.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"a/b.txt", "a/b.txt"},
      {"a\\b.txt", "a/b.txt"},
      {"a/./b", "a/b"},
      {"a/../b", "b"},
      {"dir/", "dir"},
      {"../evil", std::nullopt},
      {"a/../../evil", std::nullopt},
      {"/abs", std::nullopt},
      {"\\x", std::nullopt},
      {"\\\\server\\share\\x", std::nullopt},
      {"C:\\x", std::nullopt},
      {"c:x", std::nullopt},
      {"./", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    auto got = safe_entry_path(name);
    if (expected) {
      // An assertion rather than an expectation, because the next line dereferences the result.
      ASSERT_TRUE(got) << name;
      EXPECT_EQ(got->string(), *expected) << name;
    } else {
      // The message is evaluated only when the check fails, which is when got holds a path, so the
      // dereference is valid.
      EXPECT_FALSE(got) << name << " -> " << got->string();
    }
  }
}

TEST_F(WorkspaceTest, BrokenArchivesGiveTheirTexts) {
  struct Case {
    std::string drop;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"orvantelix-backend", "extracted dist missing backend exe: " + (dist / "orvantelix-backend").string()},
      {"embedded-python/bin/python3",
       "embedded Python missing for release binary: " + (dist / "embedded-python/bin/python3").string()},
      {"bootstrap/ide_venv.py", "bootstrap ide_venv.py missing: " + (dist / "bootstrap/ide_venv.py").string()},
  };
  for (const auto& c : cases) {
    auto entries = dist_entries();
    std::erase_if(entries, [&](const ZipEntry& e) { return e.name == c.drop; });
    // Clears what the previous round unpacked, so the dropped file cannot be found there.
    fs::remove_all(dist);
    put_archive(entries);
    auto ws = resolve();
    ASSERT_FALSE(ws) << c.drop;
    EXPECT_EQ(ws.error(), c.text);
  }
  fs::remove_all(dist);
  write_file(app / "py-core-dist.zip", "not an archive");
  auto ws = resolve();
  ASSERT_FALSE(ws);
  // Only the start of the text is compared; the reason after the colon is left open.
  EXPECT_EQ(ws.error().rfind("open zip " + (app / "py-core-dist.zip").string() + ": ", 0), 0u) << ws.error();
}

TEST_F(WorkspaceTest, NotFoundNamesEveryCheckedPath) {
  write_file(app / "py-core/main.py");  // lacks ide_venv.py, so it does not qualify
  auto ws = resolve();
  ASSERT_FALSE(ws);
  const fs::path d = tree / "data";
  // The list follows the lookups in order, so a path tried by several stages is repeated: 4 engine
  // paths, then 5 for each of the 3 names, make 19.
  std::vector<fs::path> expected = {d / "py-core-dist/orvantelix-backend", app / "py-core-dist/orvantelix-backend",
                                    app / "_up_/py-core-dist/orvantelix-backend",
                                    app / "py-core-dist/orvantelix-backend"};
  for (const char* name : {"py-core-dist.zip", "py-core.zip", "py-core"}) {
    for (const fs::path& p : {app / name, app / "_up_" / name, app / name, app / "_up_" / name, app / name})
      expected.push_back(p);
  }
  ASSERT_EQ(expected.size(), 19u);
  std::string list;
  for (const auto& p : expected) list += (list.empty() ? "" : ", ") + p.string();
  EXPECT_EQ(ws.error(), "py-core not found (checked " + list +
                            "). Install must include py-core-dist/orvantelix-backend, py-core.zip, or a py-core "
                            "folder. For local release testing, run: scripts/sync-release-py-core");
}

TEST_F(WorkspaceTest, LooseFoldersPreferOnesWithoutFrozenVenv) {
  // These two files are enough for a folder to qualify as a loose workspace.
  auto make_loose = [](const fs::path& folder) {
    write_file(folder / "main.py");
    write_file(folder / "ide_venv.py");
  };
  make_loose(app / "py-core");
  auto ws = resolve();
  ASSERT_TRUE(ws);
  EXPECT_EQ(ws->kind(), WorkspaceKind::ReleaseLoose);
  EXPECT_EQ(ws->work_dir(), app / "py-core");
  EXPECT_TRUE(log.has("py_core resolved (exe dir loose py-core): " + (app / "py-core").string()));

  // The folder is still used, but the log shows that a later, legacy stage found it, since the
  // earlier one passes over a folder with such an environment.
  fs::create_directories(app / "py-core/.freeze-venv");
  log.clear();
  ASSERT_TRUE(resolve());
  EXPECT_TRUE(log.has("py_core resolved (legacy exe-dir loose py-core): " + (app / "py-core").string()));

  fs::remove_all(app / "py-core/.freeze-venv");
  // With .venv in the first folder, a second folder without one is preferred to it.
  fs::create_directories(app / "py-core/.venv");
  make_loose(app / "_up_/py-core");
  log.clear();
  ws = resolve();
  ASSERT_TRUE(ws);
  EXPECT_EQ(ws->work_dir(), app / "_up_/py-core");
  EXPECT_TRUE(log.has("py_core resolved (resources loose py-core): " + (app / "_up_/py-core").string()));
}

TEST_F(WorkspaceTest, InPlaceEngineAndSourceArchiveStages) {
  // Resolves although the content is not a zip: this stage reports the file and leaves opening it
  // to later.
  write_file(app / "py-core.zip", "zip is not opened here");
  auto ws = resolve();
  ASSERT_TRUE(ws);
  ASSERT_EQ(ws->kind(), WorkspaceKind::ReleaseZipBundle);
  EXPECT_EQ(ws->zip_bundle()->bundle_zip, app / "py-core.zip");
  EXPECT_EQ(ws->work_dir(), tree / "data/runtime");
  EXPECT_TRUE(log.has("py_core zip bundle resolved: " + (app / "py-core.zip").string() + " (runtime " +
                      (tree / "data/runtime").string() + ")"));

  // py-core.zip is still there, so the result below also shows that an engine in place goes before
  // the source archive.
  write_file(app / "py-core-dist/orvantelix-backend", "", true);
  write_file(app / "py-core-dist/embedded-python/bin/python3", "", true);
  write_file(app / "py-core-dist/bootstrap/ide_venv.py");
  log.clear();
  ws = resolve();
  ASSERT_TRUE(ws) << ws.error();
  ASSERT_EQ(ws->kind(), WorkspaceKind::ReleaseBinary);
  EXPECT_TRUE(log.has("py_core nuitka binary resolved: " + (app / "py-core-dist/orvantelix-backend").string() +
                      " (runtime " + (tree / "data/runtime").string() + ")"));

  // Without an application data folder the stage that found its candidate fails.
  paths.app_data_dir.reset();
  ws = resolve();
  ASSERT_FALSE(ws);
  EXPECT_EQ(ws.error().rfind("app_data_dir() failed: ", 0), 0u);
}

TEST(WorkspaceLabels, KindsAndResourceResolution) {
  EXPECT_EQ(label(WorkspaceKind::ReleaseLoose), "release loose py-core");
  EXPECT_EQ(label(WorkspaceKind::ReleaseBinary), "release nuitka binary");
  EXPECT_EQ(label(WorkspaceKind::ReleaseZipBundle), "release zip bundle (legacy)");
  const fs::path res = "/opt/app";
  // Each result stays below the resource folder: a double dot becomes a folder named _up_ and a
  // leading slash becomes _root_. Unlike in safe_entry_path, a double dot does not cancel the
  // folder before it, so ./a/../b gives a/_up_/b.
  EXPECT_EQ(resolve_resource(res, "py-core-dist.zip"), "/opt/app/py-core-dist.zip");
  EXPECT_EQ(resolve_resource(res, "../py-core-dist.zip"), "/opt/app/_up_/py-core-dist.zip");
  EXPECT_EQ(resolve_resource(res, "./a/../b"), "/opt/app/a/_up_/b");
  EXPECT_EQ(resolve_resource(res, "/etc/x"), "/opt/app/_root_/etc/x");
}

}  // namespace
}  // namespace orv::engine
