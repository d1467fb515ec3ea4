// Package signatures made by the real minisign tool: accepted as made, and
// rejected with the right text after every kind of tampering.
#include "update/signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "test_support.h"
#include "update/base64.h"

namespace update {
namespace {

using testing::bytes_of;
using testing::encode_base64;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

constexpr std::string_view kPackage = "MZ pretend installer bytes\n\x01\x02\x03";

// One key pair and signatures over kPackage, all made by minisign.
class MinisignFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const auto d = dir_->path().string();
    write_text(dir_->path() / "package", kPackage);
    ASSERT_EQ(testing::run("cd " + d + " && minisign -G -W -p a.pub -s a.key >/dev/null 2>&1"), 0);
    ASSERT_EQ(testing::run("cd " + d + " && minisign -G -W -p b.pub -s b.key >/dev/null 2>&1"), 0);
    pubkey_ = encode_base64(read_text(dir_->path() / "a.pub"));
    other_pubkey_ = encode_base64(read_text(dir_->path() / "b.pub"));
  }
  static void TearDownTestSuite() { delete dir_; }

  // Signs kPackage; `flags` may hold "-l" for the legacy form.
  static std::string sign(const std::string& trusted_comment, const std::string& flags = "",
                          const std::string& key = "a.key") {
    const auto d = dir_->path().string();
    const std::string cmd = "cd " + d + " && minisign -S " + flags + " -s " + key +
                            " -m package -x package.minisig -t \"$(printf '" + trusted_comment + "')\" >/dev/null 2>&1";
    EXPECT_EQ(testing::run(cmd), 0) << cmd;
    return read_text(dir_->path() / "package.minisig");
  }

  static std::expected<void, std::string> verify(std::string_view sig_file, std::string_view version = "0.2.3",
                                                 std::string_view package = kPackage,
                                                 SignedVersion required = SignedVersion::Optional) {
    const auto bytes = bytes_of(package);
    return verify_package_signature(bytes, pubkey_, encode_base64(sig_file), version, required);
  }

  static inline TempDir* dir_ = nullptr;
  static inline std::string pubkey_;
  static inline std::string other_pubkey_;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Flips one byte inside the base64 payload of a line.
std::string flip_in_line(const std::string& line, std::size_t offset) {
  auto bytes = decode_base64(line).value();
  bytes.at(offset) ^= 0x01;
  return encode_base64(std::string(bytes.begin(), bytes.end()));
}

TEST_F(MinisignFixture, AcceptsPreHashedAndLegacySignatures) {
  EXPECT_TRUE(verify(sign("timestamp:1\tversion:0.2.3")));
  EXPECT_TRUE(verify(sign("timestamp:1\tversion:0.2.3", "-l")));
  // No version field: accepted unless a signed version is required.
  const auto unbound = sign("timestamp:1\tfile:package");
  EXPECT_TRUE(verify(unbound));
  EXPECT_EQ(verify(unbound, "0.2.3", kPackage, SignedVersion::Required).error(),
            "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
            "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`.");
}

TEST_F(MinisignFixture, VersionBindingComparesSemanticVersions) {
  const struct {
    std::string comment, announced;
    bool accepted;
  } cases[] = {
      {"version:v0.2.3", "0.2.3", true},
      {"timestamp:9\tversion:0.2.3\tfile:x", "v0.2.3", true},
      {"version:0.2.3+build.1", "0.2.3", false},
      {"version:0.2.4", "0.2.3", false},
      {"version:nightly", "nightly", true},
      {"version:nightly", "0.2.3", false},
      {"xversion:0.2.4\tversion:0.2.3", "0.2.3", true},
  };
  for (const auto& c : cases) {
    auto got = verify(sign(c.comment), c.announced);
    EXPECT_EQ(got.has_value(), c.accepted) << c.comment << " vs " << c.announced;
  }
  EXPECT_EQ(verify(sign("version:0.2.4"), "0.2.3").error(),
            "The update was signed for version 0.2.4 but the update endpoint announced version 0.2.3. The endpoint "
            "response may have been tampered with to force installing a different release.");
}

TEST_F(MinisignFixture, RejectsTampering) {
  for (const std::string flags : {"", "-l"}) {
    const auto lines = lines_of(sign("timestamp:1\tversion:0.2.3", flags));
    ASSERT_EQ(lines.size(), 4u);
    const struct {
      const char* what;
      std::function<std::string()> tampered_file;
      std::string package;
    } cases[] = {
        {"package byte", [&] { return join_lines(lines); }, std::string("NZ") + std::string(kPackage.substr(2))},
        {"signature byte", [&] { auto l = lines; l[1] = flip_in_line(l[1], 40); return join_lines(l); }, std::string(kPackage)},
        {"trusted comment", [&] { auto l = lines; l[2] += "x"; return join_lines(l); }, std::string(kPackage)},
        {"global signature", [&] { auto l = lines; l[3] = flip_in_line(l[3], 5); return join_lines(l); }, std::string(kPackage)},
    };
    for (const auto& c : cases) {
      auto got = verify(c.tampered_file(), "0.2.3", c.package);
      ASSERT_FALSE(got) << c.what << " " << flags;
      EXPECT_EQ(got.error(), "The signature verification failed") << c.what << " " << flags;
    }
  }
}

TEST_F(MinisignFixture, RejectsAnotherKeyBeforeTheVersionBinding) {
  const auto sig = sign("version:9.9.9", "", "b.key");
  EXPECT_EQ(verify(sig, "0.2.3").error(), "The signature was created with a different key than the one provided");
  // Signed by b and checked with b's key: only the binding is wrong.
  const auto bytes = bytes_of(kPackage);
  EXPECT_TRUE(verify_package_signature(bytes, other_pubkey_, encode_base64(sig), "9.9.9"));
}

TEST_F(MinisignFixture, RejectsMalformedFilesWithTheirTexts) {
  const auto lines = lines_of(sign("version:0.2.3"));
  const auto bytes = bytes_of(kPackage);
  const auto sig_b64 = encode_base64(join_lines(lines));
  auto retag = [&](const char* tag) {
    auto l = lines;
    auto raw = decode_base64(l[1]).value();
    raw[0] = static_cast<std::uint8_t>(tag[0]);
    raw[1] = static_cast<std::uint8_t>(tag[1]);
    l[1] = encode_base64(std::string(raw.begin(), raw.end()));
    return encode_base64(join_lines(l));
  };
  auto pub_lines = lines_of(read_text(dir_->path() / "a.pub"));
  auto pub_retag = [&](char second) {
    auto raw = decode_base64(pub_lines[1]).value();
    raw[1] = static_cast<std::uint8_t>(second);
    return encode_base64(pub_lines[0] + "\n" + encode_base64(std::string(raw.begin(), raw.end())) + "\n");
  };
  const struct {
    const char* what;
    std::string pubkey, signature, error;
  } cases[] = {
      {"pubkey not base64", "not base64!", sig_b64, "Invalid symbol 32, offset 3."},
      {"signature cut short", pubkey_, sig_b64.substr(1), "Invalid padding"},
      {"signature not UTF-8", pubkey_, encode_base64("\xff\xfe"),
       "The signature could not be decoded as text: it must be the contents of the package's signature file, given "
       "as a string"},
      {"pubkey one line", encode_base64(pub_lines[0]), sig_b64, "Invalid encoding in minisign data"},
      {"pubkey short key", encode_base64(pub_lines[0] + "\n" + pub_lines[1].substr(0, 40) + "\n"), sig_b64,
       "Invalid encoding in minisign data"},
      {"pubkey lower-case tag accepted, signature tag bad", pub_retag('d'), retag("Xd"),
       "This signature algorithm is not supported by this implementation"},
      {"pubkey tag", pub_retag('x'), sig_b64, "This signature algorithm is not supported by this implementation"},
      {"three lines", pubkey_, encode_base64(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n"),
       "Invalid encoding in minisign data"},
      {"no trusted prefix", pubkey_, encode_base64(lines[0] + "\n" + lines[1] + "\ncomment: x\n" + lines[3] + "\n"),
       "Invalid encoding in minisign data"},
      {"bad inner base64", pubkey_, encode_base64(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n***\n"),
       "Invalid encoding in minisign data"},
      {"signature tag", pubkey_, retag("Ex"), "This signature algorithm is not supported by this implementation"},
  };
  for (const auto& c : cases) {
    auto got = verify_package_signature(bytes, c.pubkey, c.signature, "0.2.3");
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error(), c.error) << c.what;
  }
  // Carriage returns before the line feeds are dropped.
  std::string crlf;
  for (const auto& l : lines) crlf += l + "\r\n";
  EXPECT_TRUE(verify_package_signature(bytes, pubkey_, encode_base64(crlf), "0.2.3"));
}

}  // namespace
}  // namespace update
