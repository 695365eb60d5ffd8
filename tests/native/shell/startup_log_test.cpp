/*
 * Checks how a startup status text becomes a script for the splash page and how it gets there. A
 * status is logged on the calling thread at once, while its script has to run on the main thread.
 * The fake host runs a task inline when called on the main thread and otherwise keeps it in a
 * list, so the test decides when the script runs. The fake window collects the scripts it is
 * given, or refuses them with an error.
 */
#include "native/shell/startup_log.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "support/recording_log.h"

namespace orv::shell {
namespace {

using nlohmann::json;

// The text lands in textContent, so `<b>` may stay as it is. Quotes, backslashes and newlines must
// be escaped, or the string literal would end early or break across lines.
TEST(SplashStatusScript, PutsTheTextInAsAJsonStringLiteral) {
  EXPECT_EQ(
      splash_status_script("He said \"hi\" in C:\\tmp <b>bold</b>\nnext"),
      R"JS((()=>{var e=document.getElementById('splash-status');if(e)e.textContent="He said \"hi\" in C:\\tmp <b>bold</b>\nnext";})())JS");
  EXPECT_EQ(splash_status_script("a\u2028b\u2029"),
            R"JS((()=>{var e=document.getElementById('splash-status');if(e)e.textContent="a\u2028b\u2029";})())JS");
  EXPECT_EQ(splash_status_script("bad \xFF"),
            R"JS((()=>{var e=document.getElementById('splash-status');if(e)e.textContent="";})())JS");
}

class SplashWindow final : public platform::Window {
 public:
  const std::string& label() const override { return label_; }
  Result<void> close() override { return {}; }
  Result<void> maximize() override { return {}; }
  Result<void> unmaximize() override { return {}; }
  Result<void> minimize() override { return {}; }
  Result<void> show() override { return {}; }
  Result<void> set_focus() override { return {}; }
  bool is_maximized() const override { return false; }
  bool is_visible() const override { return true; }
  Result<void> eval(std::string_view script) override {
    if (refuse) return Err{"web view gone"};
    scripts.emplace_back(script);
    return {};
  }
  std::string label_ = "splash";
  bool refuse = false;
  std::vector<std::string> scripts;
};

class SplashHost final : public platform::WindowHost {
 public:
  bool is_main_thread() const override { return std::this_thread::get_id() == main_; }
  // The list has no lock; the test joins the calling thread before it reads it.
  void run_on_main(std::function<void()> task) override {
    if (is_main_thread()) return task();
    queued.push_back(std::move(task));
  }
  platform::Window* window(std::string_view label) override {
    return splash_open && label == "splash" ? &splash : nullptr;
  }
  void on_window_event(std::string_view, std::function<void(platform::WindowEvent)>) override {}
  void on_run_event(std::function<void(platform::RunEvent)>) override {}
  void exit(int) override {}
  // The thread that builds the host counts as the main thread.
  std::thread::id main_ = std::this_thread::get_id();
  std::vector<std::function<void()>> queued;
  SplashWindow splash;
  bool splash_open = true;
};

TEST(SplashStatus, LogsAtOnceAndShowsTheTextOnTheMainThread) {
  orv::testing::RecordingLog log;
  SplashHost host;
  SplashStatus status(log, host);
  std::thread([&] { status.status("Starting Python API on port 4…"); }).join();
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Starting Python API on port 4…"});
  EXPECT_TRUE(host.splash.scripts.empty());
  ASSERT_EQ(host.queued.size(), 1u);
  host.queued[0]();
  ASSERT_EQ(host.splash.scripts.size(), 1u);
  EXPECT_EQ(host.splash.scripts[0], splash_status_script("Starting Python API on port 4…"));

  status.status("Initializing…");  // on the main thread: shown inside the call
  EXPECT_EQ(host.splash.scripts.size(), 2u);
}

TEST(SplashStatus, ClosedSplashOnlyLogsAndRefusedEvalIsLogged) {
  orv::testing::RecordingLog log;
  SplashHost host;
  SplashStatus status(log, host);
  host.splash_open = false;
  status.status("Loading interface…");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Loading interface…"});

  host.splash_open = true;
  host.splash.refuse = true;
  // The text is logged before the script is tried, so the refusal comes after "x".
  status.status("x");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Loading interface…", "x", "splash eval failed: web view gone"}));
}

}  // namespace
}  // namespace orv::shell
