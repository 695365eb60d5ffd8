// Ends the sessions that kills have taken out of the session table, on one thread of its own, so that a kill
// answers at once and no caller waits while a shell and its jobs end. Each sweep takes every session handed
// over since the last one, hangs them all up, then ends and reaps them one after the other; most have ended
// on the hang-up by then, so a sweep of many sessions takes little longer than one of a single session.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "native/terminal/terminal_session.h"

namespace orv::terminal {

class SessionReaper {
 public:
  // Called on the reaper's thread once a session has ended and been reaped.
  using Ended = std::function<void(std::uint64_t id)>;

  explicit SessionReaper(Ended ended) : ended_(std::move(ended)) {}
  ~SessionReaper() { finish(); }

  SessionReaper(const SessionReaper&) = delete;
  SessionReaper& operator=(const SessionReaper&) = delete;

  // Takes the session over; its end is reported through `ended`. Without a thread to spare, the session is
  // ended on the caller's.
  void hand_over(std::uint64_t id, std::unique_ptr<TerminalSession> session);

  // Shutdown: ends every session still handed over, side by side and without reports, and stops the thread.
  void finish();

 private:
  using Handed = std::vector<std::pair<std::uint64_t, std::unique_ptr<TerminalSession>>>;

  void sweep();

  Ended ended_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Handed waiting_;
  bool finishing_ = false;
  std::thread thread_;
};

// Ends every process of the session, then reaps its shell; an unusable child lock skips the step.
void end_session_shell(TerminalSession& session);

// Ends the sessions each on a thread of its own, so that all of them together take one session's limit.
void end_side_by_side(std::vector<TerminalSession*> sessions);

}  // namespace orv::terminal
