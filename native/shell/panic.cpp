/*
 * Writes a "panic: " line to the log file for uncaught exceptions, explicit reports and failed
 * starts. The file's path is shared by all threads under a mutex and is empty until the handler is
 * installed; lines before that are dropped.
 */
#include "native/shell/panic.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

#include "native/platform/system.h"

namespace orv::shell {
namespace {

std::mutex g_mutex;
std::filesystem::path g_log_file;  // guarded by g_mutex

std::string location_text(const std::source_location& where) {
  std::string file = where.file_name();
  // Keep the path inside the source tree: "native/shell/run.cpp".
  for (std::string_view root : {"/native/", "/manifest/", "/tests/"}) {
    if (auto at = file.rfind(root); at != std::string::npos) {
      file = file.substr(at + 1);
      break;
    }
  }
  return file + ":" + std::to_string(where.line());
}

void append(const std::string& line) {
  std::filesystem::path file;
  {
    // The path is copied so that the mutex is not held during the file write.
    std::lock_guard lock(g_mutex);
    file = g_log_file;
  }
  if (!file.empty()) (void)platform::append_private_line(file, line);
}

[[noreturn]] void on_terminate() {
  std::string what = "unknown failure";
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      what = std::string("uncaught exception: ") + e.what();
    } catch (...) {
      what = "uncaught exception of unknown type";
    }
  } else {
    what = "terminate called without an active exception";
  }
  append("panic: " + what);
  std::signal(SIGABRT, SIG_DFL);  // the abort below is already logged
  std::abort();
}

}  // namespace

void install_panic_handler(const std::filesystem::path& log_file) {
  {
    std::lock_guard lock(g_mutex);
    // Stored before the terminate handler is set, so that the handler finds its file from the
    // start.
    g_log_file = log_file;
  }
  std::set_terminate(on_terminate);
  platform::log_fatal_signals(log_file);
}

void log_panic(std::string_view text, std::source_location where) {
  append("panic: " + location_text(where) + ": " + std::string(text));
}

void fail_startup(std::string_view text, std::source_location where) {
  log_panic(text, where);
  std::fflush(nullptr);
  // exit() does not unwind the stack, so local objects of the callers are not destroyed.
  std::exit(kFailedStartExitCode);
}

}  // namespace orv::shell
