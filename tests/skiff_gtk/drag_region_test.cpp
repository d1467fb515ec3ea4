// Dragging the window by a drag region of the local page: a real press and
// move of the mouse (xdotool) under Xvfb moves the window by the same amount.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gtk_app_harness.h"
#include "skiff/window_builder.h"

namespace skiff_gtk_test {
namespace {

TEST(DragRegionTest, PressAndMoveOnTheRegionMovesTheWindow) {
  ASSERT_FALSE(use_private_home().empty());
  auto loads = std::make_shared<EventLog>();
  auto events = std::make_shared<EventLog>();
  int xdotool_status = -1;
  auto run = run_gtk_app(
      {.plugins = {std::make_shared<WindowEventRecorder>(events)},
       .setup = [&](const skiff::AppHandle& app) -> skiff::Result<void> {
         auto window = skiff::WebviewWindowBuilder(app, "main", *base::Url::parse("skiff://localhost/"))
                           .inner_size(800, 600)
                           .center()
                           .on_page_load([loads](const skiff::WebviewWindow&, const skiff::PageLoadPayload& payload) {
                             if (payload.event == skiff::PageLoadEvent::Finished) loads->push("finished");
                           })
                           .build();
         if (!window) return std::unexpected(window.error());
         return {};
       },
       .driver = [&](const skiff::AppHandle& app) {
         ASSERT_TRUE(loads->wait_for("finished"));
         ASSERT_TRUE(events->wait_for("main moved 240,212"));
         auto window = app.get_webview_window("main");
         ASSERT_TRUE(window.has_value());
         // A strip along the top of the page, as the page script makes them.
         ASSERT_TRUE(window
                         ->eval("var d=document.createElement('div');d.setAttribute('data-skiff-drag-region','');"
                                "d.style.cssText='position:fixed;top:0;left:0;right:0;height:40px;';"
                                "document.documentElement.appendChild(d);")
                         .has_value());
         // The window's top-left corner is at (240, 212): press inside the strip,
         // hold while the press reaches the shell, then move by (100, 50).
         xdotool_status = std::system(
             "xdotool mousemove 300 230 sleep 0.3 mousedown 1 sleep 0.8 mousemove 350 255 sleep 0.2 "
             "mousemove 400 280 sleep 0.3 mouseup 1");
         ASSERT_TRUE(events->wait_for("main moved 340,262")) << ::testing::PrintToString(events->lines());
       }});
  ASSERT_EQ(run.build_error, "");
  EXPECT_EQ(xdotool_status, 0);
}

}  // namespace
}  // namespace skiff_gtk_test
