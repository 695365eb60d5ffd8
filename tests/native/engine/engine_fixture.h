// The fixture the engine start-up tests share: a temporary tree, a recording log and splash, a spawner
// that looks for interpreters only in <tree>/bin, and an engine context over them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "native/engine/engine.h"
#include "support.h"

namespace orv::testing {

class EngineFixture : public ::testing::Test {
 protected:
  // `engine_log`: where the engine output goes, relative to the tree.
  explicit EngineFixture(const std::string& engine_log) { ctx.engine_log = tree / engine_log; }

  void SetUp() override { fs::create_directories(bin); }

  // The workspace of a release whose files are under `dist`, running in <tree>/data/runtime.
  engine::PyCoreWorkspace release_in(const fs::path& dist) const {
    return engine::PyCoreWorkspace(engine::ReleaseLayout{dist / "orvantelix-backend", dist, tree / "data/runtime",
                                                         dist / "embedded-python/bin/python3", dist / "bootstrap"});
  }
  // A loose engine folder with its entry script and its environment script.
  static engine::PyCoreWorkspace loose_in(const fs::path& folder) {
    write_file(folder / "main.py");
    write_file(folder / "ide_venv.py");
    return engine::PyCoreWorkspace(engine::LooseFolder{folder});
  }

  TempDir tree;
  RecordingLog log;
  RecordingStatus splash{log};
  fs::path bin = tree / "bin";  // the only folder searched for interpreters
  std::unique_ptr<platform::ProcessSpawner> spawner = platform::make_process_spawner(bin.string());
  engine::PythonBackendManager manager;
  engine::EngineContext ctx{log, splash, *spawner, fs::path(), std::string("/lib"), std::chrono::seconds(10), &manager};
  fs::path record = tree / "runs.rec";  // where the fake programs record their runs
  fs::path venv = tree / "data/ide-venv";
};

}  // namespace orv::testing
