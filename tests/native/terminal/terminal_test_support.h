// Shared pieces of the terminal tests: an event sink that records and can be waited on, and a scripted
// pseudo console for the failure paths a real pty does not produce on demand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "native/base/base64.h"
#include "native/platform/host.h"
#include "native/platform/pseudo_console.h"
#include "native/terminal/ide_terminal_manager.h"
#include "support/temp_dir.h"

namespace orv::terminal::testing {

using namespace std::chrono_literals;

// Long enough for a loaded machine; a test that waits this long has failed.
inline constexpr auto kPatience = 20s;

// Holds its own copy of the payload, so an event stays as it was emitted whatever the sender does
// later.
struct RecordedEvent {
  std::string name;
  nlohmann::json payload;
};

// Events are appended under mutex_ and handed back as copies, so a test thread can inspect them
// while other threads still emit. Delivery callbacks run outside the lock because the mutex is not
// recursive.
class RecordingSink final : public platform::EventSink {
 public:
  void emit(std::string_view event, const nlohmann::json& payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(event), payload});
    }
    changed_.notify_all();
  }
  // The first argument is dropped, so an event sent this way cannot be told apart from a plain
  // emit.
  void emit_to(std::string_view, std::string_view event, const nlohmann::json& payload) override {
    emit(event, payload);
  }
  // Delivered at once, unless the sink plays a page that does not take its events yet (hold_deliveries).
  void emit_tracked(std::string_view event, const nlohmann::json& payload, std::function<void()> delivered) override {
    // Recorded before the callback is run or held back, so a test sees the event even while its
    // delivery is still pending.
    emit(event, payload);
    {
      std::lock_guard lock(mutex_);
      if (holding_) return held_.push_back(std::move(delivered));
    }
    // Called without the lock, so the callback may emit again or read the events without
    // deadlocking.
    delivered();
  }

  void hold_deliveries() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  // Takes every held event and those to come.
  void release_deliveries() {
    std::vector<std::function<void()>> held;
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
      // The swap empties held_ under the lock, so each held callback runs once, in order of
      // arrival, and outside the lock.
      held.swap(held_);
    }
    for (auto& delivered : held) delivered();
  }

  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // The name is compared first, so events of other names need no "id"; a matching event without
  // one makes at() throw.
  std::vector<RecordedEvent> events(std::string_view name, std::uint64_t id) const {
    std::vector<RecordedEvent> out;
    for (auto& e : events()) {
      if (e.name == name && e.payload.at("id").get<std::uint64_t>() == id) out.push_back(e);
    }
    return out;
  }

  std::vector<RecordedEvent> exits(std::uint64_t id) const { return events(kTerminalExitEvent, id); }

  // Every output byte of a session so far, in order.
  std::string output(std::uint64_t id) const {
    std::string out;
    // Each event is decoded by itself, so every payload must be complete base64 with its own
    // padding. A bad one fails the test, but the remaining chunks are still joined.
    for (auto& e : events(kTerminalOutputEvent, id)) {
      auto bytes = base::base64_decode(e.payload.at("dataB64").get<std::string>(), base::Base64Decoding::Strict);
      EXPECT_TRUE(bytes.ok()) << bytes.error();
      if (bytes) out += *bytes;
    }
    return out;
  }

  // Waits until the condition holds, looking again at every event and every few milliseconds; false after
  // `patience`.
  bool wait_until(const std::function<bool()>& condition,
                  std::chrono::steady_clock::duration patience = kPatience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // No real event count equals this start value, so the first pass never sleeps and the
    // condition is checked a second time at once.
    std::size_t seen = SIZE_MAX;
    for (;;) {
      // Must run before the lock is taken: conditions such as those below call events(), which
      // locks the same mutex. It also comes before the deadline check, so even zero patience gets
      // one look.
      if (condition()) return true;
      std::unique_lock lock(mutex_);
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Sleeps only if no event arrived since the previous pass. If one slipped in between the
      // condition and the lock, say 3 events became 4, the counts differ and the condition is
      // checked again immediately. The 10ms limit covers conditions that change without an event.
      if (seen == events_.size()) changed_.wait_for(lock, 10ms);
      seen = events_.size();
    }
  }

  // Searches the joined output, so a needle split across events is found: "he" followed by "llo"
  // matches "hello".
  bool wait_for_output(std::uint64_t id, const std::string& needle) const {
    return wait_until([&] { return output(id).find(needle) != std::string::npos; });
  }

  // The exit code of the session's exit event (null when none is known); nothing after `patience`.
  std::optional<nlohmann::json> wait_for_exit(std::uint64_t id,
                                              std::chrono::steady_clock::duration patience = kPatience) const {
    // Running out of time gives nullopt, while an exit without a known code gives an optional that
    // holds a JSON null; callers must tell the two apart.
    if (!wait_until([&] { return !exits(id).empty(); }, patience)) return std::nullopt;
    return exits(id).front().payload.at("code");
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
  bool holding_ = false;
  std::vector<std::function<void()>> held_;
};

// Polls every 5ms, since the thread count is read from the manager and no sink event is tied to
// its change.
inline bool wait_for_threads(const IdeTerminalManager& manager) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (manager.running_output_threads() != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

inline std::string b64(std::string_view text) { return base::base64_encode(text); }

using orv::testing::TempDir;

// ---- scripted pseudo console ------------------------------------------------------------------------------

// What a scripted console did and what it is told to do; shared by the test and every console it opens.
struct ConsoleScript {
  // Guards all the fields below. Once a console is in use, a test must hold it to change or read
  // them directly.
  std::mutex mutex;
  std::condition_variable changed;

  // Failures by step; empty: the step succeeds.
  std::string fail_open, fail_spawn, fail_reader, fail_writer, fail_resize;
  bool writer_throws = false;

  // The output every reader hands out, then the end (or a read error).
  std::deque<std::string> output;
  bool output_ended = false;
  // Reported only after the queued output is used up and output_ended is set; on its own it does
  // not wake a reader.
  std::optional<std::string> read_error;

  // The child: still running until ended; `exit_code` once ended.
  bool child_ended = false;
  std::uint32_t exit_code = 0;
  std::uint32_t killed_code = 137;

  // Observations.
  std::vector<platform::ShellCommand> spawned;
  // Opening sizes and successful resizes in one list, so with a single console the first entry is
  // the size it was opened with.
  std::vector<platform::ConsoleSize> sizes;
  std::string written;
  int kills = 0;
  int waits = 0;

  void end_output() {
    {
      std::lock_guard lock(mutex);
      output_ended = true;
    }
    changed.notify_all();
  }
  // Chunks should not be empty: an empty one makes read return 0, the same value as the end of
  // output.
  void push_output(std::string chunk) {
    {
      std::lock_guard lock(mutex);
      output.push_back(std::move(chunk));
    }
    changed.notify_all();
  }
};

class ScriptedChild final : public platform::ConsoleChild {
 public:
  explicit ScriptedChild(std::shared_ptr<ConsoleScript> s) : s_(std::move(s)) {}
  // Does not end the output, so a reader blocked in read stays there until the test calls
  // end_output.
  Result<void> kill() override {
    std::lock_guard lock(s_->mutex);
    ++s_->kills;
    // A child that has already ended keeps its exit code; the call is still counted in kills.
    if (!s_->child_ended) {
      s_->child_ended = true;
      s_->exit_code = s_->killed_code;
    }
    return {};
  }
  Result<std::optional<std::uint32_t>> try_wait() override {
    std::lock_guard lock(s_->mutex);
    if (!s_->child_ended) return std::optional<std::uint32_t>();
    return std::optional<std::uint32_t>(s_->exit_code);
  }
  // Returns at once with the current exit_code and never blocks, whether or not child_ended is
  // set.
  Result<std::uint32_t> wait() override {
    std::lock_guard lock(s_->mutex);
    ++s_->waits;
    return s_->exit_code;
  }

 private:
  std::shared_ptr<ConsoleScript> s_;
};

class ScriptedReader final : public platform::ConsoleReader {
 public:
  explicit ScriptedReader(std::shared_ptr<ConsoleScript> s) : s_(std::move(s)) {}
  Result<std::size_t> read(std::span<std::byte> buffer) override {
    std::unique_lock lock(s_->mutex);
    // Blocks until there is a chunk or the end is declared. The predicate is checked under the
    // lock, so output pushed before the call is not missed.
    s_->changed.wait(lock, [&] { return !s_->output.empty() || s_->output_ended; });
    // Queued chunks win over the end: everything pushed is read first, even if end_output has
    // already been called.
    if (s_->output.empty()) {
      if (s_->read_error) return Err{*s_->read_error};
      return std::size_t{0};
    }
    std::string& chunk = s_->output.front();
    // A chunk larger than the buffer is handed out in pieces: "hello" with a 3-byte buffer gives
    // "hel", then "lo". Two chunks are never merged into one read.
    std::size_t n = std::min(chunk.size(), buffer.size());
    std::memcpy(buffer.data(), chunk.data(), n);
    chunk.erase(0, n);
    if (chunk.empty()) s_->output.pop_front();
    return n;
  }

 private:
  std::shared_ptr<ConsoleScript> s_;
};

class ScriptedWriter final : public platform::ConsoleWriter {
 public:
  explicit ScriptedWriter(std::shared_ptr<ConsoleScript> s) : s_(std::move(s)) {}
  Result<void> write_all(std::span<const std::byte> bytes) override {
    std::lock_guard lock(s_->mutex);
    // Throws before anything is appended, so written stays unchanged; unwinding releases the lock.
    if (s_->writer_throws) throw std::runtime_error("writer failed midway");
    s_->written.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
  }
  Result<void> flush() override { return {}; }

 private:
  std::shared_ptr<ConsoleScript> s_;
};

class ScriptedConsole final : public platform::PseudoConsole {
 public:
  explicit ScriptedConsole(std::shared_ptr<ConsoleScript> s) : s_(std::move(s)) {}
  Result<void> resize(platform::ConsoleSize size) override {
    std::lock_guard lock(s_->mutex);
    // A refused resize returns the scripted text as its error and leaves no entry in sizes.
    if (!s_->fail_resize.empty()) return Err{s_->fail_resize};
    s_->sizes.push_back(size);
    return {};
  }
  Result<std::unique_ptr<platform::ConsoleChild>> spawn(const platform::ShellCommand& command) override {
    std::lock_guard lock(s_->mutex);
    if (!s_->fail_spawn.empty()) return Err{s_->fail_spawn};
    s_->spawned.push_back(command);
    // Every child shares the one script, so ending or killing one ends them all.
    return std::unique_ptr<platform::ConsoleChild>(std::make_unique<ScriptedChild>(s_));
  }
  Result<std::unique_ptr<platform::ConsoleReader>> take_reader() override {
    std::lock_guard lock(s_->mutex);
    if (!s_->fail_reader.empty()) return Err{s_->fail_reader};
    // Can be called repeatedly; the readers then draw from the same queue, and each chunk piece
    // goes to just one of them.
    return std::unique_ptr<platform::ConsoleReader>(std::make_unique<ScriptedReader>(s_));
  }
  Result<std::unique_ptr<platform::ConsoleWriter>> take_writer() override {
    std::lock_guard lock(s_->mutex);
    if (!s_->fail_writer.empty()) return Err{s_->fail_writer};
    return std::unique_ptr<platform::ConsoleWriter>(std::make_unique<ScriptedWriter>(s_));
  }

 private:
  std::shared_ptr<ConsoleScript> s_;
};

// Entry point of the script: each console opened here passes the same shared state on to its
// child, reader and writer, which also keeps it alive for as long as any of them exists.
class ScriptedConsoles final : public platform::PseudoConsoleSystem {
 public:
  explicit ScriptedConsoles(std::shared_ptr<ConsoleScript> s) : s_(std::move(s)) {}
  Result<std::unique_ptr<platform::PseudoConsole>> open(platform::ConsoleSize size) override {
    std::lock_guard lock(s_->mutex);
    if (!s_->fail_open.empty()) return Err{s_->fail_open};
    s_->sizes.push_back(size);
    return std::unique_ptr<platform::PseudoConsole>(std::make_unique<ScriptedConsole>(s_));
  }

 private:
  std::shared_ptr<ConsoleScript> s_;
};

}  // namespace orv::terminal::testing
