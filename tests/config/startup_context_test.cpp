// The start-up context: its contents, the development-variant rule, and the
// exit-101 paths of the context thread, run in child processes.
#include "config/startup_context.h"

#include <gtest/gtest.h>

#include "config/context_literals.h"
#include "mirva/deployment.h"

namespace config {
namespace {

class NoIconSource : public IconSource {
 public:
  int system_metric(SystemMetric) override { return 0; }
  SysHandle module_handle() override { return 0; }
  SysHandle load_icon(SysHandle, int, int, int) override { return 0; }
  bool icon_parts(SysHandle, IconParts&) override { return false; }
  SysHandle create_memory_dc() override { return 0; }
  int read_bitmap_bits(SysHandle, SysHandle, std::uint32_t, std::uint32_t, std::uint8_t*,
                       const BitmapReadHeader&) override {
    return 0;
  }
  void delete_dc(SysHandle) override {}
  void delete_bitmap(SysHandle) override {}
  void destroy_icon(SysHandle) override {}
  std::uint32_t last_error() override { return 0; }
};

TEST(StartupContext, ShippedContextHoldsTheBuiltInValues) {
  const StartupContext context = run_context_thread(make_asset_table());
  const BuiltinConfig& c = context.config;
  EXPECT_EQ(c.productName, "Mirva Rizi");
  EXPECT_EQ(c.appVersion, "0.2.2");
  EXPECT_EQ(c.appIdentifier, mirva::deployment::kAppIdentifier);
  EXPECT_EQ(c.buildSettings.frontendFolder, "../dist");
  EXPECT_EQ(c.bundleSettings.bundleIcons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.png", "icons/icon.ico"}));
  EXPECT_FALSE(c.appSettings.security.csp);
  EXPECT_TRUE(c.appSettings.windows.empty());

  ASSERT_EQ(c.plugins.size(), 2u);
  EXPECT_FALSE(c.plugins.contains("notification"));
  EXPECT_EQ(c.plugins.at("deep-link").dump(), R"({"desktop":{"schemes":["dodovuzov"]}})");
  const nlohmann::json& updater = c.plugins.at("updater");
  EXPECT_EQ(updater.dump(), nlohmann::json::parse(std::string(R"({"windows":{"installMode":"passive"},"pubkey":")") +
                                                  mirva::deployment::kUpdatePubkey + R"(","endpoints":[")" +
                                                  mirva::deployment::kUpdateEndpoint + R"("]})")
                                .dump());
  std::vector<std::string> order;
  for (const auto& [key, value] : updater.items()) order.push_back(key);
  EXPECT_EQ(order, (std::vector<std::string>{"endpoints", "pubkey", "windows"}));

  const PackageDetails& p = context.packageDetails;
  EXPECT_EQ(p.name, "Mirva Rizi");
  EXPECT_EQ(p.version, base::SemVer(0, 2, 2));
  EXPECT_TRUE(p.version.pre_release().empty());
  EXPECT_TRUE(base::compare_precedence(p.version, *base::SemVer::parse("0.2.3")) < 0);
  EXPECT_TRUE(base::compare_precedence(p.version, *base::SemVer::parse("0.2.2-beta")) > 0);
  EXPECT_TRUE(base::compare_precedence(p.version, *base::SemVer::parse("0.2.1")) > 0);
  EXPECT_EQ(p.authors, "");
  EXPECT_EQ(p.description, "미르바 raz — 맥 데스크톱 앱");
  EXPECT_EQ(p.packageName, "mirva-desk");

  EXPECT_FALSE(context.appIcon);
  EXPECT_FALSE(context.trayIcon);
  EXPECT_FALSE(context.pluginScripts);
  ASSERT_TRUE(context.defaultWindowIcon);
  EXPECT_EQ(context.defaultWindowIcon->width, 32u);

  EXPECT_EQ(context.authority.manifests.size(), 15u);
  EXPECT_EQ(context.authority.policy.allowedCommands.size(), 23u);
  EXPECT_TRUE(context.authority.commandScopeCaches.empty());
  EXPECT_TRUE(context.authority.globalScopeCache.empty());
  EXPECT_TRUE(context.assets.get("/index.html"));
}

TEST(StartupContext, MissingIconLeavesOnlyTheIconAbsent) {
  NoIconSource icons;
  auto context = build_startup_context_from(make_asset_table(), shipped_context_literals(), icons);
  ASSERT_TRUE(context);
  EXPECT_FALSE(context->defaultWindowIcon);
  EXPECT_EQ(context->authority.policy.allowedCommands.size(), 23u);
  EXPECT_EQ(context->packageDetails.name, "Mirva Rizi");
}

TEST(StartupContext, OneEmptyCachePerCommandScope) {
  NoIconSource icons;
  ContextLiterals literals = shipped_context_literals();
  AccessScope scope;
  scope.allow.emplace_back(nlohmann::json{{"url", "https://*"}});
  literals.policy.command_scopes = {{9, scope}, {3, scope}, {5, AccessScope{}}};
  auto context = build_startup_context_from(make_asset_table(), literals, icons);
  ASSERT_TRUE(context);
  auto& caches = context->authority.commandScopeCaches;
  std::vector<std::uint64_t> ids;
  for (const auto& [id, cache] : caches) {
    ids.push_back(id);
    EXPECT_TRUE(cache.empty()) << id;
  }
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{3, 5, 9}));
  EXPECT_EQ(context->authority.policy.commandScopes.size(), 3u);

  // Each cache is its own, and the global one is apart from them.
  auto in_three = caches.at(3).get_or_insert<int>([] { return 7; });
  EXPECT_EQ(*caches.at(3).get_or_insert<int>([] { return 8; }), 7);
  EXPECT_EQ(caches.at(3).get_or_insert<int>([] { return 8; }).get(), in_three.get());
  EXPECT_TRUE(caches.at(5).empty());
  EXPECT_TRUE(caches.at(9).empty());
  EXPECT_TRUE(context->authority.globalScopeCache.empty());
  EXPECT_EQ(*context->authority.globalScopeCache.get_or_insert<int>([] { return 9; }), 9);
}

TEST(DevVariant, LastFourBytesMustBeDotDev) {
  struct Case {
    std::string_view identifier;
    bool dev;
  };
  for (const Case& c : {Case{"desk.mirva.rizi.dev", true}, Case{".dev", true}, Case{"dev", false},
                        Case{"", false}, Case{"desk.mirva.rizi.DEV", false}, Case{"desk.mirva.rizi.app", false},
                        Case{"a.devx", false}}) {
    EXPECT_EQ(is_dev_variant(c.identifier), c.dev) << c.identifier;
  }
  EXPECT_FALSE(is_dev_variant(mirva::deployment::kAppIdentifier));
}

// The exit-101 paths, each in a child process.
using ContextDeathTest = ::testing::Test;

void build_with(ContextLiterals literals) {
  run_context_thread_with(make_asset_table(), std::move(literals), std::make_unique<NoIconSource>());
}

TEST(ContextDeathTest, BadVersionEndsWith101) {
  ContextLiterals literals = shipped_context_literals();
  literals.version_text = "0.2";
  EXPECT_EXIT(build_with(literals), ::testing::ExitedWithCode(101),
              "thread 'create startup context' \\(.+\\) panicked at .*\n"
              "the built-in version \"0.2\" is not a semantic version: .*\n"
              "note: .*\n"
              "creating the start-up context failed with a fatal error\n$");
}

TEST(ContextDeathTest, BadPatternEndsWith101) {
  ContextLiterals literals = shipped_context_literals();
  literals.policy.dev_console_pattern = "https://bad host/*";
  EXPECT_EXIT(build_with(literals), ::testing::ExitedWithCode(101),
              "create startup context.*\n.*bad host.*\nnote: .*\ncreating the start-up context failed");
}

TEST(ContextDeathTest, BadGlobEndsWith101) {
  ContextLiterals literals = shipped_context_literals();
  literals.policy.window_glob = "[";
  EXPECT_EXIT(build_with(literals), ::testing::ExitedWithCode(101),
              "create startup context.*\n.*window glob \"\\[\".*\nnote: .*\ncreating the start-up context failed");
}

TEST(ContextDeathTest, ThreadThatCannotStartEndsWith101) {
  auto refuse = [](const base::ThreadSpec&, base::ThreadBody, void*) -> std::expected<void, std::string> {
    return std::unexpected(std::string("Resource temporarily unavailable (os error 11)"));
  };
  EXPECT_EXIT(run_context_thread_with(make_asset_table(), shipped_context_literals(),
                                      std::make_unique<NoIconSource>(), refuse),
              ::testing::ExitedWithCode(101),
              "^\nthread 'main' \\(.+\\) panicked at .*\nunable to create thread with 8MiB stack: Resource "
              "temporarily unavailable \\(os error 11\\)\n");
}

// Records the name of the thread that reads the icon.
class ThreadNameProbe : public NoIconSource {
 public:
  explicit ThreadNameProbe(std::string* name) : name_(name) {}
  int system_metric(SystemMetric) override {
    *name_ = base::current_thread_system_name();
    return 0;
  }

 private:
  std::string* name_;
};

TEST(ContextThread, RunsOnAnEightMebibyteStackUnderItsName) {
  static std::size_t stack = 0;
  auto create = [](const base::ThreadSpec& spec, base::ThreadBody body,
                   void* argument) -> std::expected<void, std::string> {
    stack = spec.stack_bytes;
    return base::run_on_sized_thread(spec, body, argument);
  };
  std::string name;
  const StartupContext context = run_context_thread_with(make_asset_table(), shipped_context_literals(),
                                                         std::make_unique<ThreadNameProbe>(&name), create);
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_EQ(name, "create-context");
  EXPECT_EQ(context.packageDetails.name, "Mirva Rizi");
}

}  // namespace
}  // namespace config
