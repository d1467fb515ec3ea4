// The notification plugin against notification servers on a private session
// bus: a small server of our own that records every call (one that answers,
// one that never answers Notify, one that closes each notification after a
// moment), no server at all, and Debian's dunst. The program runs these in a
// PID namespace of its own (run_on_private_bus.sh), so the bus and every
// server end with it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "skiff/plugins/notification/notification.h"
#include "skiff/testing/test_app.h"

namespace skiff::plugins::notification {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Answer = std::optional<Result<nlohmann::json>>;

// Runs the main context (where the plugin's bus callbacks arrive) until
// `done` holds or the time is up; true when it holds.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}
void spin_for(std::chrono::milliseconds time) {
  spin_until([] { return false; }, time);
}

bool server_present() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "org.freedesktop.Notifications"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

// A process of the test, ended with SIGTERM when it goes.
class Process {
 public:
  explicit Process(std::vector<std::string> argv, const std::string& output = "/dev/null") {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen(output.c_str(), "w", stdout);
      ::dup2(::fileno(stdout), STDERR_FILENO);
      std::vector<char*> args;
      for (auto& arg : argv) args.push_back(arg.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
};

// A notification server on the bus until it goes.
class Server {
 public:
  // Our own recording server with the fake's options.
  static std::unique_ptr<Server> fake(const std::string& record, std::vector<std::string> options = {}) {
    std::vector<std::string> argv{"/usr/bin/python3", MIRVA_FAKE_NOTIFICATION_SERVER, record};
    argv.insert(argv.end(), options.begin(), options.end());
    return start(std::move(argv));
  }
  static std::unique_ptr<Server> start(std::vector<std::string> argv, const std::string& output = "/dev/null") {
    auto server = std::unique_ptr<Server>(new Server(std::move(argv), output));
    EXPECT_TRUE(spin_until(server_present)) << "the notification server did not take its name";
    return server;
  }
  ~Server() {
    process_.reset();
    EXPECT_TRUE(spin_until([] { return !server_present(); })) << "the notification server did not end";
  }

 private:
  Server(std::vector<std::string> argv, const std::string& output)
      : process_(std::make_unique<Process>(std::move(argv), output)) {}
  std::unique_ptr<Process> process_;
};

// The server's complete lines so far: a line it is still writing (a long
// body goes out in pieces) is not read yet.
std::vector<nlohmann::json> read_record(const std::string& path) {
  std::vector<nlohmann::json> entries;
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    entries.push_back(nlohmann::json::parse(text.substr(start, end - start)));
  }
  return entries;
}
std::vector<nlohmann::json> entries_of(const std::string& path, const std::string& what) {
  std::vector<nlohmann::json> found;
  for (auto& entry : read_record(path)) {
    if (entry.value("method", "") == what || entry.value("signal", "") == what) found.push_back(std::move(entry));
  }
  return found;
}

class NotificationBus : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/notification-bus-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    record = folder + "/record";
    auto built = skiff::testing::make_test_app({.plugins = {plugin}});
    ASSERT_TRUE(built) << built.error();
    app.emplace(std::move(*built));
  }
  void TearDown() override {
    app.reset();
    std::filesystem::remove_all(folder);
  }

  // Calls the command as the bridge does; the answer fills in when it comes.
  std::shared_ptr<Answer> call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    InvokeRequest request{command, std::move(args), WebviewWindow(nullptr), "https://console.test/", {}};
    auto answer = std::make_shared<Answer>();
    if (!plugin->invoke_later(app->handle(), request, [answer](Result<nlohmann::json> a) { *answer = std::move(a); })) {
      *answer = plugin->invoke(app->handle(), request);
    }
    return answer;
  }
  // Calls and waits for the answer.
  Result<nlohmann::json> answered(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    auto answer = call(command, std::move(args));
    if (!spin_until([&] { return answer->has_value(); })) return std::unexpected(std::string("no answer"));
    return **answer;
  }

  std::string folder;
  std::string record;
  std::shared_ptr<Plugin> plugin = init();
  std::optional<skiff::testing::TestApp> app;
};

TEST_F(NotificationBus, AServerThatNeverAnswersHoldsUpNothingElse) {
  auto server = Server::fake(record, {"--never-answer"});
  const auto before = Clock::now();
  auto first = call("notify", {{"title", "a"}});
  auto second = call("notify", {{"title", "b"}, {"body", std::string(1'200'000, 'x')}});
  // The fault this guards against waits the bus's 25 s timeout; the bound
  // leaves room for a busy machine.
  EXPECT_LT(Clock::now() - before, 5s) << "notify waited for the server";
  // Both reach the server; neither is answered; other commands are.
  ASSERT_TRUE(spin_until([&] { return entries_of(record, "Notify").size() == 2; }));
  auto granted = call("is_permission_granted");
  ASSERT_TRUE(granted->has_value() && granted->value().has_value());
  EXPECT_EQ(**granted, true);
  spin_for(300ms);
  EXPECT_FALSE(first->has_value());
  EXPECT_FALSE(second->has_value());
  // A page that keeps calling is refused at once beyond 32 waiting calls.
  std::vector<std::shared_ptr<Answer>> more;
  for (int i = 0; i < 30; ++i) more.push_back(call("notify", {{"title", "more"}}));
  auto refused = call("notify", {{"title", "one too many"}});
  ASSERT_TRUE(refused->has_value());
  ASSERT_FALSE(refused->value().has_value());
  EXPECT_EQ(refused->value().error(), "too many notifications are waiting for the notification server");
  ASSERT_TRUE(spin_until([&] { return entries_of(record, "Notify").size() == 32; }));
  for (const auto& answer : more) EXPECT_FALSE(answer->has_value());
}

TEST_F(NotificationBus, WithoutAServerNotifyFailsAtOnce) {
  const auto before = Clock::now();
  auto answer = answered("notify", {{"title", "t"}});
  EXPECT_LT(Clock::now() - before, 2s);
  ASSERT_FALSE(answer.has_value());
  EXPECT_NE(answer.error().find("org.freedesktop.Notifications"), std::string::npos) << answer.error();
}

TEST_F(NotificationBus, TheBodyIsEscapedForAServerThatReadsMarkup) {
  const std::string body = R"(see <a href="https://evil.example/pay">your invoice</a> & <b>now</b> it's)";
  const std::string title = "<b>Invoice</b> & co";
  struct Case {
    const char* capabilities;
    std::string body;
  };
  const Case cases[] = {
      {"body,body-markup,body-hyperlinks",
       "see &lt;a href=\"https://evil.example/pay\"&gt;your invoice&lt;/a&gt; &amp; &lt;b&gt;now&lt;/b&gt; it's"},
      {"body", body},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(record);
    auto server = Server::fake(record, {"--capabilities", c.capabilities});
    ASSERT_TRUE(answered("notify", {{"title", title}, {"body", body}}).has_value()) << c.capabilities;
    const auto shown = entries_of(record, "Notify");
    ASSERT_EQ(shown.size(), 1u) << c.capabilities;
    EXPECT_EQ(shown[0]["body"], c.body) << c.capabilities;
    // The summary is plain text for every server.
    EXPECT_EQ(shown[0]["summary"], title) << c.capabilities;
  }
}

TEST_F(NotificationBus, ClosedNotificationsAreForgottenAndOnlyOpenOnesClosed) {
  {
    // Each closes itself after a moment: nothing is left to close.
    auto server = Server::fake(record, {"--close-after", "0.1"});
    for (const char* title : {"a", "b", "c"}) ASSERT_TRUE(answered("notify", {{"title", title}}).has_value());
    ASSERT_TRUE(spin_until([&] { return entries_of(record, "NotificationClosed").size() == 3; }));
    spin_for(200ms);
    ASSERT_TRUE(answered("remove_active").has_value());
    spin_for(300ms);
    EXPECT_TRUE(entries_of(record, "CloseNotification").empty());
  }
  std::filesystem::remove(record);
  {
    // Open ones are closed, each once.
    auto server = Server::fake(record);
    for (const char* title : {"d", "e"}) ASSERT_TRUE(answered("notify", {{"title", title}}).has_value());
    ASSERT_TRUE(answered("remove_active").has_value());
    ASSERT_TRUE(answered("remove_active").has_value());
    ASSERT_TRUE(spin_until([&] { return entries_of(record, "CloseNotification").size() >= 2; }));
    spin_for(300ms);
    std::vector<int> closed;
    for (const auto& entry : entries_of(record, "CloseNotification")) closed.push_back(entry["id"]);
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (std::vector<int>{1, 2}));
    // Left open when the server ends: the next server is not asked to close them.
    ASSERT_TRUE(answered("notify", {{"title", "f"}}).has_value());
  }
  std::filesystem::remove(record);
  auto next = Server::fake(record);
  spin_for(200ms);
  ASSERT_TRUE(answered("remove_active").has_value());
  spin_for(300ms);
  EXPECT_TRUE(entries_of(record, "CloseNotification").empty());
}

TEST_F(NotificationBus, TheServerGetsTheTextWholeAndBoundedOrNothing) {
  auto server = Server::fake(record);
  // A NUL would cut the text: refused, and nothing reaches the server.
  auto refused = answered("notify", {{"title", std::string("before\0after", 12)}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "invalid args `options` for command `notify`: `title` must not contain a NUL character");
  // 1.2 MB of text: bounded, cut between characters.
  std::string huge;
  while (huge.size() < 1'200'000) huge += "a\u00e9\u4e2d\U0001F600";
  ASSERT_TRUE(answered("notify", {{"title", huge}, {"body", huge}}).has_value());
  const auto shown = entries_of(record, "Notify");
  ASSERT_EQ(shown.size(), 1u);
  const std::string summary = shown[0]["summary"];
  const std::string body = shown[0]["body"];
  EXPECT_LE(summary.size(), 256u);
  EXPECT_GT(summary.size(), 240u);
  EXPECT_LE(body.size(), 4096u);
  EXPECT_GT(body.size(), 4080u);
  for (const std::string* text : {&summary, &body}) {
    EXPECT_TRUE(base::is_valid_utf8(*text));
    EXPECT_TRUE(text->ends_with("\u2026"));
    EXPECT_TRUE(huge.starts_with(text->substr(0, text->size() - 3)));
  }
}

TEST_F(NotificationBus, TheServerLearnsTheApplicationAndOnlyShowableIcons) {
  // An image, a file that is none, a folder and a pipe.
  const std::string image = folder + "/bell icon.png";
  GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
  gdk_pixbuf_fill(pixels, 0x3366ccff);
  ASSERT_TRUE(gdk_pixbuf_save(pixels, image.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixels);
  const std::string image_uri = "file://" + folder + "/bell%20icon.png";
  const std::string text = folder + "/notes.png";
  std::ofstream(text) << "not an image\n";
  const std::string pipe = folder + "/pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    nlohmann::json icon;
    std::string sent;
  };
  const Case cases[] = {
      {"dialog-information", "dialog-information"},
      {"org.example.App-symbolic", "org.example.App-symbolic"},
      {image_uri, image_uri},
      {image, image_uri},
      {"file://localhost" + folder + "/bell%20icon.png", image_uri},
      {"https://evil.example/icon.png", ""},
      {"file://evil.example" + folder + "/bell%20icon.png", ""},
      {"../icon.png", ""},
      {"icons/bell.png", ""},
      {text, ""},
      {"file://" + text, ""},
      {folder, ""},
      {pipe, ""},
      {image + std::string("\0.txt", 5), ""},
      {"/etc/passwd", ""},
      {"/dev/zero", ""},
      {"", ""},
      {nullptr, ""},
  };
  auto server = Server::fake(record);
  for (const Case& c : cases) {
    ASSERT_TRUE(answered("notify", {{"title", "t"}, {"icon", c.icon}}).has_value()) << c.icon;
  }
  const auto shown = entries_of(record, "Notify");
  ASSERT_EQ(shown.size(), std::size(cases));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i]["icon"], cases[i].sent) << cases[i].icon;
    EXPECT_EQ(shown[i]["app_name"], app->handle().package_info().name);
    EXPECT_EQ(shown[i]["hints"], (nlohmann::json{{"desktop-entry", app->handle().identifier()}}));
  }
}

// Debian's dunst, as a desktop runs it (markup on), with notifications that
// expire after a second. dbus-monitor records the bus's notification calls.
TEST_F(NotificationBus, Dunst) {
  const std::string config = folder + "/dunstrc";
  std::ofstream(config) << "[global]\nmarkup = full\n[urgency_low]\ntimeout = 1\n[urgency_normal]\ntimeout = 1\n";
  const std::string monitor_log = folder + "/monitor";
  Process monitor({"/usr/bin/dbus-monitor", "--session", "interface='org.freedesktop.Notifications'"}, monitor_log);
  spin_for(300ms);  // dbus-monitor has subscribed
  auto dunst = Server::start({"/usr/bin/dunst", "-config", config}, folder + "/dunst.log");

  const auto before = Clock::now();
  ASSERT_TRUE(answered("notify", {{"title", "Invoice"},
                                  {"body", R"(see <a href="https://evil.example/pay">your invoice</a>)"}})
                  .has_value());
  ASSERT_TRUE(answered("notify", {{"title", "Big"}, {"body", std::string(1'200'000, 'x')}}).has_value());
  EXPECT_LT(Clock::now() - before, 2s);

  // Both expire; then nothing is left to close.
  spin_for(2500ms);
  ASSERT_TRUE(answered("remove_active").has_value());
  spin_for(300ms);
  std::ifstream in(monitor_log);
  const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(seen.find("member=NotificationClosed"), std::string::npos) << seen.substr(0, 4000);
  EXPECT_EQ(seen.find("member=CloseNotification"), std::string::npos);
  EXPECT_NE(seen.find("see &lt;a href="), std::string::npos);
  EXPECT_NE(seen.find("pay\"&gt;your invoice&lt;/a&gt;"), std::string::npos);
  EXPECT_EQ(seen.find("<a href"), std::string::npos);
  EXPECT_EQ(seen.find(std::string(5000, 'x')), std::string::npos) << "the big body was sent whole";
}

}  // namespace
}  // namespace skiff::plugins::notification
