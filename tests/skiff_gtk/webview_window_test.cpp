// Webview windows on the GTK runtime under Xvfb, against pages served on
// loopback: user agent, document-start scripts, hooks, evaluation from
// another thread, sizes and the end of the loop with the last window.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gtk_app_harness.h"
#include "loopback_server.h"
#include "skiff/runtime.h"
#include "skiff/window_builder.h"

namespace skiff_gtk_test {
namespace {

using namespace std::chrono_literals;

// A loopback port that was free a moment ago and has no listener now.
int closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

class WebviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = use_private_home();
    ASSERT_FALSE(home_.empty());
    site_ = std::filesystem::path(home_) / "site";
    std::filesystem::create_directories(site_);
    server_ = std::make_unique<LoopbackServer>(site_);
    ASSERT_TRUE(server_->ok()) << "the test web server did not start";
  }

  void write_page(const std::string& name, const std::string& html) {
    std::ofstream(site_ / name) << html;
  }

  base::Url page_url(const std::string& path) const { return *base::Url::parse(server_->origin() + path); }

  // A page whose script reports, through a request, what the page saw when it ran.
  static std::string reporting_page(const std::string& report_path, const std::string& extra_script = "") {
    return "<!doctype html><html><head><script>"
           "fetch('" + report_path + "?probe=' + encodeURIComponent(String(window.__skiffTestProbe)));" +
           extra_script + "</script></head><body>page</body></html>";
  }

  std::string home_;
  std::filesystem::path site_;
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(WebviewWindowTest, ServerSeesTheWindowsUserAgent) {
  write_page("index.html", "<!doctype html><p>hello</p>");
  const std::string agent = "Mozilla/5.0 (X11) SkiffTest/9.9 DodovUzov/0.2.2";
  auto run = run_gtk_app({.setup = [&](const skiff::AppHandle& app) -> skiff::Result<void> {
                            auto window = skiff::WebviewWindowBuilder(app, "main", page_url("/index.html"))
                                              .user_agent(agent)
                                              .build();
                            if (!window) return std::unexpected(window.error());
                            return {};
                          },
                          .driver = [&](const skiff::AppHandle&) { server_->wait_for("/index.html"); }});
  ASSERT_EQ(run.build_error, "");
  auto request = server_->wait_for("/index.html", 0ms);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->user_agent, agent);
}

TEST_F(WebviewWindowTest, DocumentStartScriptsRunBeforePageScriptsOnEveryDocument) {
  write_page("first.html", reporting_page("/report/first", "setTimeout(function(){location.href='/second.html';},50);"));
  write_page("second.html", reporting_page("/report/second"));
  auto run = run_gtk_app({.setup = [&](const skiff::AppHandle& app) -> skiff::Result<void> {
                            auto window = skiff::WebviewWindowBuilder(app, "main", page_url("/first.html"))
                                              .initialization_script_for_main_only("window.__skiffTestProbe='a';")
                                              .initialization_script_for_main_only("window.__skiffTestProbe+='b';")
                                              .build();
                            if (!window) return std::unexpected(window.error());
                            return {};
                          },
                          .driver = [&](const skiff::AppHandle&) { server_->wait_for("/report/second"); }});
  ASSERT_EQ(run.build_error, "");
  auto first = server_->wait_for("/report/first", 0ms);
  auto second = server_->wait_for("/report/second", 0ms);
  ASSERT_TRUE(first && second);
  // Both scripts, in their order, before the page's own script; again after the navigation.
  EXPECT_EQ(first->path, "/report/first?probe=ab");
  EXPECT_EQ(second->path, "/report/second?probe=ab");
}

// The hook sees the main frame's navigations to claimed addresses, redirects
// included, before their requests leave, and the page stays; a frame of
// another origin inside the page loads the same addresses untouched.
TEST_F(WebviewWindowTest, OnlyTheMainFramesClaimedNavigationsReachTheHook) {
  const std::filesystem::path other_site = std::filesystem::path(home_) / "other-site";
  std::filesystem::create_directories(other_site);
  LoopbackServer other(other_site);
  ASSERT_TRUE(other.ok());
  write_page("index.html", "<!doctype html><iframe src='" + other.origin() + "/frame.html'></iframe>");
  std::ofstream(other_site / "frame.html") << "<!doctype html><script>location.href='" + server_->origin() +
                                                  "/claimed.html?from=frame';</script>";
  // Loaded in the frame, the claimed page goes on to the other claimed address.
  write_page("claimed.html", "<!doctype html><script>if (window !== top) location.href='/any-port.html?from=frame';"
                             "</script>");
  write_page("any-port.html", "<!doctype html><p>frame</p>");
  std::filesystem::create_directories(site_ / "folder");
  write_page("folder/index.html", "<!doctype html><p>must not load</p>");

  const base::Url start = page_url("/index.html");
  const std::vector<skiff::NavigationClaim> claims = {
      {"http", start.host_serialized(), start.port(), false, "/claimed.html"},
      {"http", start.host_serialized(), "", true, "/any-port.html"},
      {"http", start.host_serialized(), start.port(), false, "/folder/"},
  };
  auto hooked = std::make_shared<EventLog>();
  auto run = run_gtk_app(
      {.setup = [&](const skiff::AppHandle& app) -> skiff::Result<void> {
         auto window = skiff::WebviewWindowBuilder(app, "main", start)
                           .on_navigation(claims,
                                          [hooked](const base::Url& target) {
                                            hooked->push(target.pathname() + "?" + target.query().value_or(""));
                                            return false;
                                          })
                           .build();
         if (!window) return std::unexpected(window.error());
         return {};
       },
       .driver = [&](const skiff::AppHandle& app) {
         ASSERT_TRUE(server_->wait_for("/any-port.html?from=frame").has_value());
         auto window = app.get_webview_window("main");
         ASSERT_TRUE(window.has_value());
         // Claimed on the page's own port, on any port, and reached by the server's redirect.
         ASSERT_TRUE(window->eval("location.href='/claimed.html?from=main'").has_value());
         ASSERT_TRUE(hooked->wait_for("/claimed.html?from=main"));
         ASSERT_TRUE(window->eval("location.href='/any-port.html?from=main'").has_value());
         ASSERT_TRUE(hooked->wait_for("/any-port.html?from=main"));
         ASSERT_TRUE(window->eval("location.href='/folder'").has_value());
         ASSERT_TRUE(hooked->wait_for("/folder/?"));
         ASSERT_TRUE(window->eval("fetch('/report/still-here?' + encodeURIComponent(location.pathname))").has_value());
         ASSERT_TRUE(server_->wait_for("/report/still-here").has_value());
         // Near misses are no claims: they load.
         ASSERT_TRUE(window->eval("location.href='/claimed.htmlx'").has_value());
         ASSERT_TRUE(server_->wait_for("/claimed.htmlx").has_value());
         ASSERT_TRUE(window->eval("location.href='/Claimed.html'").has_value());
         ASSERT_TRUE(server_->wait_for("/Claimed.html").has_value());
       }});
  ASSERT_EQ(run.build_error, "");
  auto report = server_->wait_for("/report/still-here", 0ms);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->path, "/report/still-here?%2Findex.html");
  EXPECT_EQ(hooked->lines(),
            (std::vector<std::string>{"/claimed.html?from=main", "/any-port.html?from=main", "/folder/?"}));
  EXPECT_TRUE(server_->saw("/claimed.html?from=frame"));
  EXPECT_FALSE(server_->saw("/claimed.html?from=main"));
  EXPECT_FALSE(server_->saw("/any-port.html?from=main"));
  EXPECT_TRUE(server_->saw("/folder"));
  EXPECT_FALSE(server_->saw("/folder/"));
}

TEST_F(WebviewWindowTest, RefusedNewWindowsOpenNothing) {
  write_page("index.html",
             "<!doctype html><body><a id='link' href='/from-link.html' target='_blank'>x</a><script>"
             "var opened = window.open('/from-open.html');"
             "document.getElementById('link').click();"
             "setTimeout(function(){fetch('/report/opened?' + (opened === null));},500);"
             "</script></body>");
  write_page("from-open.html", "<!doctype html><p>popup</p>");
  write_page("from-link.html", "<!doctype html><p>popup</p>");
  auto requests = std::make_shared<EventLog>();
  auto run = run_gtk_app({.setup = [&](const skiff::AppHandle& app) -> skiff::Result<void> {
                            auto window = skiff::WebviewWindowBuilder(app, "main", page_url("/index.html"))
                                              .on_new_window([requests](const base::Url& url, skiff::NewWindowFeatures) {
                                                requests->push(url.pathname());
                                                return skiff::NewWindowResponse::Deny;
                                              })
                                              .build();
                            if (!window) return std::unexpected(window.error());
                            return {};
                          },
                          .driver = [&](const skiff::AppHandle&) { server_->wait_for("/report/opened"); }});
  ASSERT_EQ(run.build_error, "");
  auto report = server_->wait_for("/report/opened", 0ms);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->path, "/report/opened?true");
  EXPECT_FALSE(server_->saw("/from-open.html"));
  EXPECT_FALSE(server_->saw("/from-link.html"));
  // Each request asked the hook exactly once.
  EXPECT_EQ(requests->lines(), (std::vector<std::string>{"/from-open.html", "/from-link.html"}));
}

TEST_F(WebviewWindowTest, PageLoadsReportStartedAndFinishedOnceEach) {
  write_page("index.html", "<!doctype html><p>one</p>");
  auto loads = std::make_shared<EventLog>();
  // A port nobody listens on: the load fails and still finishes, once.
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/unreachable";
  auto run = run_gtk_app(
      {.setup = [&](const skiff::AppHandle& app) -> skiff::Result<void> {
         auto window = skiff::WebviewWindowBuilder(app, "main", page_url("/index.html"))
                           .on_page_load([loads](const skiff::WebviewWindow&, const skiff::PageLoadPayload& payload) {
                             loads->push(std::string(payload.event == skiff::PageLoadEvent::Started ? "started " : "finished ") +
                                         payload.url);
                           })
                           .build();
         if (!window) return std::unexpected(window.error());
         return {};
       },
       .driver = [&](const skiff::AppHandle& app) {
         ASSERT_TRUE(loads->wait_for("finished " + page_url("/index.html").href()));
         auto window = app.get_webview_window("main");
         ASSERT_TRUE(window.has_value());
         ASSERT_TRUE(window->navigate(*base::Url::parse(refused)).has_value());
         ASSERT_TRUE(loads->wait_for("finished " + refused));
         std::this_thread::sleep_for(300ms);  // a second report would come right behind the first
       }});
  ASSERT_EQ(run.build_error, "");
  const std::string first = page_url("/index.html").href();
  EXPECT_EQ(loads->lines(), (std::vector<std::string>{"started " + first, "finished " + first, "started " + refused,
                                                      "finished " + refused}));
}

TEST_F(WebviewWindowTest, ScriptEvaluatedFromAnotherThreadRunsInThePage) {
  write_page("index.html", "<!doctype html><p>one</p>");
  auto loads = std::make_shared<EventLog>();
  std::atomic<bool> eval_ok{false};
  auto run = run_gtk_app(
      {.setup = [&](const skiff::AppHandle& app) -> skiff::Result<void> {
         auto window = skiff::WebviewWindowBuilder(app, "main", page_url("/index.html"))
                           .on_page_load([loads](const skiff::WebviewWindow&, const skiff::PageLoadPayload& payload) {
                             if (payload.event == skiff::PageLoadEvent::Finished) loads->push("finished");
                           })
                           .build();
         if (!window) return std::unexpected(window.error());
         return {};
       },
       .driver = [&](const skiff::AppHandle& app) {
         ASSERT_TRUE(loads->wait_for("finished"));
         auto window = app.get_webview_window("main");
         ASSERT_TRUE(window.has_value());
         ASSERT_FALSE(app.is_main_thread());
         eval_ok = window->eval("fetch('/report/evaluated?' + document.querySelector('p').textContent);").has_value();
         server_->wait_for("/report/evaluated");
       }});
  ASSERT_EQ(run.build_error, "");
  EXPECT_TRUE(eval_ok);
  auto report = server_->wait_for("/report/evaluated", 0ms);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->path, "/report/evaluated?one");
}

TEST_F(WebviewWindowTest, SizesPositionAndMonitorsInPhysicalPixels) {
  write_page("index.html", "<!doctype html><p>one</p>");
  auto events = std::make_shared<EventLog>();
  auto run = run_gtk_app(
      {.plugins = {std::make_shared<WindowEventRecorder>(events)},
       .setup = [&](const skiff::AppHandle& app) -> skiff::Result<void> {
         auto window = skiff::WebviewWindowBuilder(app, "main", page_url("/index.html"))
                           .inner_size(800, 600)
                           .min_inner_size(640, 480)
                           .center()
                           .build();
         if (!window) return std::unexpected(window.error());
         return {};
       },
       .driver = [&](const skiff::AppHandle& app) {
         auto window = app.get_webview_window("main");
         ASSERT_TRUE(window.has_value());
         ASSERT_TRUE(events->wait_for("main resized 800x600"));
         EXPECT_EQ(window->inner_size(), skiff::Result<skiff::PhysicalSize>(skiff::PhysicalSize{800, 600}));
         EXPECT_EQ(window->scale_factor(), skiff::Result<double>(1.0));
         // Centred on the 1280x1024 screen (no panels, so the work area is the screen).
         EXPECT_EQ(window->outer_position(), skiff::Result<std::optional<skiff::PhysicalPosition>>(skiff::PhysicalPosition{240, 212}));

         auto primary = window->primary_monitor();
         ASSERT_TRUE(primary && primary->has_value());
         EXPECT_EQ((*primary)->x, 0);
         EXPECT_EQ((*primary)->y, 0);
         EXPECT_EQ((*primary)->width, 1280u);
         EXPECT_EQ((*primary)->height, 1024u);
         EXPECT_EQ((*primary)->scale, 1.0);
         auto all = window->available_monitors();
         ASSERT_TRUE(all.has_value());
         EXPECT_EQ(all->size(), 1u);
         auto current = window->current_monitor();
         ASSERT_TRUE(current && current->has_value());
         EXPECT_EQ((*current)->width, 1280u);

         // Below the minimum the window stops at the minimum.
         ASSERT_TRUE(window->set_inner_size({300, 200}).has_value());
         ASSERT_TRUE(events->wait_for("main resized 640x480"));
         EXPECT_EQ(window->inner_size(), skiff::Result<skiff::PhysicalSize>(skiff::PhysicalSize{640, 480}));
         ASSERT_TRUE(window->set_inner_size({1000, 700}).has_value());
         ASSERT_TRUE(events->wait_for("main resized 1000x700"));
         ASSERT_TRUE(window->set_outer_position({10, 20}).has_value());
         ASSERT_TRUE(events->wait_for("main moved 10,20"));
         EXPECT_EQ(window->outer_position(), skiff::Result<std::optional<skiff::PhysicalPosition>>(skiff::PhysicalPosition{10, 20}));
       }});
  ASSERT_EQ(run.build_error, "");
}

TEST_F(WebviewWindowTest, HiddenWindowShowsAndHidesOnCommand) {
  write_page("index.html", "<!doctype html><p>one</p>");
  auto run = run_gtk_app({.setup = [&](const skiff::AppHandle& app) -> skiff::Result<void> {
                            auto window = skiff::WebviewWindowBuilder(app, "main", page_url("/index.html"))
                                              .visible(false)
                                              .build();
                            if (!window) return std::unexpected(window.error());
                            return {};
                          },
                          .driver = [&](const skiff::AppHandle& app) {
                            auto window = app.get_webview_window("main");
                            ASSERT_TRUE(window.has_value());
                            EXPECT_EQ(window->is_visible(), skiff::Result<bool>(false));
                            ASSERT_TRUE(window->show().has_value());
                            ASSERT_TRUE(window->set_focus().has_value());
                            EXPECT_EQ(window->is_visible(), skiff::Result<bool>(true));
                            EXPECT_EQ(window->is_minimized(), skiff::Result<bool>(false));
                            ASSERT_TRUE(window->hide().has_value());
                            EXPECT_EQ(window->is_visible(), skiff::Result<bool>(false));
                          }});
  ASSERT_EQ(run.build_error, "");
}

TEST_F(WebviewWindowTest, ClosingTheLastWindowEndsTheLoopWithZero) {
  write_page("index.html", "<!doctype html><p>one</p>");
  auto events = std::make_shared<EventLog>();
  auto loads = std::make_shared<EventLog>();
  auto run = run_gtk_app(
      {.plugins = {std::make_shared<WindowEventRecorder>(events)},
       .setup = [&](const skiff::AppHandle& app) -> skiff::Result<void> {
         auto window = skiff::WebviewWindowBuilder(app, "main", page_url("/index.html"))
                           .on_page_load([loads](const skiff::WebviewWindow&, const skiff::PageLoadPayload& payload) {
                             if (payload.event == skiff::PageLoadEvent::Finished) loads->push("finished");
                           })
                           .build();
         if (!window) return std::unexpected(window.error());
         return {};
       },
       .driver = [&](const skiff::AppHandle& app) {
         ASSERT_TRUE(loads->wait_for("finished"));
         auto window = app.get_webview_window("main");
         ASSERT_TRUE(window.has_value());
         ASSERT_TRUE(window->native() != nullptr);
         app.run_on_main_thread([native = window->native()] { (void)native->close(); });
         ASSERT_TRUE(events->wait_for("main destroyed"));
       }});
  ASSERT_EQ(run.build_error, "");
  EXPECT_EQ(run.exit_code, 0);
  const auto lines = events->lines();
  const auto requested = std::find(lines.begin(), lines.end(), "main close-requested");
  const auto destroyed = std::find(lines.begin(), lines.end(), "main destroyed");
  EXPECT_TRUE(requested != lines.end() && destroyed != lines.end() && requested < destroyed);
  // The loop ended by itself: no exit request came before the exit event.
  ASSERT_FALSE(run.run_events.empty());
  EXPECT_EQ(run.run_events.back(), "exit 0");
  EXPECT_EQ(std::count(run.run_events.begin(), run.run_events.end(), "exit-requested 0"), 0);
}

}  // namespace
}  // namespace skiff_gtk_test
