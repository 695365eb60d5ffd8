/*
 * Prepares the private Python environment by running a bootstrap script as a child process and
 * waiting for it. bootstrap_ide_venv picks the script and the interpreters by the form of the
 * workspace and hands one command per attempt to run_to_end, which reduces spawning, waiting and
 * killing to one of three outcomes. Success or cancellation ends the attempts, while a failed
 * spawn or a bad exit status moves on to the next interpreter. Nothing is returned to the caller:
 * results reach only the log and the splash.
 */
#include "native/engine/ide_venv.h"

#include <string>
#include <variant>

#include "native/base/text.h"
#include "native/engine/text_file.h"

namespace orv::engine {
namespace {

// Given to the interpreter with -c when the sources sit in an archive, where there is no script
// path to pass. The import works only if the child's module search path leads to ide_venv.
constexpr std::string_view kZipBootstrapScript =
    "import ide_venv; ide_venv.bootstrap_venv_if_needed(); print(ide_venv.ide_python_executable())";

// Also holds a run killed at the time limit, with the status that the second wait delivers. A
// value of -1 marks a run whose end was not observed; text then says why.
struct RunEnded {
  platform::ExitStatus status;
  std::string out;
  std::string err;
};
struct SpawnFailed {
  std::string error;
};
// The manager was closed before, during or right after the run. Callers must stop at once and not
// try another interpreter.
struct Cancelled {};
using RunOutcome = std::variant<RunEnded, SpawnFailed, Cancelled>;

// Whole seconds are shown as such: 120000 ms gives "120 s", while 1500 ms stays "1500 ms".
std::string duration_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

// Runs one bootstrap command to its end or to the time limit.
RunOutcome run_to_end(const EngineContext& ctx, const platform::SpawnSpec& command, const std::string& label) {
  // The manager may be null; then there is neither a closing test nor tracking of the child.
  if (ctx.manager && ctx.manager->closed()) return Cancelled{};
  auto spawned = ctx.spawner.spawn(command);
  if (!spawned) return SpawnFailed{spawned.error()};
  std::shared_ptr<platform::ChildProcess> child = std::move(*spawned);
  // The manager can close between the test above and the spawn. When it does not take the child,
  // this function is still responsible for it and has to end it here.
  if (ctx.manager && !ctx.manager->track_helper(child)) {
    child->kill_tree();
    [[maybe_unused]] auto ended = child->wait_for(kEngineExitWait);
    return Cancelled{};
  }
  auto status = child->wait_for(ctx.bootstrap_limit);
  // The result has two layers: an outer error means that the wait itself failed, an empty inner
  // value means that the limit passed with the child still running. Only the second case is a
  // timeout.
  if (status && !status->has_value()) {
    child->kill_tree();
    ctx.log.line("release ide-venv bootstrap timed out (" + label + ") after " + duration_text(ctx.bootstrap_limit) +
                 "; its process group was killed");
    // Replaces the empty result, so the code below sees how the killed process ended, or an empty
    // value again if it has not ended even now.
    status = child->wait_for(kEngineExitWait);
  }
  if (ctx.manager) ctx.manager->release_helper();
  // A child that ends because the program is closing would otherwise look like a failed run, and
  // the caller would start the next interpreter during shutdown.
  if (ctx.manager && ctx.manager->closed()) return Cancelled{};
  RunEnded ended;
  if (!status) {
    ended.status.value = -1;
    ended.status.text = "wait failed: " + status.error();
  } else if (!status->has_value()) {
    ended.status.value = -1;
    ended.status.text = "still running after it was killed";
  } else {
    ended.status = **status;
  }
  ended.out = base::utf8_lossy(child->collected_stdout());
  ended.err = base::utf8_lossy(child->collected_stderr());
  return ended;
}

}  // namespace

std::optional<std::filesystem::path> ide_venv_dir(const platform::AppPaths& paths, base::LineLog& log) {
  if (!paths.app_data_dir) return std::nullopt;
  const auto dir = *paths.app_data_dir / "ide-venv";
  std::error_code ec;
  // A folder that already exists leaves ec clear, so later starts pass here too. The error_code
  // form reports a failure without throwing.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    log.line("ide-venv dir mkdir failed: " + ec.message());
    return std::nullopt;
  }
  log.line("IDE venv dir (VASKEL_DOR_IDE_VENV_DIR): " + dir.string());
  return dir;
}

void open_bootstrap_log(platform::SpawnSpec& command, const EngineContext& ctx) {
  auto file = platform::OutputFile::open_append(ctx.engine_log);
  if (!file) {
    command.collect_output = true;
    return;
  }
  // Shared ownership keeps the log file open for as long as the command or a copy of it refers to
  // it.
  command.output = std::make_shared<const platform::OutputFile>(std::move(*file));
}

void bootstrap_ide_venv(const EngineContext& ctx, const PyCoreWorkspace& workspace,
                        const std::filesystem::path& ide_venv_dir) {
  // At most one of these is set. When both are null the workspace is a source archive, which is
  // how the branches below recognise it.
  const auto* loose = workspace.loose();
  const auto* layout = workspace.binary();
  // Tested only for a loose folder: check_release_layout already requires the script of a frozen
  // engine, and a script inside an archive has no path to test.
  if (loose && !is_file(loose->folder / "ide_venv.py")) {
    ctx.log.line("ide_venv.py missing at " + (loose->folder / "ide_venv.py").string());
    return;
  }
  // An interpreter already in the folder changes only the messages. The script runs in both cases.
  if (!venv_python_path(ide_venv_dir)) {
    ctx.log.line("bootstrapping release ide-venv (ide_venv)…");
    ctx.splash.status("Preparing Python environment (first launch may take a minute)…");
  } else {
    ctx.log.line("syncing release ide-venv requirements (ide_venv)…");
  }

  // A frozen engine bootstraps in its bootstrap folder, although its work_dir() is the runtime
  // folder.
  const std::filesystem::path work_dir = layout ? layout->bootstrap_dir : workspace.work_dir();
  // Builds a fresh command for each attempt, so that attempts differ only in program and
  // arguments. It captures by reference and must not outlive this function.
  auto command_for = [&](std::string program, std::vector<std::string> args) {
    platform::SpawnSpec command;
    command.program = std::move(program);
    command.args = std::move(args);
    command.working_dir = work_dir;
    command.set_env("VASKEL_DOR_IDE_VENV_DIR", ide_venv_dir.string());
    if (layout) {
      command.set_env("VASKEL_DOR_BOOTSTRAP_DIR", layout->bootstrap_dir.string());
      command.set_env("VASKEL_DOR_EMBEDDED_PYTHON", layout->embedded_python.string());
    }
    python_child_env(command, workspace, ctx);
    open_bootstrap_log(command, ctx);
    return command;
  };

  if (layout) {
    const std::string script = (layout->bootstrap_dir / "ide_venv.py").string();
    const auto outcome = run_to_end(ctx, command_for(layout->embedded_python.string(), {script}), "embedded python");
    if (std::holds_alternative<Cancelled>(outcome)) return;
    if (const auto* failed = std::get_if<SpawnFailed>(&outcome)) {
      ctx.log.line("release ide-venv bootstrap spawn error (embedded python): " + failed->error);
    } else if (const auto& run = std::get<RunEnded>(outcome); run.status.success()) {
      ctx.log.line("release ide-venv bootstrap ok (embedded python): " +
                   std::string(base::trim_chars(run.out, base::kAsciiWhitespace)));
      return;
    } else {
      ctx.log.line("release ide-venv bootstrap failed (embedded python): status=" + run.status.text +
                   " stderr=" + run.err + " stdout=" + run.out);
    }
    // The same script and environment with an interpreter given by bare name, for an embedded
    // Python that does not start or fails.
    for (const std::string label : {"python3", "python"}) {
      const auto fallback = run_to_end(ctx, command_for(label, {script}), label + " fallback");
      if (std::holds_alternative<Cancelled>(fallback)) return;
      if (const auto* failed = std::get_if<SpawnFailed>(&fallback)) {
        ctx.log.line("release ide-venv bootstrap spawn error (" + label + " fallback): " + failed->error);
      } else if (const auto& run = std::get<RunEnded>(fallback); run.status.success()) {
        ctx.log.line("release ide-venv bootstrap ok (" + label + " fallback)");
        return;
      } else {
        ctx.log.line("release ide-venv bootstrap failed (" + label + " fallback): status=" + run.status.text);
      }
    }
  } else {
    std::vector<std::string> args;
    if (loose) {
      args = {(loose->folder / "ide_venv.py").string()};
    } else {
      args = {"-c", std::string(kZipBootstrapScript)};
    }
    for (const std::string label : {"python3", "python"}) {
      const auto outcome = run_to_end(ctx, command_for(label, args), label);
      if (std::holds_alternative<Cancelled>(outcome)) return;
      if (const auto* failed = std::get_if<SpawnFailed>(&outcome)) {
        ctx.log.line("release ide-venv bootstrap spawn error (" + label + "): " + failed->error);
      } else if (const auto& run = std::get<RunEnded>(outcome); run.status.success()) {
        // Python's print ends with a line break, so the text is trimmed; with nothing left, the
        // log line goes without the colon.
        const auto printed = base::trim_chars(run.out, base::kAsciiWhitespace);
        ctx.log.line(printed.empty() ? "release ide-venv bootstrap ok (" + label + ")"
                                     : "release ide-venv bootstrap ok (" + label + "): " + std::string(printed));
        return;
      } else {
        ctx.log.line("release ide-venv bootstrap failed (" + label + "): status=" + run.status.text +
                     " stderr=" + run.err + " stdout=" + run.out);
      }
    }
  }
  // Reached only after every interpreter has failed, since success and cancellation return
  // earlier. The function still returns normally, so a failed bootstrap does not by itself stop
  // the start.
  ctx.log.line("release ide-venv bootstrap failed; uvicorn will try system Python fallback");
  ctx.splash.status("Python environment setup failed; trying system Python…");
}

}  // namespace orv::engine
