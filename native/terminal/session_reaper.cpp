#include "native/terminal/session_reaper.h"

#include <exception>
#include <system_error>

namespace orv::terminal {

void end_session_shell(TerminalSession& session) {
  session.backlog->release();  // its output thread reads on to the end instead of waiting for the pages
  auto child = session.child.lock();
  if (!child || !**child) return;
  platform::ConsoleChild& process = ***child;
  (void)process.end_session(kSessionEndLimit);
  (void)process.wait();
}

void end_side_by_side(std::vector<TerminalSession*> sessions) {
  std::vector<std::jthread> ending;
  for (TerminalSession* one : sessions) {
    try {
      ending.emplace_back([one] { end_session_shell(*one); });
    } catch (const std::system_error&) {
      end_session_shell(*one);  // no thread to spare: this one in turn
    }
  }
}

namespace {

// Hangs up the session's processes without waiting; an unusable child lock skips it.
void hang_up(TerminalSession& session) {
  session.backlog->release();
  auto child = session.child.lock();
  if (child && **child) (***child).hang_up();
}

}  // namespace

void SessionReaper::hand_over(std::uint64_t id, std::unique_ptr<TerminalSession> session) {
  {
    std::lock_guard lock(mutex_);
    if (!finishing_) {
      try {
        if (!thread_.joinable()) thread_ = std::thread([this] { sweep(); });
        waiting_.emplace_back(id, std::move(session));
      } catch (const std::exception&) {
        // No thread (or no memory) to spare: the session is ended below, on the caller's thread.
      }
    }
  }
  if (!session) return wake_.notify_one();
  end_session_shell(*session);
  session.reset();
  ended_(id);
}

void SessionReaper::finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void SessionReaper::sweep() {
  for (;;) {
    Handed taken;
    bool finishing = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return finishing_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      taken.swap(waiting_);
      finishing = finishing_;
    }
    if (!finishing) {
      for (auto& [id, session] : taken) hang_up(*session);
    }
    std::size_t next = 0;
    for (; next < taken.size(); ++next) {
      {
        std::lock_guard lock(mutex_);
        if (finishing_) break;
      }
      auto& [id, session] = taken[next];
      try {
        end_session_shell(*session);
        session.reset();
        ended_(id);
      } catch (const std::exception&) {
        // The reaper goes on with the next session whatever one report did.
      }
    }
    // Shutdown came during the sweep: the rest end together, unreported.
    std::vector<TerminalSession*> rest;
    for (; next < taken.size(); ++next) {
      if (taken[next].second) rest.push_back(taken[next].second.get());
    }
    end_side_by_side(std::move(rest));
  }
}

}  // namespace orv::terminal
