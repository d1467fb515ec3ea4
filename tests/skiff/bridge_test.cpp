// The page-command bridge: decisions and answers on the core side, and the
// bridge script's own behaviour run in Node with a stand-in page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "mirva/deployment.h"
#include "recording_plugin.h"
#include "skiff/app_core.h"
#include "skiff/json_surrogates.h"
#include "skiff/testing/test_app.h"
#include "skiff/window_builder.h"

namespace skiff {
namespace {

using skiff::test::Journal;
using skiff::test::RecordingPlugin;
using skiff::testing::make_test_app;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kLocal = "skiff://localhost/";
constexpr const char* kRemote = "https://evil.example/login";

class BridgeTest : public ::testing::Test {
 protected:
  void build(std::vector<std::shared_ptr<Plugin>> plugins = {}) {
    auto built = make_test_app({.plugins = std::move(plugins)});
    ASSERT_TRUE(built) << built.error();
    app.emplace(std::move(*built));
    auto window = WebviewWindowBuilder(app->handle(), "main", *base::Url::parse("https://console.example/")).build();
    ASSERT_TRUE(window) << window.error();
  }
  const std::string& key() { return app->handle().core()->invoke_key; }
  // Sends one call as the web process extension does and returns the answers it caused.
  std::vector<std::string> call(const std::string& cmd, nlohmann::json args, const std::string& page_url,
                                std::optional<std::string> with_key = std::nullopt, std::string_view label = "main") {
    const auto before = app->runtime->window(label)->answers().size();
    nlohmann::json body{{"cmd", cmd}, {"args", std::move(args)}, {"key", with_key.value_or(key())}, {"id", 7}};
    app->runtime->fire_bridge_message(label, body.dump(), page_url);
    auto settles = app->runtime->window(label)->answers();
    return std::vector(settles.begin() + static_cast<std::ptrdiff_t>(before), settles.end());
  }
  static std::string resolved(const std::string& json) { return "resolved " + json; }
  static std::string rejected(const std::string& text) { return "rejected " + nlohmann::json(text).dump(); }

  std::optional<skiff::testing::TestApp> app;
};

TEST_F(BridgeTest, DecidesAndAnswersEachCall) {
  auto journal = std::make_shared<Journal>();
  build({std::make_shared<RecordingPlugin>("notification", journal)});
  struct Case {
    std::string cmd;
    nlohmann::json args;
    const char* page;
    std::vector<std::string> answer;
  };
  const std::string console = std::string("https://") + mirva::deployment::kConsoleHost + "/settings?tab=1#top";
  const std::string dev_console = std::string("https://") + mirva::deployment::kDevConsoleHost + ":443/";
  const std::string plain_console = std::string("http://") + mirva::deployment::kConsoleHost + "/";
  const Case cases[] = {
      {"plugin:app|version", {}, kLocal, {resolved("\"0.2.2\"")}},
      {"plugin:app|version", {}, console.c_str(), {resolved("\"0.2.2\"")}},
      {"plugin:app|version", {}, dev_console.c_str(), {resolved("\"0.2.2\"")}},
      {"plugin:app|version", {}, plain_console.c_str(), {rejected("Command plugin:app|version not allowed by ACL")}},
      {"plugin:app|version", {}, kRemote, {rejected("Command plugin:app|version not allowed by ACL")}},
      {"plugin:window|start_dragging", {}, kRemote, {rejected("Command plugin:window|start_dragging not allowed by ACL")}},
      {"plugin:opener|open_url", {{"url", "https://x.example/"}}, kLocal, {rejected("plugin opener not found")}},
      {"plugin:notification|batch", {}, kLocal, {rejected("Command batch not found")}},
      {"plugin:notification|notify", {{"title", "t"}}, kLocal, {resolved(R"({"shown":true})")}},
      {"plugin:notification|is_permission_granted", {}, kLocal, {rejected("no bus")}},
      {"version", {}, kLocal, {rejected("Command version not found")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.cmd, c.args, c.page), c.answer) << c.cmd << " from " << c.page;
  }
  EXPECT_THAT(journal->lines(),
              ::testing::IsSupersetOf({std::string(R"(notification invoke notify {"title":"t"} from skiff://localhost/)")}));
}

TEST_F(BridgeTest, WindowCommandsActOnTheCallingWindow) {
  build();
  EXPECT_THAT(call("plugin:window|start_dragging", {}, kLocal), ElementsAre(resolved("null")));
  EXPECT_THAT(call("plugin:window|internal_toggle_maximize", {}, kLocal), ElementsAre(resolved("null")));
  EXPECT_THAT(call("plugin:window|toggle_maximize", {}, kLocal), ElementsAre(resolved("null")));
  EXPECT_THAT(app->runtime->window("main")->commands(),
              ElementsAre("start_dragging", "toggle_maximize", "toggle_maximize"));

  EXPECT_THAT(call("plugin:window|set_badge_count", {{"count", 3}}, kLocal), ElementsAre(resolved("null")));
  EXPECT_THAT(call("plugin:window|set_badge_count", {}, kLocal), ElementsAre(resolved("null")));
  EXPECT_THAT(call("plugin:window|set_badge_count", {{"count", "three"}}, kLocal),
              ElementsAre(rejected("invalid args `count` for command `set_badge_count`: expected an integer")));
  EXPECT_THAT(app->runtime->badge_counts(), ElementsAre(std::optional<std::int64_t>(3), std::nullopt));
}

TEST_F(BridgeTest, CallsWithoutTheRunsKeyOrMalformedGetNoAnswer) {
  build();
  EXPECT_THAT(call("plugin:app|version", {}, kLocal, std::string(32, '0')), IsEmpty());
  EXPECT_THAT(call("plugin:app|version", {}, kLocal, std::string()), IsEmpty());
  for (const char* body : {"", "not json", "[]", R"({"cmd":"plugin:app|version"})",
                           R"({"cmd":1,"key":"k","id":1})"}) {
    app->runtime->fire_bridge_message("main", body, kLocal);
  }
  EXPECT_THAT(app->runtime->window("main")->answers(), IsEmpty());
}

TEST_F(BridgeTest, CallsWithUnpairedSurrogatesAreAnswered) {
  auto journal = std::make_shared<Journal>();
  build({std::make_shared<RecordingPlugin>("notification", journal)});
  // As JSON.stringify writes a string cut inside an emoji, and the lone halves.
  const auto post = [&](const std::string& args) {
    const auto before = app->runtime->window("main")->answers().size();
    app->runtime->fire_bridge_message(
        "main", R"({"cmd":"plugin:notification|notify","key":")" + key() + R"(","args":)" + args + "}", kLocal);
    auto answers = app->runtime->window("main")->answers();
    return std::vector(answers.begin() + static_cast<std::ptrdiff_t>(before), answers.end());
  };
  EXPECT_THAT(post(R"({"title":"new \ud83d"})"), ElementsAre(resolved(R"({"shown":true})")));
  EXPECT_THAT(journal->lines().back(), ::testing::HasSubstr("new \xEF\xBF\xBD"));
  EXPECT_THAT(post(R"({"title":"\udc00 and \ud83d\ude00"})"), ElementsAre(resolved(R"({"shown":true})")));
  EXPECT_THAT(journal->lines().back(), ::testing::HasSubstr("\xEF\xBF\xBD and \xF0\x9F\x98\x80"));
  // Still judged as every call: another key gets no answer.
  app->runtime->fire_bridge_message(
      "main", R"({"cmd":"plugin:app|version","key":"other","args":{"t":"\ud800"}})", kLocal);
  EXPECT_THAT(post(R"({"title":"\ud800"})").size(), 1u);
}

TEST(ReplaceLoneSurrogateEscapes, ReplacesOnlyUnpairedHalves) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},        // a pair stays
      {R"("\uD83D\uDE00")", R"("\uD83D\uDE00")"},        // in capitals too
      {R"("a\ud83d")", R"("a\uFFFD")"},                  // a high half at the end
      {R"("\ude00x")", R"("\uFFFDx")"},                  // a low half alone
      {R"("\ude00\ud83d")", R"("\uFFFD\uFFFD")"},        // a pair the wrong way round
      {R"("\ud83d\ud83d\ude00")", R"("\uFFFD\ud83d\ude00")"},
      {R"("\ud83d\n")", R"("\uFFFD\n")"},
      {R"("\\ud800")", R"("\\ud800")"},                  // an escaped backslash, then text
      {R"("\u00e9\u0000")", R"("\u00e9\u0000")"},
      {R"("\ud8")", R"("\ud8")"},                        // cut: left for the reader to refuse
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(replace_lone_surrogate_escapes(in), out) << in;
}

// Arguments nested `depth` levels deep (the call's own object adds one).
std::string nested_args(std::size_t depth, char open, char close, const char* inner = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open == '{' ? "{\"a\":" : "[";
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST_F(BridgeTest, ArgumentsOfAnyShapeNeverEndTheProgram) {
  auto journal = std::make_shared<Journal>();
  build({std::make_shared<RecordingPlugin>("notification", journal)});
  const auto post = [&](const std::string& cmd, const std::string& args, const std::string& key) {
    const auto before = app->runtime->window("main")->answers().size();
    app->runtime->fire_bridge_message(
        "main", R"({"cmd":")" + cmd + R"(","args":)" + args + R"(,"key":")" + key + R"(","id":7})", kLocal);
    auto settles = app->runtime->window("main")->answers();
    return std::vector(settles.begin() + static_cast<std::ptrdiff_t>(before), settles.end());
  };
  const auto too_deep = [](const char* cmd) {
    return rejected(std::string("invalid args for command `") + cmd + "`: nested deeper than 127 levels");
  };
  // A million levels, as arrays and as objects, with and without the run's key.
  for (char open : {'[', '{'}) {
    const std::string deep = nested_args(1'000'000, open, open == '[' ? ']' : '}', open == '[' ? "" : "1");
    EXPECT_THAT(post("plugin:notification|notify", deep, key()), ElementsAre(too_deep("plugin:notification|notify")));
    EXPECT_THAT(post("plugin:notification|notify", deep, std::string(32, '0')), IsEmpty());
    EXPECT_THAT(post("plugin:app|version", deep, key()), ElementsAre(too_deep("plugin:app|version")));
  }
  // Deep elsewhere in the message counts too, and the access policy still speaks first.
  app->runtime->fire_bridge_message("main", R"({"cmd":"plugin:app|version","key":")" + key() +
                                                R"(","id":7,"x":)" + nested_args(200, '[', ']') + "}", kLocal);
  EXPECT_EQ(app->runtime->window("main")->answers().back(), too_deep("plugin:app|version"));
  EXPECT_THAT(call("plugin:app|version", {}, kRemote), ElementsAre(rejected("Command plugin:app|version not allowed by ACL")));

  // At the bound the call goes through to the plugin; one level more is refused.
  EXPECT_THAT(post("plugin:notification|notify", nested_args(127, '{', '}', R"("t")"), key()),
              ElementsAre(resolved(R"({"shown":true})")));
  EXPECT_THAT(journal->lines().back(), ::testing::HasSubstr(nested_args(127, '{', '}', R"("t")")));
  EXPECT_THAT(post("plugin:notification|notify", nested_args(128, '{', '}', R"("t")"), key()),
              ElementsAre(too_deep("plugin:notification|notify")));
  // Wide is fine: a million members reach the command.
  std::string wide = "[";
  for (int i = 0; i < 1'000'000; ++i) wide += i == 0 ? "1" : ",1";
  wide += "]";
  EXPECT_THAT(post("plugin:app|version", wide, key()), ElementsAre(resolved("\"0.2.2\"")));
}

// A plugin that answers "notify" later, as a D-Bus peer answers.
class AnswersLaterPlugin : public Plugin {
 public:
  std::string_view name() const override { return "notification"; }
  Result<void> initialize(const AppHandle&, const nlohmann::json&) override { return {}; }
  bool invoke_later(const AppHandle&, const InvokeRequest& request, InvokeResponder respond) override {
    if (request.command != "notify") return false;
    waiting.push_back(std::move(respond));
    return true;
  }
  std::optional<Result<nlohmann::json>> invoke(const AppHandle&, const InvokeRequest& request) override {
    if (request.command == "request_permission") return Result<nlohmann::json>("granted");
    return std::nullopt;
  }
  std::vector<InvokeResponder> waiting;
};

TEST_F(BridgeTest, ALaterAnswerSettlesTheCallWhenItComes) {
  auto plugin = std::make_shared<AnswersLaterPlugin>();
  build({plugin});
  EXPECT_THAT(call("plugin:notification|notify", {{"title", "t"}}, kLocal), IsEmpty());
  EXPECT_THAT(call("plugin:notification|notify", {{"title", "u"}}, kLocal), IsEmpty());
  // Other calls are answered at once meanwhile.
  EXPECT_THAT(call("plugin:app|version", {}, kLocal), ElementsAre(resolved("\"0.2.2\"")));
  EXPECT_THAT(call("plugin:notification|request_permission", {}, kLocal), ElementsAre(resolved("\"granted\"")));
  EXPECT_THAT(call("plugin:notification|batch", {}, kLocal), ElementsAre(rejected("Command batch not found")));
  ASSERT_EQ(plugin->waiting.size(), 2u);
  const auto before = app->runtime->window("main")->answers().size();
  plugin->waiting[1](std::unexpected(std::string("no server")));
  plugin->waiting[0](nlohmann::json(nullptr));
  const auto settles = app->runtime->window("main")->answers();
  EXPECT_THAT(std::vector(settles.begin() + static_cast<std::ptrdiff_t>(before), settles.end()),
              ElementsAre(rejected("no server"), resolved("null")));
}

TEST_F(BridgeTest, OnlyTheWindowMainMayCall) {
  build();
  ASSERT_TRUE(WebviewWindowBuilder(app->handle(), "Main", *base::Url::parse("https://console.example/")).build());
  EXPECT_THAT(call("plugin:app|version", {}, kLocal, std::nullopt, "Main"),
              ElementsAre(rejected("Command plugin:app|version not allowed by ACL")));
}

// The bridge script in Node, with a stand-in for the extension's post and the document.
constexpr const char* kPageHarness = R"JS(
const posted = [];
const out = [];
const listeners = {};
globalThis.window = globalThis;
globalThis.document = { addEventListener: (type, fn) => { listeners[type] = fn; } };
const answers = [Promise.resolve('0.2.2'), Promise.reject('Command batch not found')];
const post = function (cmd, args) { posted.push({ cmd, args, count: arguments.length }); return answers.shift() || new Promise(() => {}); };
const install = __BRIDGE__;
install(post);
install(() => { throw new Error('installed twice'); });
const bridge = window.__SKIFF_INTERNALS__;
bridge.invoke('plugin:app|version').then((v) => out.push('resolved ' + v));
bridge.invoke('plugin:notification|batch', { a: 1 }).catch((e) => out.push('rejected ' + e));
const element = (drag) => ({ nodeType: 1, getAttribute: (name) => (name === 'data-skiff-drag-region' ? drag : null) });
let prevented = 0;
const press = (target, button, detail) =>
  listeners.mousedown({ target, button, detail, preventDefault() { prevented++; } });
press(element(''), 0, 1);
press(element(''), 0, 2);
press(element(''), 2, 1);
press(element(null), 0, 1);
press(element('false'), 0, 1);
press({ nodeType: 3 }, 0, 1);
// A page that tries to change the bridge or its description.
const pattern = window.__SKIFF_PATTERN__;
window.__SKIFF_PATTERN__ = { pattern: 'isolation' };
pattern.pattern = 'isolation';
delete window.__SKIFF_PATTERN__;
window.__SKIFF_INTERNALS__ = { invoke: () => 'replaced' };
setTimeout(() => {
  console.log(JSON.stringify({ posted, out, prevented, sameBridge: window.__SKIFF_INTERNALS__ === bridge,
                               exposed: Object.keys(bridge), pattern: JSON.stringify(window.__SKIFF_PATTERN__) }));
}, 0);
)JS";

TEST(BridgeScript, InvokesThroughTheExtensionAndStartsDragsOnlyOnDragRegions) {
  if (!std::filesystem::exists("/usr/bin/node")) GTEST_SKIP() << "node is not installed";
  std::string harness = kPageHarness;
  harness.replace(harness.find("__BRIDGE__"), 10, detail::bridge_script());
  const auto path = std::filesystem::temp_directory_path() / ("skiff_bridge_" + std::to_string(::getpid()) + ".js");
  std::ofstream(path) << harness;
  FILE* pipe = ::popen(("/usr/bin/node " + path.string()).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << output;
  std::filesystem::remove(path);

  const auto result = nlohmann::json::parse(output, nullptr, false);
  ASSERT_TRUE(result.is_object()) << output;
  const auto& posted = result["posted"];
  ASSERT_EQ(posted.size(), 4u) << output;
  EXPECT_EQ(posted[0], (nlohmann::json{{"cmd", "plugin:app|version"}, {"count", 2}}));
  EXPECT_EQ(posted[1], (nlohmann::json{{"cmd", "plugin:notification|batch"}, {"args", {{"a", 1}}}, {"count", 2}}));
  EXPECT_EQ(posted[2]["cmd"], "plugin:window|start_dragging");
  EXPECT_EQ(posted[3]["cmd"], "plugin:window|internal_toggle_maximize");
  EXPECT_EQ(result["out"], (nlohmann::json{"resolved 0.2.2", "rejected Command batch not found"}));
  EXPECT_EQ(result["prevented"], 2);
  EXPECT_EQ(result["sameBridge"], true);
  EXPECT_EQ(result["exposed"], (nlohmann::json{"invoke"}));
  EXPECT_EQ(result["pattern"], R"({"pattern":"brownfield"})");
}

}  // namespace
}  // namespace skiff
