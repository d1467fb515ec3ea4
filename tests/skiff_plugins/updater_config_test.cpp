// The "updater" section: keys in both spellings, the install mode, the
// endpoint rules and their errors.
#include <gtest/gtest.h>

#include "skiff/plugins/updater/updater.h"
#include "skiff/testing/test_app.h"

namespace skiff::plugins::updater {
namespace {

using nlohmann::json;

constexpr const char* kInsecure = "The configured updater endpoint must use a secure protocol like `https`.";

TEST(UpdaterConfig, ReadsTheShippedForm) {
  auto config = parse_updater_config(json::parse(R"({
    "endpoints": ["https://updates.test/desktop/latest.json"],
    "pubkey": "dW50cnVzdGVk",
    "windows": {"installMode": "passive"}
  })"));
  ASSERT_TRUE(config) << config.error();
  ASSERT_EQ(config->endpoints.size(), 1u);
  EXPECT_EQ(config->endpoints[0].href(), "https://updates.test/desktop/latest.json");
  EXPECT_EQ(config->pubkey, "dW50cnVzdGVk");
  EXPECT_EQ(config->windows.install_mode, InstallMode::Passive);
  EXPECT_TRUE(config->windows.installer_args.empty());
  EXPECT_FALSE(config->dangerous_insecure_transport_protocol || config->dangerous_accept_invalid_certs ||
               config->dangerous_accept_invalid_hostnames || config->require_signed_version || config->allow_downgrades);
}

TEST(UpdaterConfig, ReadsEveryFlagInEitherSpelling) {
  for (const char* text : {R"({"dangerousInsecureTransportProtocol": true, "dangerousAcceptInvalidCerts": true,
                              "dangerousAcceptInvalidHostnames": true, "requireSignedVersion": true, "allowDowngrades": true})",
                           R"({"dangerous-insecure-transport-protocol": true, "dangerous-accept-invalid-certs": true,
                              "dangerous-accept-invalid-hostnames": true, "require-signed-version": true,
                              "allow-downgrades": true})"}) {
    auto config = parse_updater_config(json::parse(text));
    ASSERT_TRUE(config) << config.error();
    EXPECT_TRUE(config->dangerous_insecure_transport_protocol && config->dangerous_accept_invalid_certs &&
                config->dangerous_accept_invalid_hostnames && config->require_signed_version && config->allow_downgrades)
        << text;
  }
}

TEST(UpdaterConfig, InstallModesAndInstallerArguments) {
  struct Case {
    const char* windows;
    InstallMode mode;
  };
  const Case cases[] = {
      {R"({})", InstallMode::Passive},
      {R"({"installMode": "passive"})", InstallMode::Passive},
      {R"({"installMode": "basicUi"})", InstallMode::BasicUi},
      {R"({"installMode": "quiet", "installerArgs": ["/D=C:\\x", "/S"]})", InstallMode::Quiet},
  };
  for (const Case& c : cases) {
    auto config = parse_updater_config(json{{"windows", json::parse(c.windows)}});
    ASSERT_TRUE(config) << c.windows << ": " << config.error();
    EXPECT_EQ(config->windows.install_mode, c.mode) << c.windows;
  }
  auto with_args = parse_updater_config(json::parse(R"({"windows": {"installerArgs": ["/D=C:\\x", "/S"]}})"));
  ASSERT_TRUE(with_args);
  EXPECT_EQ(with_args->windows.installer_args, (std::vector<std::string>{"/D=C:\\x", "/S"}));
}

TEST(UpdaterConfig, EndpointsMustBeHttpsUnlessInsecureTransportIsAllowed) {
  struct Case {
    const char* section;
    std::optional<std::string> error;  // std::nullopt: accepted
  };
  const Case cases[] = {
      {R"({"endpoints": ["http://updates.test/latest.json"]})", kInsecure},
      {R"({"endpoints": ["https://a.test/", "ftp://b.test/"]})", kInsecure},
      {R"({"endpoints": ["HTTPS://a.test/x"]})", std::nullopt},
      {R"({"endpoints": ["http://127.0.0.1:8080/x"], "dangerousInsecureTransportProtocol": true})", std::nullopt},
      {R"({"endpoints": ["http://127.0.0.1:8080/x"], "dangerous-insecure-transport-protocol": true})", std::nullopt},
      {R"({"endpoints": ["https://a.test:99999/"]})", "invalid port number"},
      {R"({"endpoints": ["/relative"]})", "relative URL without a base"},
  };
  for (const Case& c : cases) {
    auto config = parse_updater_config(json::parse(c.section));
    if (c.error) {
      ASSERT_FALSE(config.has_value()) << c.section;
      EXPECT_EQ(config.error(), *c.error) << c.section;
    } else {
      EXPECT_TRUE(config.has_value()) << c.section << ": " << config.error();
    }
  }
}

TEST(UpdaterConfig, WrongTypesAndUnknownModesAreErrors) {
  for (const char* text : {R"([])", R"({"endpoints": "https://a.test/"})", R"({"endpoints": [1]})", R"({"pubkey": 1})",
                           R"({"windows": {"installMode": "silent"}})", R"({"windows": {"installMode": 1}})",
                           R"({"windows": {"installerArgs": "/S"}})", R"({"allowDowngrades": "yes"})",
                           R"({"windows": []})"}) {
    EXPECT_FALSE(parse_updater_config(json::parse(text)).has_value()) << text;
  }
}

TEST(UpdaterPlugin, AnInsecureEndpointFailsTheBuildWithItsText) {
  auto plugin = Builder().build();
  auto built = skiff::testing::make_test_app({.plugins = {plugin}, .edit_context = [](config::StartupContext& context) {
                                                context.config.plugins["updater"] =
                                                    json::parse(R"({"endpoints": ["http://u.test/x"]})");
                                              }});
  ASSERT_FALSE(built.has_value());
  EXPECT_NE(built.error().find(kInsecure), std::string::npos) << built.error();
}

TEST(UpdaterPlugin, HoldsTheParsedSection) {
  auto plugin = Builder().build();
  auto built = skiff::testing::make_test_app({.plugins = {plugin}, .edit_context = [](config::StartupContext& context) {
                                                context.config.plugins["updater"] = json::parse(
                                                    R"({"endpoints": ["https://u.test/latest.json"], "pubkey": "k"})");
                                              }});
  ASSERT_TRUE(built) << built.error();
  ASSERT_EQ(plugin->config().endpoints.size(), 1u);
  EXPECT_EQ(plugin->config().endpoints[0].href(), "https://u.test/latest.json");
  EXPECT_EQ(plugin->config().pubkey, "k");
}

}  // namespace
}  // namespace skiff::plugins::updater
