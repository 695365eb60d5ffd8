// The frameless main window as a user handles it: moved by its header, resized by its edges, maximized by a
// double click, and its own buttons (the pages' window commands). Driven with xdotool on a virtual display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support.h"

namespace orv::test {
namespace {

// A header like the interface's: the whole bar moves the window, its button keeps its clicks.
constexpr const char* kHeaderPage =
    "(() => { document.body.style.margin = '0'; document.body.innerHTML = "
    "'<header data-drag-region style=\"height:52px;display:flex;background:#223\">' + "
    "'<button data-no-drag id=\"menu\" style=\"width:120px\">Menu</button><div style=\"flex:1\"></div></header>' + "
    "'<main style=\"height:400px\">content</main>'; window.menuClicks = 0; window.presses = 0; "
    "document.addEventListener('mousedown', () => { window.presses += 1; }, true); "
    "document.getElementById('menu').addEventListener('click', () => { window.menuClicks += 1; }); return 'ready'; "
    "})()";

std::string n(int value) { return std::to_string(value); }

// Presses the primary button at (x, y), moves the pointer by (dx, dy) in steps and lets go. A press that the
// page sees is held until the page has had it (however busy it is); one at an edge belongs to the window.
enum class Press { Page, Edge };
void drag(Harness& run, int x, int y, int dx, int dy, Press press = Press::Page) {
  const nlohmann::json before = run.probe("main", "window.presses");
  run.xdotool({"mousemove", n(x), n(y), "sleep", "0.2", "mousedown", "1", "sleep", "0.3"});
  if (press == Press::Page) {
    EXPECT_TRUE(eventually([&] { return run.probe("main", "window.presses") != before; }, 20s));
  }
  for (int step = 1; step <= 4; ++step)
    run.xdotool({"mousemove", n(x + dx * step / 4), n(y + dy * step / 4), "sleep", "0.1"});
  run.xdotool({"sleep", "0.3", "mouseup", "1", "sleep", "0.2"});
}

// Shows main with the header page and answers its frame.
Frame open_main(Harness& run) {
  Child& harness = run.child();
  harness.send("show main");
  EXPECT_TRUE(harness.wait_for("ok show"));
  EXPECT_TRUE(run.own_page_loaded("main"));
  EXPECT_EQ(run.probe("main", kHeaderPage), "ready");
  // Shown and painted: from here on the page takes the pointer's presses.
  EXPECT_EQ(run.probe("main", "new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(1))))"), 1);
  std::optional<Frame> frame;
  EXPECT_TRUE(eventually([&] { return (frame = run.frame("main")) && frame->width == 800 && frame->height == 600; }));
  return frame.value_or(Frame{});
}

void moves_and_resizes(Harness& run) {
  const Frame start = open_main(run);

  // The header's empty part moves the window with the pointer.
  drag(run, start.x + 400, start.y + 26, 90, 60);
  std::optional<Frame> now;
  EXPECT_TRUE(
      eventually([&] { return (now = run.frame("main")) && now->x == start.x + 90 && now->y == start.y + 60; }, 10s))
      << (now ? n(now->x) + "," + n(now->y) : "no frame") << " from " << start.x << "," << start.y;
  const Frame moved = *now;
  EXPECT_EQ(moved.width, 800);

  // The button in it keeps its click and moves nothing; nor does the page below the header.
  run.xdotool({"mousemove", n(moved.x + 60), n(moved.y + 26), "sleep", "0.2", "click", "1", "sleep", "0.3"});
  EXPECT_TRUE(eventually([&] { return run.probe("main", "window.menuClicks") == 1; }, 10s));
  drag(run, moved.x + 60, moved.y + 26, 80, 50);
  drag(run, moved.x + 400, moved.y + 300, 80, 50);
  EXPECT_EQ(run.frame("main"), moved);
  // The page itself can neither reach the move request nor fake the press that makes one.
  EXPECT_EQ(run.probe("main",
                      "typeof (window.webkit && window.webkit.messageHandlers && "
                      "window.webkit.messageHandlers.orvantelixFrame)"),
            "undefined");
  run.xdotool({"mousemove", n(moved.x + 60), n(moved.y + 26), "sleep", "0.2", "mousedown", "1", "sleep", "0.3"});
  EXPECT_EQ(run.probe("main",
                      "document.querySelector('header > div').dispatchEvent(new MouseEvent('mousedown', "
                      "{bubbles: true, cancelable: true, button: 0}))"),
            true);
  run.xdotool({"mousemove", n(moved.x + 140), n(moved.y + 76), "sleep", "0.3", "mouseup", "1", "sleep", "0.3"});
  EXPECT_EQ(run.frame("main"), moved);

  // The right edge makes it wider, the bottom-left corner taller and wider to the left.
  drag(run, moved.x + moved.width - 2, moved.y + 300, 70, 0, Press::Edge);
  EXPECT_TRUE(eventually([&] { return (now = run.frame("main")) && now->width == 870; }, 10s))
      << (now ? n(now->width) : "no frame");
  EXPECT_EQ(now->x, moved.x);
  EXPECT_EQ(now->height, 600);
  drag(run, moved.x + 1, moved.y + 598, -30, 40, Press::Edge);
  EXPECT_TRUE(eventually([&] { return (now = run.frame("main")) && now->width == 900 && now->height == 640; }, 10s))
      << (now ? n(now->width) + "x" + n(now->height) : "no frame");
  EXPECT_EQ(now->x, moved.x - 30);
  EXPECT_EQ(now->y, moved.y);
}

TEST(WindowControls, HeaderMovesMainAndEdgesResizeItUnderAWindowManager) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err", {.window_manager = true, .arguments = {}});
  ASSERT_TRUE(run.ready()) << run.errors();
  moves_and_resizes(run);
}

TEST(WindowControls, HeaderMovesMainAndEdgesResizeItWithoutAWindowManager) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err");
  ASSERT_TRUE(run.ready()) << run.errors();
  moves_and_resizes(run);
}

constexpr const char* kInvoke = "window.__ORVANTELIX__.invoke";

std::string call(const std::string& key) { return std::string(kInvoke) + "(\"" + key + "\")"; }

TEST(WindowControls, DoubleClickAndTheWindowButtonsMaximizeRestoreMinimizeAndClose) {
  TempDir dir;
  UserFolders folders(dir.path());
  Harness run(folders, dir.path() / "err", {.window_manager = true, .arguments = {}});
  ASSERT_TRUE(run.ready()) << run.errors();
  Child& harness = run.child();
  const Frame start = open_main(run);
  auto maximized = [&] { return run.probe("main", call("plugin:window|is_maximized")); };
  EXPECT_EQ(maximized(), false);

  // A double click on the header toggles the maximized state.
  run.xdotool({"mousemove", n(start.x + 400), n(start.y + 26), "sleep", "0.2", "click", "--repeat", "2", "--delay",
               "120", "1"});
  ASSERT_TRUE(eventually([&] { return maximized() == true; }, 10s));
  EXPECT_TRUE(eventually([&] {
    auto f = run.frame("main");
    return f && f->width == 1280 && f->height == 1024;
  }));
  run.xdotool({"mousemove", "640", "26", "sleep", "0.2", "click", "--repeat", "2", "--delay", "120", "1"});
  ASSERT_TRUE(eventually([&] { return maximized() == false; }, 10s));
  EXPECT_TRUE(eventually([&] {
    auto f = run.frame("main");
    return f && f->width == 800 && f->height == 600;
  }));

  // The window buttons: the state asked right after a toggle is the new one.
  const std::string toggle_then_ask =
      call("plugin:window|toggle_maximize") + ".then(() => " + call("plugin:window|is_maximized") + ")";
  EXPECT_EQ(run.probe("main", toggle_then_ask), true);
  EXPECT_EQ(run.probe("main", toggle_then_ask), false);
  EXPECT_EQ(
      run.probe("main", call("plugin:window|maximize") + ".then(() => " + call("plugin:window|is_maximized") + ")"),
      true);
  EXPECT_EQ(run.probe("main", toggle_then_ask), false);

  const std::string id = run.frame("main")->native_id;
  auto viewable = [&] {
    return capture({"xwininfo", "-id", id}, {{"DISPLAY", run.display()}}).find("IsViewable") != std::string::npos;
  };
  EXPECT_TRUE(viewable());
  EXPECT_EQ(run.probe("main", call("plugin:window|minimize")), nullptr);
  EXPECT_TRUE(eventually([&] { return !viewable(); }, 10s));
  harness.send("show main");
  ASSERT_TRUE(harness.wait_for("ok show"));
  EXPECT_TRUE(eventually([&] { return viewable(); }, 10s));

  // Close: main closes and the application ends.
  harness.send("eval main " + call("plugin:window|close"));
  EXPECT_TRUE(harness.wait_for("close-requested main"));
  EXPECT_EQ(harness.wait(), 0);
}

}  // namespace
}  // namespace orv::test
