// One update pass against a scripted HTTP client: endpoint order and the
// remembered failure, the override, the download, and what is stored.
#include "update/check_pass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "signing.h"

namespace update {
namespace {

using testing::TestSigner;

constexpr std::string_view kPackage = "MZ installer";

// Answers by URL; unknown URLs fail in transport, broken ones fail as given.
class ScriptedHttp : public HttpClient {
 public:
  std::map<std::string, HttpResponse> answers;
  std::map<std::string, HttpError> broken;
  std::vector<std::pair<std::string, std::string>> requests;  // url, accept

  std::expected<HttpResponse, HttpError> get(const std::string& url, std::string_view accept) override {
    requests.emplace_back(url, std::string(accept));
    if (const auto b = broken.find(url); b != broken.end()) return std::unexpected(b->second);
    const auto it = answers.find(url);
    if (it == answers.end()) return std::unexpected(HttpError{HttpFailure::Request, url});
    HttpResponse r = it->second;
    if (r.url.empty()) r.url = url;
    return r;
  }
};

class FakePassEnvironment : public PassEnvironment {
 public:
  ScriptedHttp scripted;
  std::optional<std::string> override_url;
  std::vector<std::string> lines;
  int announcements = 0;

  HttpClient& http() override { return scripted; }
  std::optional<std::string> update_url_override() override { return override_url; }
  std::expected<std::filesystem::path, std::string> current_exe() override { return "/opt/mirva/mirva-desk"; }
  void write_error_line(std::string_view line) override { lines.emplace_back(line); }
  void announce() override { ++announcements; }
};

HttpResponse answer(long status, std::string_view body) {
  return HttpResponse{status, "", std::vector<std::uint8_t>(body.begin(), body.end())};
}

class CheckPass : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.endpoints = {"https://updates.example/desktop/latest.json"};
    settings.pubkey = signer.pubkey();
    settings.current_version = "0.2.2";
    settings.target = PlatformTarget{"windows", "x86_64", std::nullopt, std::nullopt};
  }
  std::string manifest(std::string_view version, std::string_view url = "https://dl.example/p.exe") {
    return R"({"version":")" + std::string(version) + R"(","platforms":{"windows-x86_64":{"url":")" +
           std::string(url) + R"(","signature":")" + signer.sign(kPackage, version) + R"("}}})";
  }
  std::expected<void, std::string> pass() { return run_check_pass(&pending, settings, env); }

  TestSigner signer;
  UpdaterSettings settings;
  FakePassEnvironment env;
  PendingUpdate pending;
};

TEST_F(CheckPass, DownloadsVerifiesLogsStoresAndAnnounces) {
  env.scripted.answers[settings.endpoints[0]] = answer(200, manifest("v0.2.3"));
  env.scripted.answers["https://dl.example/p.exe"] = answer(200, kPackage);
  ASSERT_TRUE(pass());
  EXPECT_THAT(env.lines, ::testing::ElementsAre("[updater] 0.2.3 내려받음\n"));
  EXPECT_EQ(env.announcements, 1);
  auto stored = pending.take();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->first.version, "0.2.3");
  EXPECT_EQ(std::string(stored->second.begin(), stored->second.end()), kPackage);
  EXPECT_THAT(env.scripted.requests,
              ::testing::ElementsAre(::testing::Pair(settings.endpoints[0], "application/json"),
                                     ::testing::Pair("https://dl.example/p.exe", "application/octet-stream")));
}

TEST_F(CheckPass, PendingUpdateIsOnlyAnnouncedAgain) {
  pending.store(PendingPair(AvailableUpdate{.version = "0.2.3"}, {}));
  ASSERT_TRUE(pass());
  EXPECT_TRUE(env.scripted.requests.empty());
  EXPECT_TRUE(env.lines.empty());
  EXPECT_EQ(env.announcements, 1);
}

TEST_F(CheckPass, FailuresEndWithTheirTextsAndStoreNothing) {
  const std::string ep1 = "https://one.example/latest.json";
  const std::string ep2 = "https://two.example/latest.json";
  const struct {
    const char* what;
    std::vector<std::string> endpoints;
    std::map<std::string, HttpResponse> answers;
    std::string error;
    std::map<std::string, HttpError> broken = {};  // answers whose body broke off
  } cases[] = {
      {"unreachable then 404", {ep1, ep2}, {{ep2, answer(404, "")}}, "error sending request for url (" + ep1 + ")"},
      {"404 only", {ep1}, {{ep1, answer(404, "")}}, "Could not fetch a valid release JSON from the remote"},
      {"invalid then 404", {ep1, ep2}, {{ep1, answer(200, R"({"version":"0.2.3"})")}, {ep2, answer(500, "")}},
       "the `url` field was not set on the updater response"},
      {"not JSON ends the check", {ep1, ep2}, {{ep1, answer(200, "<html>")}, {ep2, answer(200, manifest("0.2.3"))}},
       "error decoding response body for url (" + ep1 + ")"},
      {"trailing garbage", {ep1}, {{ep1, answer(200, "{} {}")}}, "error decoding response body for url (" + ep1 + ")"},
      {"no endpoints", {}, {}, "Updater does not have any endpoints set."},
      {"no platform", {ep1},
       {{ep1, answer(200, R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"https://a/","signature":"s"}}})")}},
       "None of the fallback platforms `[\"windows-x86_64\"]` were found in the response `platforms` object"},
      {"download 404", {ep1}, {{ep1, answer(200, manifest("0.2.3"))}, {"https://dl.example/p.exe", answer(404, "x")}},
       "`Download request failed with status: 404 Not Found`"},
      {"download unreachable", {ep1}, {{ep1, answer(200, manifest("0.2.3"))}},
       "error sending request for url (https://dl.example/p.exe)"},
      {"truncated package", {ep1},
       {{ep1, answer(200, manifest("0.2.3"))}, {"https://dl.example/p.exe", answer(200, kPackage.substr(0, 5))}},
       "The signature verification failed"},
      {"hostless download", {ep1}, {{ep1, answer(200, manifest("0.2.3", "data:,x"))}}, "builder error for url (data:,x)"},
      {"byte-order mark is not JSON", {ep1, ep2},
       {{ep1, answer(200, "\xEF\xBB\xBF" + manifest("0.2.3"))}, {ep2, answer(200, manifest("0.2.3"))}},
       "error decoding response body for url (" + ep1 + ")"},
      {"2xx body broken ends the check", {ep1, ep2},
       {{ep2, answer(200, manifest("0.2.3"))}, {"https://dl.example/p.exe", answer(200, kPackage)}},
       "request or response body error for url (" + ep1 + ")", {{ep1, HttpError{HttpFailure::Body, ep1}}}},
      {"download 200 body broken", {ep1}, {{ep1, answer(200, manifest("0.2.3"))}},
       "request or response body error for url (https://dl.example/p.exe)",
       {{"https://dl.example/p.exe", HttpError{HttpFailure::Body, "https://dl.example/p.exe"}}}},
      {"repeated version", {ep1, ep2},
       {{ep1, answer(200, R"({"version":"0.2.3","version":"0.2.1","url":"https://a/","signature":"s"})")},
        {ep2, answer(404, "")}},
       "duplicate field `version`"},
  };
  for (const auto& c : cases) {
    FakePassEnvironment fresh;
    fresh.scripted.answers = c.answers;
    fresh.scripted.broken = c.broken;
    UpdaterSettings s = settings;
    s.endpoints = c.endpoints;
    PendingUpdate empty;
    auto got = run_check_pass(&empty, s, fresh);
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error(), c.error) << c.what;
    EXPECT_FALSE(empty.has_update()) << c.what;
    EXPECT_TRUE(fresh.lines.empty()) << c.what;
    EXPECT_EQ(fresh.announcements, 0) << c.what;
  }
}

TEST_F(CheckPass, NoUpdateWhenNothingNewerOr204) {
  const std::string ep2 = "https://two.example/latest.json";
  env.scripted.answers[settings.endpoints[0]] = answer(204, "");
  env.scripted.answers[ep2] = answer(200, manifest("0.3.0"));
  settings.endpoints.push_back(ep2);
  ASSERT_TRUE(pass());
  EXPECT_EQ(env.scripted.requests.size(), 1u);  // later endpoints are not tried

  FakePassEnvironment same;
  same.scripted.answers[settings.endpoints[0]] =
      answer(200, R"({"version":"0.2.2","platforms":{"linux-x86_64":{"url":"https://a/","signature":"s"}}})");
  EXPECT_TRUE(run_check_pass(&pending, settings, same));
  EXPECT_FALSE(pending.has_update());
  EXPECT_TRUE(same.lines.empty());
}

TEST_F(CheckPass, ManifestsNestedBeyondTheLimitAreNotReadAsJson) {
  // An ignored member nested deeper than any manifest needs: a copy or a
  // print of such a value would recurse once per level, so it is refused as
  // the reader's failure, however deep, and the check ends there.
  const auto nested = [](std::size_t depth) {
    return R"({"version":"0.2.3","url":"https://dl.example/p.exe","signature":"s","x":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  const std::string ep2 = "https://two.example/latest.json";
  for (const std::size_t depth : {base::kMaxJsonNesting, std::size_t{1'000'000}}) {
    FakePassEnvironment fresh;
    fresh.scripted.answers[settings.endpoints[0]] = answer(200, nested(depth));
    fresh.scripted.answers[ep2] = answer(200, manifest("0.2.3"));
    UpdaterSettings s = settings;
    s.endpoints.push_back(ep2);
    auto got = run_check_pass(&pending, s, fresh);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "error decoding response body for url (" + settings.endpoints[0] + ")") << depth;
  }
  // One level less, the outer object included, is read: the manifest is
  // valid and the (unsigned) download is asked for.
  env.scripted.answers[settings.endpoints[0]] = answer(200, nested(base::kMaxJsonNesting - 1));
  auto got = pass();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "error sending request for url (https://dl.example/p.exe)");
}

TEST_F(CheckPass, OverrideUrlReplacesEndpoints) {
  const struct {
    std::optional<std::string> value;
    std::optional<std::string> error;  // nothing: the request URL below is asked
    std::string requested;
  } cases[] = {
      {"", "relative URL without a base", ""},
      {"http://updates.example/x.json", "The configured updater endpoint must use a secure protocol like `https`.", ""},
      {"HTTPS://o.example/{{target}}/{{arch}}/{{current_version}}?v={{current_version}}&b={{bundle_type}}", std::nullopt,
       "https://o.example/windows/x86_64/0.2.2?v=0.2.2&b=unknown"},
      {std::nullopt, std::nullopt, "https://updates.example/desktop/latest.json"},
  };
  for (const auto& c : cases) {
    FakePassEnvironment fresh;
    fresh.override_url = c.value;
    auto got = run_check_pass(&pending, settings, fresh);
    ASSERT_FALSE(got);
    if (c.error) {
      EXPECT_EQ(got.error(), *c.error);
      EXPECT_TRUE(fresh.scripted.requests.empty());
    } else {
      ASSERT_EQ(fresh.scripted.requests.size(), 1u);
      EXPECT_EQ(fresh.scripted.requests[0].first, c.requested);
    }
  }
}

TEST(EndpointTemplate, EncodesTheVersionAndBothBraceForms) {
  const PlatformTarget t{"windows", "x86_64", std::nullopt, "msi"};
  EXPECT_EQ(expand_endpoint_template("https://a/%7B%7Bcurrent_version%7D%7D/{{bundle_type}}", "1.0.0+b\x7f\xc3\xa9", t),
            "https://a/1.0.0%2Bb%7F%C3%A9/msi");
}

}  // namespace
}  // namespace update
