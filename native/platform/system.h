// Process-level services of the operating system that start-up needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "native/base/result.h"

namespace orv::platform {

// Binds a TCP listener on 127.0.0.1 port 0, reads the port the system picked and closes the listener.
// Errors: "Failed to bind to an available port: {}", "Failed to get local address: {}".
Result<std::uint16_t> pick_loopback_port();

// Runs `body` on a new thread with the given name and stack size and waits for it to end. Fails only when
// the thread cannot be created.
Result<void> run_on_thread(const std::string& name, std::size_t stack_bytes, std::function<void()> body);

// Appends the text and a line feed to a log file that belongs to this user: created with mode 0600, never
// through a symbolic link, and left alone when it is not a regular file or another user owns it.
// Returns whether the line was written.
bool append_private_line(const std::filesystem::path& file, std::string_view text);

// From now on, a crash of the process (segmentation fault, bus error, illegal instruction, floating-point
// fault, abort) appends "panic: " and the signal to the file before the process ends as it would have.
void log_fatal_signals(const std::filesystem::path& file);

}  // namespace orv::platform
