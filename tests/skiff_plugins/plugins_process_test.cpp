// Real processes of the probe program: the hand-over between two starts,
// the same-user rule, the window-state file at the two kinds of ending, and
// the scheme registration files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "skiff/plugins/deep_link/scheme_registration.h"
#include "skiff/plugins/opener/default_handler_launcher.h"
#include "skiff/testing/test_app.h"
#include "temp_folder.h"

extern char** environ;

namespace skiff::plugins {
namespace {

struct Process {
  pid_t pid = -1;
  std::filesystem::path out;
};

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Starts the probe (or a wrapper) with its output in `out`, in `cwd`.
Process start(std::vector<std::string> argv, const std::filesystem::path& out, const std::filesystem::path& cwd) {
  Process process{-1, out};
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) std::_Exit(120);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execve(raw[0], raw.data(), environ);
    std::_Exit(121);
  }
  process.pid = pid;
  return process;
}

// The exit status, or -1 for a signal or a time-out (the process is then killed).
int wait_for(const Process& process, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(process.pid, &status, WNOHANG);
    if (done == process.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(process.pid, SIGKILL);
      ::waitpid(process.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool wait_until(const std::function<bool()>& ready, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string identifier() { return skiff::testing::test_context().config.appIdentifier; }

struct InstanceProcesses : ::testing::Test {
  void SetUp() override {
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::owner_all);
    std::filesystem::create_directories(cwd);
  }
  std::filesystem::path socket() const { return tmp.path() / (identifier() + "-siw"); }
  Process start_first(int count) {
    Process first = start({MIRVA_PLUGINS_PROBE, "instance", record.string(), std::to_string(count)}, tmp.path() / "first.out", cwd);
    EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(socket()); })) << read_text(first.out);
    return first;
  }
  std::vector<nlohmann::json> records() const {
    std::vector<nlohmann::json> lines;
    std::istringstream in(read_text(record));
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  test::TempFolder tmp;
  test::EnvOverride runtime_dir{"XDG_RUNTIME_DIR", tmp.path().string()};
  std::filesystem::path cwd = tmp.path() / "start here";
  std::filesystem::path record = tmp.path() / "received.jsonl";
};

TEST_F(InstanceProcesses, ALaterStartHandsOverItsDirectoryAndArgumentsAndExitsZero) {
  Process first = start_first(1);
  const std::filesystem::path later_cwd = tmp.path() / "later";
  std::filesystem::create_directories(later_cwd);
  Process second = start({MIRVA_PLUGINS_PROBE, "instance", record.string(), "1", "dodovuzov://auth?code=x"},
                         tmp.path() / "second.out", later_cwd);
  EXPECT_EQ(wait_for(second), 0) << read_text(second.out);
  EXPECT_EQ(read_text(second.out).find("first instance"), std::string::npos) << "the later start went on building";
  EXPECT_EQ(wait_for(first), 0) << read_text(first.out);

  const auto lines = records();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["cwd"], later_cwd.string());
  EXPECT_EQ(lines[0]["args"], nlohmann::json::array({MIRVA_PLUGINS_PROBE, "instance", record.string(), "1",
                                                     "dodovuzov://auth?code=x"}));
  EXPECT_EQ(lines[0]["main_thread"], true);
  // The first instance gave the channel up at its end.
  EXPECT_FALSE(std::filesystem::exists(socket()));
}

TEST_F(InstanceProcesses, WithNoFirstInstanceAStartBecomesTheFirst) {
  Process only = start({MIRVA_PLUGINS_PROBE, "instance", record.string(), "1"}, tmp.path() / "only.out", cwd);
  ASSERT_TRUE(wait_until([&] { return read_text(only.out).find("first instance") != std::string::npos; }));
  ::kill(only.pid, SIGTERM);
  wait_for(only);
  // After a crash the lock is gone with the process; the stale socket is replaced.
  Process next = start_first(1);
  Process second = start({MIRVA_PLUGINS_PROBE, "instance", record.string(), "1"}, tmp.path() / "second.out", cwd);
  EXPECT_EQ(wait_for(second), 0);
  EXPECT_EQ(wait_for(next), 0);
  EXPECT_EQ(records().size(), 1u);
}

TEST_F(InstanceProcesses, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a sender as another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
  Process first = start_first(1);
  // The channel sets the socket's own mode after binding it: open it up only once the instance is listening.
  ASSERT_TRUE(wait_until([&] { return read_text(first.out).find("first instance") != std::string::npos; }));
  // Open the folder and the socket to everyone, so only the credentials check stands in the way.
  ::chmod(tmp.path().c_str(), 0755);
  ::chmod(socket().c_str(), 0666);
  Process stranger = start({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", MIRVA_PLUGINS_PROBE,
                            "send", socket().string(), std::string("/x\0stranger", 10)},
                           tmp.path() / "stranger.out", "/");
  const int stranger_status = wait_for(stranger);
  if (read_text(stranger.out).find("failed to execute") != std::string::npos) {
    ::kill(first.pid, SIGKILL);
    wait_for(first);
    GTEST_SKIP() << "the probe cannot run as another user here: " << read_text(stranger.out);
  }
  EXPECT_EQ(stranger_status, 0) << read_text(stranger.out);
  EXPECT_NE(read_text(stranger.out).find("no answer"), std::string::npos) << read_text(stranger.out);
  EXPECT_TRUE(records().empty());

  Process own = start({MIRVA_PLUGINS_PROBE, "send", socket().string(), "/y"}, tmp.path() / "own.out", "/");
  EXPECT_EQ(wait_for(own), 0);
  EXPECT_NE(read_text(own.out).find("answer 1"), std::string::npos) << read_text(own.out);
  EXPECT_EQ(wait_for(first), 0);
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]["cwd"], "/y");
}

TEST(WindowStateProcesses, TheFileIsWrittenOnANormalEndAndUntouchedAfterAnImmediateExit) {
  test::TempFolder tmp;
  test::EnvOverride config_home("XDG_CONFIG_HOME", tmp.path().string());
  const auto file = tmp.path() / identifier() / "window-state-v2.json";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "{}";

  Process immediate = start({MIRVA_PLUGINS_PROBE, "window-state", "immediate"}, tmp.path() / "immediate.out", tmp.path());
  EXPECT_EQ(wait_for(immediate), 0) << read_text(immediate.out);
  EXPECT_EQ(read_text(file), "{}");

  Process normal = start({MIRVA_PLUGINS_PROBE, "window-state", "normal"}, tmp.path() / "normal.out", tmp.path());
  EXPECT_EQ(wait_for(normal), 0) << read_text(normal.out);
  EXPECT_EQ(read_text(file),
            "{\n  \"main\": {\n    \"width\": 1280,\n    \"height\": 820,\n    \"x\": 400,\n    \"y\": 150,\n"
            "    \"prev_x\": 320,\n    \"prev_y\": 110,\n    \"maximized\": false,\n    \"visible\": true,\n"
            "    \"decorated\": true,\n    \"fullscreen\": false\n  }\n}");
}

TEST(SchemeRegistrationProcess, WritesTheDesktopEntryAndTheDefaultHandler) {
  test::TempFolder tmp;
  test::EnvOverride data_home("XDG_DATA_HOME", (tmp.path() / "data").string());
  test::EnvOverride config_home("XDG_CONFIG_HOME", (tmp.path() / "config").string());
  Process process = start({MIRVA_PLUGINS_PROBE, "register", "dodovuzov"}, tmp.path() / "register.out", tmp.path());
  ASSERT_EQ(wait_for(process), 0) << read_text(process.out);

  const std::string entry_name = identifier() + ".desktop";
  const std::string entry = read_text(tmp.path() / "data" / "applications" / entry_name);
  const std::string exe = std::filesystem::canonical(MIRVA_PLUGINS_PROBE).string();
  EXPECT_NE(entry.find("\nExec=\"" + exe + "\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/dodovuzov;\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nNoDisplay=true\n"), std::string::npos) << entry;
  EXPECT_EQ(read_text(tmp.path() / "config" / "mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/dodovuzov=" + entry_name + ";\n");
}

}  // namespace
}  // namespace skiff::plugins

namespace skiff::plugins {
namespace {

// GIO, the desktop's own reader of desktop entries and mimeapps.list, finds
// the handler that the registration wrote and the opener's launcher starts it.
TEST(SchemeRegistrationProcess, GioOpensARegisteredSchemeWithOurEntry) {
  test::TempFolder tmp;
  test::EnvOverride data_home("XDG_DATA_HOME", (tmp.path() / "data").string());
  test::EnvOverride config_home("XDG_CONFIG_HOME", (tmp.path() / "config").string());
  test::EnvOverride data_dirs("XDG_DATA_DIRS", (tmp.path() / "none").string());
  test::EnvOverride config_dirs("XDG_CONFIG_DIRS", (tmp.path() / "none").string());
  const auto handler = tmp.path() / "my handler $1.sh";
  const auto received = tmp.path() / "received.txt";
  std::ofstream(handler) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << received.string() << "'\n";
  std::filesystem::permissions(handler, std::filesystem::perms::owner_all);

  ASSERT_TRUE(deep_link::register_desktop_scheme({tmp.path() / "data", tmp.path() / "config"},
                                                 {"com.example.skiff", "Skiff", handler.string(), {"skiff-test-scheme"}},
                                                 "skiff-test-scheme", std::nullopt));
  auto launcher = opener::make_gio_launcher();
  auto launched = launcher->launch("skiff-test-scheme://auth?code=a%20b&state=x");
  ASSERT_TRUE(launched) << launched.error();
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(received) && !read_text(received).empty(); }));
  EXPECT_EQ(read_text(received), "skiff-test-scheme://auth?code=a%20b&state=x");
}

}  // namespace
}  // namespace skiff::plugins
