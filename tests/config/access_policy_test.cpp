// Page-command decisions and the opener's URL scope against the built policy.
#include "config/access_policy.h"

#include <gtest/gtest.h>

#include "mirva/deployment.h"

namespace config {
namespace {

const std::string kProd = mirva::deployment::kConsoleHost;
const std::string kDev = mirva::deployment::kDevConsoleHost;
const LocalOrigin kLocal{{}, "skiff://localhost/"};
constexpr std::string_view kRunKey = "run-key-123";

const AccessPolicy& policy() {
  static const AccessPolicy built = *build_access_policy();
  return built;
}

AccessDecision decide(std::string_view key, std::string_view url, std::string_view window = "main",
                      std::string_view webview = "main", std::string_view invoke_key = kRunKey) {
  return check_command_access(policy(), kLocal, CommandRequest{key, url, webview, window, invoke_key, kRunKey});
}

std::string describe(const AccessDecision& d) {
  if (std::holds_alternative<Dropped>(d)) return "dropped";
  if (const auto* r = std::get_if<Refused>(&d)) return "refused: " + r->text;
  const auto& dispatch = std::get<Dispatch>(d);
  return "dispatch " + dispatch.plugin + " " + dispatch.command + " grants=" + std::to_string(dispatch.grants.size());
}

struct DecisionCase {
  std::string name;
  std::string key;
  std::string url;
  std::string window;
  std::string expected;
};

class DecisionTable : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecisionTable, Decides) {
  const DecisionCase& c = GetParam();
  EXPECT_EQ(describe(decide(c.key, c.url, c.window, c.window)), c.expected) << c.url;
}

const std::string kDrag = "plugin:window|start_dragging";
const std::string kDragAllowed = "dispatch window start_dragging grants=1";
const std::string kDragRefused = "refused: Command plugin:window|start_dragging not allowed by ACL";

INSTANTIATE_TEST_SUITE_P(
    Origins, DecisionTable,
    ::testing::Values(
        DecisionCase{"ProdAnyPathQueryFragment", kDrag, "https://" + kProd + "/a/b?x=1#frag", "main", kDragAllowed},
        DecisionCase{"ProdRoot", kDrag, "https://" + kProd + "/", "main", kDragAllowed},
        DecisionCase{"DevConsole", kDrag, "https://" + kDev + "/login", "main", kDragAllowed},
        DecisionCase{"DefaultPortWritten", kDrag, "https://" + kProd + ":443/x", "main", kDragAllowed},
        DecisionCase{"UserInfoIsFree", kDrag, "https://u:p@" + kProd + "/x", "main", kDragAllowed},
        DecisionCase{"PlainHttp", kDrag, "http://" + kProd + "/", "main", kDragRefused},
        DecisionCase{"OtherPort", kDrag, "https://" + kProd + ":8443/", "main", kDragRefused},
        DecisionCase{"Subdomain", kDrag, "https://www." + kProd + "/", "main", kDragRefused},
        DecisionCase{"HostPrefixOnly", kDrag, "https://" + kProd + ".evil.example/", "main", kDragRefused},
        DecisionCase{"ThirdHost", kDrag, "https://example.com/", "main", kDragRefused},
        DecisionCase{"NotAUrl", kDrag, "not a url", "main", kDragRefused},
        DecisionCase{"WindowCapitalised", kDrag, "https://" + kProd + "/", "Main", kDragRefused},
        DecisionCase{"WindowOther", kDrag, "https://" + kProd + "/", "main2", kDragRefused},
        DecisionCase{"LocalSkiffScheme", kDrag, "skiff://localhost/index.html", "main", kDragAllowed},
        // Nothing of ours answers at the protocol's loopback host on a
        // backend that serves the protocol under its own scheme: whatever
        // server listens there is remote, on any port.
        DecisionCase{"ProtocolHostOverHttps", kDrag, "https://skiff.localhost/", "main", kDragRefused},
        DecisionCase{"ProtocolHostOverHttp", kDrag, "http://skiff.localhost/x", "main", kDragRefused},
        DecisionCase{"ProtocolHostOnLoopbackPort", kDrag, "http://skiff.localhost:8123/", "main", kDragRefused},
        DecisionCase{"ProtocolHostOverWs", kDrag, "ws://skiff.localhost/", "main", kDragRefused},
        DecisionCase{"ProtocolHostOverFtp", kDrag, "ftp://skiff.localhost/x", "main", kDragRefused},
        DecisionCase{"ProtocolHostOverOwnScheme", kDrag, "skiff://skiff.localhost/", "main", kDragRefused},
        DecisionCase{"LocalOtherPort", kDrag, "skiff://localhost:99/", "main", kDragRefused},
        DecisionCase{"OtherLocalhost", kDrag, "https://other.localhost/", "main", kDragRefused},
        DecisionCase{"LocalWrongWindow", kDrag, "skiff://localhost/", "Main", kDragRefused},
        DecisionCase{"UngrantedKey", "plugin:opener|open_path", "https://" + kProd + "/", "main",
                     "refused: Command plugin:opener|open_path not allowed by ACL"},
        DecisionCase{"KeyIsCaseSensitive", "plugin:window|Start_dragging", "https://" + kProd + "/", "main",
                     "refused: Command plugin:window|Start_dragging not allowed by ACL"},
        DecisionCase{"Version", "plugin:app|version", "https://" + kProd + "/", "main",
                     "dispatch app version grants=1"},
        DecisionCase{"NotificationGrantedEvenIfNotProvided", "plugin:notification|batch", "https://" + kDev + "/",
                     "main", "dispatch notification batch grants=1"},
        DecisionCase{"OpenUrl", "plugin:opener|open_url", "skiff://localhost/", "main",
                     "dispatch opener open_url grants=1"},
        DecisionCase{"BareKeyFromConsole", "do_thing", "https://" + kProd + "/", "main",
                     "refused: Command do_thing not allowed by ACL"},
        DecisionCase{"BareKeyFromLocal", "do_thing", "skiff://localhost/", "main",
                     "refused: Command do_thing not found"},
        DecisionCase{"ChannelFetchPassesWithoutGrants", "plugin:__SKIFF_CHANNEL__|fetch", "https://example.com/",
                     "other", "dispatch __SKIFF_CHANNEL__ fetch grants=0"},
        DecisionCase{"ChannelOtherCommandGated", "plugin:__SKIFF_CHANNEL__|send", "https://" + kProd + "/", "main",
                     "refused: Command plugin:__SKIFF_CHANNEL__|send not allowed by ACL"},
        DecisionCase{"UngrantedPluginKeyFromLocal", "plugin:nope|x", "skiff://localhost/", "main",
                     "refused: Command plugin:nope|x not allowed by ACL"}),
    [](const auto& info) { return info.param.name; });

TEST(CheckCommandAccess, WrongInvokeKeyIsDroppedBeforeAnythingElse) {
  EXPECT_EQ(describe(decide(kDrag, "https://" + kProd + "/", "main", "main", "stale-key")), "dropped");
  EXPECT_EQ(describe(decide("plugin:opener|open_path", "https://x.example/", "x", "x", "")), "dropped");
}

TEST(CheckCommandAccess, ProtocolHostIsLocalOnlyOnABackendServingIt) {
  // A backend that serves its protocol at http(s)://<protocol>.localhost.
  const LocalOrigin served{{"skiff"}, "http://skiff.localhost/"};
  auto decide_served = [&](std::string_view url) {
    return describe(check_command_access(policy(), served, CommandRequest{kDrag, url, "main", "main", kRunKey, kRunKey}));
  };
  EXPECT_EQ(decide_served("https://skiff.localhost/"), kDragAllowed);
  EXPECT_EQ(decide_served("http://skiff.localhost/x"), kDragAllowed);
  EXPECT_EQ(decide_served("ws://skiff.localhost/"), kDragRefused);
  EXPECT_EQ(decide_served("https://other.localhost/"), kDragRefused);
  EXPECT_EQ(decide_served("skiff://localhost/"), kDragRefused);
}

TEST(CheckCommandAccess, WebviewGlobsAreEmptySoTheWindowLabelDecides) {
  const auto d = check_command_access(policy(), kLocal,
                                      CommandRequest{kDrag, "https://" + kProd + "/", "other", "main", kRunKey, kRunKey});
  EXPECT_EQ(describe(d), kDragAllowed);
  const auto refused = check_command_access(
      policy(), kLocal, CommandRequest{kDrag, "https://" + kProd + "/", "main", "other", kRunKey, kRunKey});
  EXPECT_EQ(describe(refused), kDragRefused);
}

TEST(CheckCommandAccess, DispatchCarriesTheMatchingGrantAndSplitsAtTheFirstBar) {
  const auto d = decide("plugin:window|start_dragging", "https://" + kDev + "/");
  const auto& dispatch = std::get<Dispatch>(d);
  ASSERT_EQ(dispatch.grants.size(), 1u);
  const auto& origin = std::get<OriginPattern>(dispatch.grants[0]->origin);
  EXPECT_EQ(origin.text, "https://" + kDev + "/*");

  // A key with a further "|" names the command up to it; it has no grant.
  AccessPolicy with_extra = *build_access_policy();
  with_extra.allowedCommands["plugin:window|start_dragging|x"] = with_extra.allowedCommands.at(kDrag);
  const auto extra = check_command_access(
      with_extra, kLocal, CommandRequest{"plugin:window|start_dragging|x", "skiff://localhost/", "main", "main", kRunKey, kRunKey});
  EXPECT_EQ(describe(extra), kDragAllowed);
}

TEST(CheckCommandAccess, AppManifestGatesBareKeysFromLocalContent) {
  AccessPolicy gated = *build_access_policy();
  gated.appManifestPresent = true;
  const auto d = check_command_access(gated, kLocal,
                                      CommandRequest{"do_thing", "skiff://localhost/", "main", "main", kRunKey, kRunKey});
  EXPECT_EQ(describe(d), "refused: Command do_thing not allowed by ACL");
}

TEST(CheckCommandAccess, DeniedCommandWithMatchingOriginRemovesEveryGrant) {
  AccessPolicy denied = *build_access_policy();
  denied.deniedCommands[kDrag].push_back(AccessGrant{LocalContentOrigin{}, {}, {}, std::nullopt});
  EXPECT_EQ(describe(check_command_access(
                denied, kLocal, CommandRequest{kDrag, "skiff://localhost/", "main", "main", kRunKey, kRunKey})),
            kDragRefused);
  // The deny names local content only: remote callers keep their grants.
  EXPECT_EQ(describe(check_command_access(
                denied, kLocal, CommandRequest{kDrag, "https://" + kProd + "/", "main", "main", kRunKey, kRunKey})),
            kDragAllowed);
}

TEST(RefusalTexts, NameWhatWasMissing) {
  EXPECT_EQ(plugin_not_found("deep-link"), "plugin deep-link not found");
  EXPECT_EQ(command_not_found("batch"), "Command batch not found");
}

TEST(BuildAccessPolicy, HoldsTwentyThreeKeysWithThreeGrantsEach) {
  const AccessPolicy& p = policy();
  ASSERT_EQ(p.allowedCommands.size(), 23u);
  EXPECT_EQ(p.allowedCommands.begin()->first, "plugin:app|version");
  EXPECT_EQ(p.allowedCommands.rbegin()->first, "plugin:window|toggle_maximize");
  for (const auto& [key, grants] : p.allowedCommands) {
    ASSERT_EQ(grants.size(), 3u) << key;
    EXPECT_TRUE(std::holds_alternative<LocalContentOrigin>(grants[0].origin));
    EXPECT_EQ(std::get<OriginPattern>(grants[1].origin).text, "https://" + kDev + "/*");
    EXPECT_EQ(std::get<OriginPattern>(grants[2].origin).text, "https://" + kProd + "/*");
    for (const AccessGrant& g : grants) {
      ASSERT_EQ(g.windowGlobs.size(), 1u);
      EXPECT_EQ(g.windowGlobs[0].pattern(), "main");
      EXPECT_TRUE(g.webviewGlobs.empty());
      EXPECT_FALSE(g.scopeId);
    }
  }
  EXPECT_TRUE(p.deniedCommands.empty());
  EXPECT_TRUE(p.commandScopes.empty());
  EXPECT_FALSE(p.appManifestPresent);
  ASSERT_EQ(p.globalScopes.size(), 1u);
  const AccessScope& opener = p.globalScopes.at("opener");
  EXPECT_EQ(nlohmann::json(opener.allow).dump(),
            R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
  // Each entry's glob is compiled with the policy; checks only match.
  for (const ScopeEntry& entry : opener.allow) {
    ASSERT_TRUE(entry.url_glob()) << entry.value().dump();
    EXPECT_EQ(entry.url_glob()->pattern(), entry.value().at("url"));
  }
  EXPECT_TRUE(opener.deny.empty());
}

struct OriginPatternCase {
  std::string text;
  std::string url;
  bool accepted;
};
void PrintTo(const OriginPatternCase& c, std::ostream* out) { *out << c.text << " against " << c.url; }

class OriginPatternDefaults : public ::testing::TestWithParam<OriginPatternCase> {};

// A query or fragment left unwritten or empty, and a path left unwritten,
// empty or "/", accept anything; what is written still binds.
TEST_P(OriginPatternDefaults, Accepts) {
  const OriginPatternCase& c = GetParam();
  auto pattern = parse_origin_pattern(c.text);
  ASSERT_TRUE(pattern) << c.text << ": " << pattern.error();
  EXPECT_EQ(pattern->text, c.text);
  EXPECT_EQ(pattern->test(c.url), c.accepted) << c.text << " against " << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OriginPatternDefaults,
    ::testing::Values(OriginPatternCase{"https://h.example", "https://h.example/a/b?q=1#f", true},
                      OriginPatternCase{"https://h.example/", "https://h.example/a/b?q=1#f", true},
                      OriginPatternCase{"https://h.example/*?#", "https://h.example/a?q=1#f", true},
                      OriginPatternCase{"https://h.example/p", "https://h.example/p?q=1#f", true},
                      OriginPatternCase{"https://h.example/p", "https://h.example/other", false},
                      OriginPatternCase{"https://h.example/*?x=1", "https://h.example/a?x=2", false},
                      OriginPatternCase{"https://h.example/*#top", "https://h.example/a#end", false},
                      OriginPatternCase{"https://h.example/", "http://h.example/", false},
                      OriginPatternCase{"https://h.example/", "https://h.example:8443/", false},
                      OriginPatternCase{"https://h.example/", "https://g.example/", false}));

TEST(OriginPatternDefaults, ARelativeTextDoesNotParse) {
  auto relative = parse_origin_pattern("/only/a/path");
  ASSERT_FALSE(relative);
  EXPECT_NE(relative.error().find("/only/a/path"), std::string::npos);
}

TEST(BuildAccessPolicy, BadLiteralsFailWithTheParseError) {
  PolicyLiterals bad_glob = shipped_policy_literals();
  bad_glob.window_glob = "[main";
  auto glob_result = build_access_policy(bad_glob);
  ASSERT_FALSE(glob_result);
  EXPECT_NE(glob_result.error().find("[main"), std::string::npos);

  PolicyLiterals bad_pattern = shipped_policy_literals();
  bad_pattern.console_pattern = "https://exa mple.com:99999/*";
  auto pattern_result = build_access_policy(bad_pattern);
  ASSERT_FALSE(pattern_result);
  EXPECT_NE(pattern_result.error().find("exa mple"), std::string::npos);
}

TEST(OriginPatternSharing, CopiesOfAGrantShareTheCompiledPattern) {
  auto pattern = parse_origin_pattern("https://" + kProd + "/*");
  ASSERT_TRUE(pattern);
  AccessGrant grant{*pattern, {}, {}, std::nullopt};
  AccessGrant copy = grant;
  EXPECT_EQ(std::get<OriginPattern>(copy.origin).pattern.get(), std::get<OriginPattern>(grant.origin).pattern.get());
  EXPECT_EQ(std::get<OriginPattern>(grant.origin).pattern.use_count(), 3);
}

struct OpenUrlCase {
  std::string url;
  std::optional<std::string> with;
  std::optional<std::string> refusal;  // absent: opened
};

class OpenUrlScope : public ::testing::TestWithParam<OpenUrlCase> {};

TEST_P(OpenUrlScope, AllowsOnlyTheFourSchemesAndNoProgram) {
  const OpenUrlCase& c = GetParam();
  std::optional<std::string_view> with;
  if (c.with) with = *c.with;
  const auto d = decide("plugin:opener|open_url", "https://" + kProd + "/");
  const auto& grants = std::get<Dispatch>(d).grants;
  auto result = check_open_url_scope(policy(), grants, c.url, with);
  if (c.refusal) {
    ASSERT_FALSE(result) << c.url;
    EXPECT_EQ(result.error(), *c.refusal);
  } else {
    EXPECT_TRUE(result) << c.url;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, OpenUrlScope,
    ::testing::Values(
        OpenUrlCase{"https://example.com/a?b#c", std::nullopt, std::nullopt},
        OpenUrlCase{"http://example.com", std::nullopt, std::nullopt},
        OpenUrlCase{"mailto:a@example.com", std::nullopt, std::nullopt},
        OpenUrlCase{"tel:+821012345678", std::nullopt, std::nullopt},
        OpenUrlCase{"https://", std::nullopt, std::nullopt},
        OpenUrlCase{"HTTPS://example.com", std::nullopt, "Not allowed to open url HTTPS://example.com"},
        OpenUrlCase{"Mailto:a@b", std::nullopt, "Not allowed to open url Mailto:a@b"},
        OpenUrlCase{"file:///etc/passwd", std::nullopt, "Not allowed to open url file:///etc/passwd"},
        OpenUrlCase{"javascript:alert(1)", std::nullopt, "Not allowed to open url javascript:alert(1)"},
        OpenUrlCase{" https://example.com", std::nullopt, "Not allowed to open url  https://example.com"},
        OpenUrlCase{"https:example.com", std::nullopt, "Not allowed to open url https:example.com"},
        OpenUrlCase{"", std::nullopt, "Not allowed to open url "},
        OpenUrlCase{"https://example.com", "firefox", "Not allowed to open url https://example.com with firefox"},
        OpenUrlCase{"file:///x", "", "Not allowed to open url file:///x with "}));

TEST(OpenUrlScope, DenyEntriesWinOverAllowEntries) {
  AccessPolicy p = *build_access_policy();
  p.globalScopes.at("opener").deny.emplace_back(nlohmann::json{{"url", "https://blocked.example/*"}});
  EXPECT_TRUE(check_open_url_scope(p, {}, "https://fine.example/", std::nullopt));
  EXPECT_FALSE(check_open_url_scope(p, {}, "https://blocked.example/x", std::nullopt));
}

TEST(OpenUrlScope, CommandScopesOfTheGrantsComeFirst) {
  AccessPolicy p = *build_access_policy();
  p.commandScopes[7].allow.emplace_back(nlohmann::json{{"url", "file:///docs/*"}});
  AccessGrant scoped{LocalContentOrigin{}, {}, {}, 7};
  const AccessGrant* grants[] = {&scoped};
  EXPECT_TRUE(check_open_url_scope(p, grants, "file:///docs/a.pdf", std::nullopt));
  EXPECT_FALSE(check_open_url_scope(p, {}, "file:///docs/a.pdf", std::nullopt));
}

}  // namespace
}  // namespace config
