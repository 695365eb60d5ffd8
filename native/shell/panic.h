// The last-chance failure handler: failures that end a thread or the process leave a "panic: " line in the
// start-up log.
#pragma once

#include <filesystem>
#include <source_location>
#include <string_view>

namespace orv::shell {

// Installs the handlers for uncaught exceptions and crashes; they write to this log file.
void install_panic_handler(const std::filesystem::path& log_file);

// Appends "panic: {where}: {text}" to the log file of the installed handler.
void log_panic(std::string_view text, std::source_location where = std::source_location::current());

// A failure that stops the start-up: logged as a panic, then the process ends with exit code 101.
[[noreturn]] void fail_startup(std::string_view text, std::source_location where = std::source_location::current());

inline constexpr int kFailedStartExitCode = 101;

}  // namespace orv::shell
