// Release manifests of both forms, their invalid cases, the version rule and
// the platform entry.
#include "update/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace update {
namespace {

using nlohmann::json;

const PlatformTarget kWindows{"windows", "x86_64", std::nullopt, std::nullopt};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ReleaseManifest, ReadsBothForms) {
  auto multi = parse_release_manifest(json::parse(R"({"version":"v0.2.3","notes":"n","pub_date":"2024-05-01T12:00:00Z",
      "platforms":{"windows-x86_64":{"url":"https://u.example/a.exe","signature":"c2ln","extra":1}}})"));
  ASSERT_TRUE(multi) << multi.error();
  EXPECT_EQ(multi->version.to_string(), "0.2.3");
  EXPECT_EQ(multi->notes, "n");
  EXPECT_EQ(select_platform_entry(*multi, kWindows)->url, "https://u.example/a.exe");

  auto single = parse_release_manifest(
      json::parse(R"({"name":"1.0.0-rc.1+b7","url":"https://u.example/x","signature":"s","pub_date":null})"));
  ASSERT_TRUE(single) << single.error();
  EXPECT_EQ(single->version.to_string(), "1.0.0-rc.1+b7");
  const auto entry = select_platform_entry(*single, kWindows);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->signature, "s");
}

TEST(ReleaseManifest, InvalidManifestsSayWhy) {
  const struct {
    const char* manifest;
    std::string error;
  } cases[] = {
      {R"({"url":"https://a/","signature":"s"})", "missing field `version`"},
      {R"({"version":"0.2.3","name":"0.2.3","url":"https://a/","signature":"s"})", "duplicate field `version`"},
      {R"({"version":"0.2.3"})", "the `url` field was not set on the updater response"},
      {R"({"version":"0.2.3","signature":"s"})", "the `url` field was not set on the updater response"},
      {R"({"version":"0.2.3","url":"https://a/"})", "the `signature` field was not set on the updater response"},
      {R"({"version":"0.2.3","url":"nope","signature":"s"})", "relative URL without a base"},
      {R"({"version":5,"url":"https://a/","signature":"s"})", "invalid type: integer `5`, expected a string"},
      {R"({"version":"0.2.3","notes":true,"url":"https://a/","signature":"s"})",
       "invalid type: boolean `true`, expected a string"},
      {R"({"version":"0.2.3","platforms":{"windows-x86_64":{"url":"https://a/"}}})", "missing field `signature`"},
      {R"({"version":"0.2.3","platforms":{"linux-x86_64":{"signature":"s"}}})", "missing field `url`"},
      // Unused in the multi-platform form, but still of the wrong type.
      {R"({"version":"0.2.3","url":5,"platforms":{}})", "invalid type: integer `5`, expected a string"},
      {R"({"version":"0.2.3","signature":["s"],"platforms":{}})", "invalid type: sequence, expected a string"},
      // A repeated member would otherwise be read as its last value.
      {R"({"version":"0.2.3","version":"0.2.1","url":"https://a/","signature":"s"})", "duplicate field `version`"},
      {R"({"name":"0.2.3","name":"0.2.1","url":"https://a/","signature":"s"})", "duplicate field `version`"},
      {R"({"version":"0.2.3","url":"https://a/","url":"https://b/","signature":"s"})", "duplicate field `url`"},
      {R"({"version":"0.2.3","url":"https://a/","signature":"s","signature":"t"})", "duplicate field `signature`"},
      {R"({"version":"0.2.3","notes":"a","notes":null,"url":"https://a/","signature":"s"})", "duplicate field `notes`"},
      {R"({"version":"0.2.3","pub_date":null,"pub_date":null,"url":"https://a/","signature":"s"})",
       "duplicate field `pub_date`"},
      {R"({"version":"0.2.3","platforms":{},"platforms":{}})", "duplicate field `platforms`"},
      {R"({"version":"0.2.3","platforms":{"windows-x86_64":{"url":"https://a/","signature":"s"},
          "windows-x86_64":{"url":"https://b/","signature":"s"}}})", "duplicate field `windows-x86_64`"},
      {R"({"version":"0.2.3","platforms":{"w":{"url":"https://a/","url":"https://b/","signature":"s"}}})",
       "duplicate field `url`"},
      {R"({"version":"0.2.3","platforms":{"w":{"url":"https://a/","signature":"s","signature":"t"}}})",
       "duplicate field `signature`"},
  };
  for (const auto& c : cases) {
    auto got = read_release_manifest(bytes(c.manifest));
    ASSERT_FALSE(got) << c.manifest;
    EXPECT_EQ(got.error().kind, ManifestFailure::Invalid) << c.manifest;
    EXPECT_EQ(got.error().reason, c.error) << c.manifest;
  }
  // The version parser's and the date parser's own messages: any text, but a failure.
  for (const char* bad : {R"({"version":"V0.2.3","url":"https://a/","signature":"s"})",
                          R"({"version":"0.2","url":"https://a/","signature":"s"})",
                          R"({"version":"0.2.3","pub_date":"2024-13-01T00:00:00Z","url":"https://a/","signature":"s"})",
                          R"({"version":"0.2.3","pub_date":"yesterday","url":"https://a/","signature":"s"})"}) {
    EXPECT_FALSE(parse_release_manifest(json::parse(bad))) << bad;
  }
}

TEST(ReleaseManifest, RepeatsOfUnreadMembersAndBodiesThatAreNotJson) {
  // Members that are not read may repeat, at the top and in entries alike.
  EXPECT_TRUE(read_release_manifest(bytes(R"({"x":1,"x":2,"version":"0.2.3","platforms":{"w":
      {"url":"https://a/","signature":"s","extra":1,"extra":2}},"y":{"z":1,"z":2}})")));
  // Many repeats inside a member with a long key cost no copy of that key each.
  std::string many = R"({"version":"0.2.3","url":"https://a/","signature":"s",")" + std::string(1 << 20, 'k') + R"(":{)";
  for (int i = 0; i < 100'000; ++i) many += R"("a":1,)";
  EXPECT_TRUE(read_release_manifest(bytes(many + R"("a":1}})")));
  for (const char* body : {"", "<html>", "{} {}", "\xEF\xBB\xBF{}", "{\"version\":\"\xC3(\"}"}) {
    auto got = read_release_manifest(bytes(body));
    ASSERT_FALSE(got) << body;
    EXPECT_EQ(got.error().kind, ManifestFailure::NotJson) << body;
  }
}

TEST(ReleaseManifest, PublicationDatesFollowRfc3339) {
  for (const char* ok : {"2024-05-01T12:00:00Z", "2024-02-29t23:59:60.123+09:00", "2024-05-01 12:00:00-00:30"}) {
    EXPECT_TRUE(check_rfc3339_date_time(ok)) << ok;
  }
  for (const char* bad : {"2023-02-29T00:00:00Z", "2024-05-01T12:00:00", "2024-05-01T24:00:00Z", "2024-05-01",
                          "2024-05-01T12:00:00.Z", "2024-05-01T12:00:00+0900", "2024-05-01T12:00:00Zjunk"}) {
    EXPECT_FALSE(check_rfc3339_date_time(bad)) << bad;
  }
}

TEST(VersionRule, OnlyNewerReleasesAreUpdates) {
  const auto running = base::SemVer::parse("0.2.2").value();
  const struct {
    const char* release;
    bool update;
  } cases[] = {
      {"v0.2.3", true},      {"0.2.2", false},       {"0.2.1", false},         {"0.2.3-beta.1", true},
      {"0.2.2-rc.1", false}, {"0.2.2+build.1", true}, {"vv1.0.0", true},       {"0.10.0", true},
  };
  for (const auto& c : cases) {
    const auto release = parse_release_version(c.release);
    ASSERT_TRUE(release) << c.release;
    EXPECT_EQ(is_update(*release, running, Downgrades::Refused), c.update) << c.release;
  }
  EXPECT_FALSE(parse_release_version("V0.2.3"));
  EXPECT_TRUE(is_update(base::SemVer::parse("0.2.1").value(), running, Downgrades::Allowed));
  EXPECT_FALSE(is_update(running, running, Downgrades::Allowed));
}

TEST(PlatformEntry, MissingKeysNameTheCandidates) {
  auto manifest = parse_release_manifest(json::parse(
      R"({"version":"0.2.3","platforms":{"linux-x86_64":{"url":"https://a/l","signature":"s"},
          "windows-x86_64-msi":{"url":"https://a/m","signature":"s"}}})"));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(select_platform_entry(*manifest, kWindows).error(),
            "None of the fallback platforms `[\"windows-x86_64\"]` were found in the response `platforms` object");
  PlatformTarget nsis = kWindows;
  nsis.installer_kind = "nsis";
  EXPECT_EQ(select_platform_entry(*manifest, nsis).error(),
            "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
            "response `platforms` object");
  PlatformTarget msi = kWindows;
  msi.installer_kind = "msi";
  EXPECT_EQ(select_platform_entry(*manifest, msi)->url, "https://a/m");
  PlatformTarget custom = kWindows;
  custom.custom_target = "beos";
  EXPECT_EQ(select_platform_entry(*manifest, custom).error(),
            "the platform `beos` was not found in the response `platforms` object");
  EXPECT_EQ(select_platform_entry(*manifest, PlatformTarget{"linux", "x86_64", {}, {}})->url, "https://a/l");
}

// The CPU of the build as the platform keys name it, whichever way a target
// triple or CMake spells it.
TEST(PlatformEntry, ArchitectureNamesAreThoseOfThePlatformKeys) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"x86_64", "x86_64"},    {"amd64", "x86_64"},     {"AMD64", "x86_64"}, {"x64", "x86_64"},
      {"i386", "i686"},        {"i586", "i686"},        {"i686", "i686"},    {"x86", "i686"},
      {"aarch64", "aarch64"},  {"arm64", "aarch64"},    {"ARM64", "aarch64"}, {"arm", "armv7"},
      {"armv7l", "armv7"},     {"armhf", "armv7"},      {"riscv64", "riscv64"},
      {"powerpc64le", "powerpc64le"},  // not one of ours: unchanged
  };
  for (const auto& [cpu, name] : cases) EXPECT_EQ(platform_arch_name(cpu), name) << cpu;
#if defined(__x86_64__)
  EXPECT_EQ(build_arch_name(), "x86_64");
#elif defined(__aarch64__)
  EXPECT_EQ(build_arch_name(), "aarch64");
#endif
}

}  // namespace
}  // namespace update
