// Hand-over from a later start and URL-scheme registration.
#include <gtest/gtest.h>

#include <filesystem>

#include "env_guard.h"
#include "shell/deep_link.h"
#include "shell/second_instance.h"
#include "shell_fixture.h"
#include "skiff/plugins/deep_link/deep_link.h"

namespace {

using shell_test::EnvGuard;
using shell_test::read_text;
using skiff::plugins::deep_link::DeepLinkPlugin;

struct Harness {
  std::shared_ptr<DeepLinkPlugin> deep_link = skiff::plugins::deep_link::init();
  skiff::testing::TestApp app = shell_test::make_app({deep_link});
  std::shared_ptr<skiff::testing::FakeWindow> window = shell_test::add_main_window(app);
  std::vector<std::string> payloads;
  Harness() {
    app.handle().manage<shell::LastDeepLink>();
    app.handle().listen(std::string(skiff::plugins::deep_link::kNewUrlEvent),
                        [this](std::string_view payload) { payloads.emplace_back(payload); });
  }
};

const std::vector<std::string> kFront{"show", "unminimize", "set_focus"};

TEST(SecondInstance, ASingleConfiguredLinkIsForwarded) {
  EnvGuard env;
  env.unset("MIRVA_ZURE_URL");
  Harness h;
  ASSERT_TRUE(h.deep_link->has_config());
  shell::handle_second_instance(h.app.handle(), {"/usr/bin/mirva-desk", "DODOVUZOV://auth?error=x"}, "/home");
  EXPECT_EQ(h.payloads, std::vector<std::string>{"[\"dodovuzov://auth?error=x\"]"});
  auto current = h.deep_link->get_current();
  ASSERT_TRUE(current && *current);
  ASSERT_EQ((*current)->size(), 1u);
  EXPECT_EQ((*current)->front().href(), "dodovuzov://auth?error=x");
}

TEST(SecondInstance, OtherArgumentsOnlyBringTheWindowToTheFront) {
  const std::vector<std::vector<std::string>> cases = {
      {"/usr/bin/mirva-desk"},
      {"/usr/bin/mirva-desk", "dodovuzov://auth?error=x", "--extra"},
      {"/usr/bin/mirva-desk", "dodovuzov-dev://auth?error=x"},
      {"/usr/bin/mirva-desk", "not a url"},
  };
  for (const auto& args : cases) {
    Harness h;
    shell::handle_second_instance(h.app.handle(), args, "");
    EXPECT_TRUE(h.payloads.empty()) << args.size();
    EXPECT_EQ(h.window->commands(), kFront);
  }
}

TEST(SecondInstance, WithoutMainWindowTheLinkIsStillTaken) {
  EnvGuard env;
  env.unset("MIRVA_ZURE_URL");
  auto deep_link = skiff::plugins::deep_link::init();
  auto app = shell_test::make_app({deep_link});
  std::vector<std::string> payloads;
  app.handle().listen(std::string(skiff::plugins::deep_link::kNewUrlEvent),
                      [&](std::string_view payload) { payloads.emplace_back(payload); });
  shell::handle_second_instance(app.handle(), {"mirva-desk", "dodovuzov://auth?code=1"}, "");
  EXPECT_EQ(payloads, std::vector<std::string>{"[\"dodovuzov://auth?code=1\"]"});
  EXPECT_FALSE(app.runtime->window("main"));  // showing it creates none
}

// The desktop entry that starts this program with the link, and the
// default-handler line that points the scheme at it.
TEST(RegisterUrlSchemes, WritesTheConfiguredSchemes) {
  const auto data_home = std::filesystem::temp_directory_path() / ("mirva-shell-xdg-" + std::to_string(::getpid()));
  EnvGuard env;
  env.set("XDG_DATA_HOME", data_home.string());
  env.set("XDG_CONFIG_HOME", (data_home / "config").string());
  Harness h;
  EXPECT_TRUE(shell::register_url_schemes(h.app.handle()));

  const std::string entry_name = h.app.handle().identifier() + ".desktop";
  const std::string entry = read_text(data_home / "applications" / entry_name);
  const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
  EXPECT_NE(entry.find("\nExec=\"" + exe + "\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/dodovuzov;\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=" + h.app.handle().identifier() + "\n"), std::string::npos) << entry;
  EXPECT_EQ(read_text(data_home / "config" / "mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/dodovuzov=" + entry_name + ";\n");
  std::error_code ec;
  std::filesystem::remove_all(data_home, ec);
}

}  // namespace
