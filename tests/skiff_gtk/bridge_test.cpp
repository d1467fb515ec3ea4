// The page bridge and the local content scheme on the GTK runtime: a
// command from the local page is answered, the same command from a loopback
// page is refused with the access policy's text, and the local origin serves
// its placeholder page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gtk_app_harness.h"
#include "loopback_server.h"
#include "skiff/app_core.h"
#include "skiff/window_builder.h"

namespace skiff_gtk_test {
namespace {

using namespace std::chrono_literals;

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = use_private_home();
    ASSERT_FALSE(home_.empty());
    site_ = std::filesystem::path(home_) / "site";
    std::filesystem::create_directories(site_);
    server_ = std::make_unique<LoopbackServer>(site_);
    ASSERT_TRUE(server_->ok()) << "the test web server did not start";
  }

  // Opens "main" on `url`, evaluates the script `script_for` makes after the
  // first finished load, and waits for a request to `wait_path`.
  GtkRun run_page(const std::string& url, std::function<std::string(const skiff::AppHandle&)> script_for,
                  const std::string& wait_path) {
    auto loads = std::make_shared<EventLog>();
    return run_gtk_app(
        {.setup = [=](const skiff::AppHandle& app) -> skiff::Result<void> {
           auto window = skiff::WebviewWindowBuilder(app, "main", *base::Url::parse(url))
                             .on_page_load(log_finished_loads(loads))
                             .build();
           if (!window) return std::unexpected(window.error());
           return {};
         },
         .driver = [=, this](const skiff::AppHandle& app) {
           ASSERT_TRUE(loads->wait_for("finished"));
           auto window = app.get_webview_window("main");
           ASSERT_TRUE(window.has_value());
           ASSERT_TRUE(window->eval(script_for(app)).has_value());
           server_->wait_for(wait_path);
         }});
  }
  GtkRun run_page(const std::string& url, const std::string& script, const std::string& wait_path) {
    return run_page(url, [script](const skiff::AppHandle&) { return script; }, wait_path);
  }

  // Reports a value to the loopback server from any origin.
  std::string report(const std::string& path, const std::string& value_expression) const {
    return "fetch('" + server_->origin() + path + "?' + encodeURIComponent(" + value_expression +
           "), {mode: 'no-cors'})";
  }

  // Calls the app-version command (with `args`, a script value, when given)
  // and reports `on_answer` (of the answer v) or `on_refusal` (of the error e).
  std::string invoke_version(const std::string& path, const std::string& on_answer, const std::string& on_refusal,
                             const std::string& args = "") const {
    return "window.__SKIFF_INTERNALS__.invoke('plugin:app|version'" + (args.empty() ? "" : ", " + args) + ").then("
           "function(v){" + report(path, on_answer) + ";},"
           "function(e){" + report(path, on_refusal) + ";});";
  }

  std::string reported(const std::string& path) {
    auto request = server_->wait_for(path, 0ms);
    if (!request) return "<nothing reported>";
    const auto query = request->path.find('?');
    return percent_decode(query == std::string::npos ? "" : request->path.substr(query + 1));
  }

  std::string home_;
  std::filesystem::path site_;
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(BridgeTest, LocalPageGetsTheAppVersion) {
  const std::string script = invoke_version("/report/version", "v", "'refused: ' + e");
  auto run = run_page("skiff://localhost/", script, "/report/version");
  ASSERT_EQ(run.build_error, "");
  EXPECT_EQ(reported("/report/version"), "0.2.2");
}

TEST_F(BridgeTest, LoopbackPageIsRefusedWithThePolicysTextAndToldThePattern) {
  std::ofstream(site_ / "index.html") << "<!doctype html><p>remote</p>";
  const std::string script =
      "window.__SKIFF_PATTERN__ = {pattern: 'changed'};" +
      invoke_version("/report/answer", "'answered: ' + v", "String(e) + '|' + JSON.stringify(window.__SKIFF_PATTERN__)");
  auto run = run_page(server_->origin() + "/index.html", script, "/report/answer");
  ASSERT_EQ(run.build_error, "");
  EXPECT_EQ(reported("/report/answer"), R"(Command plugin:app|version not allowed by ACL|{"pattern":"brownfield"})");
}

TEST_F(BridgeTest, ArgumentsNestedAMillionDeepOrCutInsideAPairAreAnswered) {
  // Values the page's JSON cannot carry are refused in the page; a string cut
  // inside a surrogate pair reaches the command with U+FFFD in its place.
  const std::string script =
      "var invoke = window.__SKIFF_INTERNALS__.invoke;"
      "var deep = 1; for (var i = 0; i < 1000000; i++) deep = {a: deep};"
      "var cyclic = {}; cyclic.self = cyclic;"
      "Promise.allSettled([invoke('plugin:app|version', deep), invoke('plugin:app|version', cyclic),"
      "                    invoke('plugin:app|version', {t: 'cut \\ud83d'}), invoke('plugin:app|version', {t: '\\ude00'})])"
      ".then(function(r){" +
      report("/report/after", "r.map(function(x){return x.status + ':' + (x.value || typeof x.reason);}).join(',')") +
      ";});";
  auto run = run_page("skiff://localhost/", script, "/report/after");
  ASSERT_EQ(run.build_error, "");
  EXPECT_EQ(reported("/report/after"), "rejected:string,rejected:string,fulfilled:0.2.2,fulfilled:0.2.2");
}

TEST_F(BridgeTest, APageOnTheProtocolsLoopbackHostIsNotLocal) {
  // Nothing of the program's answers at http://skiff.localhost:PORT/: it is
  // whatever server listens on that loopback port.
  std::ofstream(site_ / "index.html") << "<!doctype html><p>a loopback server</p>";
  const std::string origin = server_->origin();
  const std::string page = "http://skiff.localhost" + origin.substr(origin.rfind(':')) + "/index.html";
  const std::string script = invoke_version("/report/answer", "'answered: ' + v", "String(e) + '|' + location.host");
  auto run = run_page(page, script, "/report/answer");
  ASSERT_EQ(run.build_error, "");
  EXPECT_EQ(reported("/report/answer"),
            "Command plugin:app|version not allowed by ACL|skiff.localhost" + origin.substr(origin.rfind(':')));
}

TEST_F(BridgeTest, AFrameSpeaksForItselfAndAStolenKeyIsWorthNothing) {
  // The local page takes over every built-in the old bridge used and calls a
  // command: the key must pass through none of them. A frame of another
  // origin inside it, given the run's key, tries every road it has.
  std::ofstream(site_ / "frame.html")
      << "<!doctype html><script>"
         "var key = decodeURIComponent(location.hash.slice(1));"
         "var posted = 'no handler';"
         "try { window.webkit.messageHandlers.skiff.postMessage(JSON.stringify("
         "  {cmd: 'plugin:app|version', key: key, id: 1, args: {}})); posted = 'posted'; } catch (e) {}"
         "try { window.top.__SKIFF_INTERNALS__.invoke('plugin:app|version'); posted += ', top reached'; } catch (e) {}"
         "window.__SKIFF_INTERNALS__.invoke('plugin:app|version').then("
         "  function(v){ fetch('/report/frame?' + encodeURIComponent('answered ' + v + ', ' + posted)); },"
         "  function(e){ fetch('/report/frame?' + encodeURIComponent(e + ', ' + posted)); });"
         "</script>";
  auto script_for = [this](const skiff::AppHandle& app) {
    const std::string& key = app.core()->invoke_key;
    return "var seen = [], S = String;"
           "var keep = function(f){ return function(){"
           "  for (var i = 0; i < arguments.length; i++) seen.push(S(arguments[i]));"
           "  var r = f.apply(this, arguments); seen.push(S(r)); return r; }; };"
           "JSON.stringify = keep(JSON.stringify); JSON.parse = keep(JSON.parse);"
           "String = keep(String); Map.prototype.set = keep(Map.prototype.set);"
           "window.__SKIFF_INTERNALS__.invoke('plugin:app|version').then(function(v){"
           "  var found = seen.concat(Object.getOwnPropertyNames(window)).join('\\n').indexOf('" + key + "') >= 0;"
           "  " + report("/report/top", "v + ', key seen: ' + found") + ";"
           "  var frame = document.createElement('iframe');"
           "  frame.src = '" + server_->origin() + "/frame.html#" + key + "';"
           "  document.body.appendChild(frame);"
           "});";
  };
  auto run = run_page("skiff://localhost/", script_for, "/report/frame");
  ASSERT_EQ(run.build_error, "");
  EXPECT_EQ(reported("/report/top"), "0.2.2, key seen: false");
  EXPECT_EQ(reported("/report/frame"), "Command plugin:app|version not allowed by ACL, no handler");
}

TEST_F(BridgeTest, AnOldDocumentsBridgeDoesNotSpeakForTheFramesNextDocument) {
  // A loopback page keeps the bridge of its own frame's document, sends the
  // frame to the local page, and calls through what it kept.
  std::ofstream(site_ / "index.html") << "<!doctype html><iframe src='/frame.html'></iframe>";
  std::ofstream(site_ / "frame.html") << "<!doctype html><p>frame</p>";
  const std::string script =
      "var frame = document.querySelector('iframe');"
      "var kept = frame.contentWindow.__SKIFF_INTERNALS__.invoke;"
      "frame.onload = function() {"
      "  var answer = 'no answer';"
      "  try { kept('plugin:app|version').then(function(v){ answer = 'answered ' + v; },"
      "                                       function(e){ answer = 'refused ' + e; }); }"
      "  catch (e) { answer = 'threw'; }"
      "  setTimeout(function(){ " + report("/report/kept", "answer + ' in ' + frame.src") + "; }, 1500);"
      "};"
      "frame.src = 'skiff://localhost/';";
  auto run = run_page(server_->origin() + "/index.html", script, "/report/kept");
  ASSERT_EQ(run.build_error, "");
  const std::string kept = reported("/report/kept");
  EXPECT_TRUE(kept.starts_with("no answer in ") || kept.starts_with("threw in ")) << kept;
}

TEST_F(BridgeTest, LocalOriginServesThePlaceholderPage) {
  // The document itself, and the same resource fetched again with its headers.
  const std::string script =
      "fetch('skiff://localhost/index.html').then(function(r){return r.text().then(function(t){" +
      report("/report/page",
             "[document.title, document.documentElement.lang, document.contentType, r.status, "
             "r.headers.get('Content-Type'), t.length, t.endsWith('\\r\\n')].join('|')") +
      ";});}).catch(function(e){" + report("/report/page", "'failed: ' + e") + ";});";
  auto run = run_page("skiff://localhost/", script, "/report/page");
  ASSERT_EQ(run.build_error, "");
  EXPECT_EQ(reported("/report/page"), "Mirva Rizi|ko|text/html|200|text/html|113|true");
}

}  // namespace
}  // namespace skiff_gtk_test
