// Semantic Versioning 2.0.0: parsing, canonical text, precedence and the update order.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class SemVer {
 public:
  // Parses "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]" exactly as the
  // Semantic Versioning 2.0.0 grammar gives it: no leading "v", no leading
  // zeros in numeric parts, no empty identifiers, no surrounding spaces.
  static std::expected<SemVer, std::string> parse(std::string_view text);

  SemVer() = default;
  SemVer(std::uint64_t major, std::uint64_t minor, std::uint64_t patch)
      : major_(major), minor_(minor), patch_(patch) {}

  std::uint64_t major() const { return major_; }
  std::uint64_t minor() const { return minor_; }
  std::uint64_t patch() const { return patch_; }
  // Dot-separated identifiers after "-" and after "+"; empty when absent.
  const std::vector<std::string>& pre_release() const { return pre_release_; }
  const std::vector<std::string>& build() const { return build_; }
  // The same identifiers joined with "."; empty when absent.
  std::string pre_release_text() const;
  std::string build_text() const;

  // "MAJOR.MINOR.PATCH", then "-" and the pre-release, then "+" and the
  // build metadata, as present.
  std::string to_string() const;

  // Every part equal, build metadata included.
  friend bool operator==(const SemVer&, const SemVer&) = default;

 private:
  std::uint64_t major_ = 0;
  std::uint64_t minor_ = 0;
  std::uint64_t patch_ = 0;
  std::vector<std::string> pre_release_;
  std::vector<std::string> build_;
};

// Precedence by Semantic Versioning 2.0.0 (section 11): major, minor and patch
// numerically; a release above its pre-releases; pre-release identifiers one
// by one (numeric ones numerically and below alphanumeric ones, alphanumeric
// ones in ASCII order, a shorter list lower when equal so far). Build metadata
// is ignored, so versions that differ only in it are equivalent.
std::weak_ordering compare_precedence(const SemVer& a, const SemVer& b);

// A total order for deciding whether a release is newer: precedence first and,
// only when that is equal, the build metadata as a last tie-break (no build
// metadata lowest, then identifiers compared like pre-release identifiers).
// It is equal only for versions that are equal in every part.
std::strong_ordering compare_with_build_tiebreak(const SemVer& a, const SemVer& b);

// Removes every leading lower-case "v" (an upper-case "V" stays), as release
// manifests write versions like "v1.2.3".
std::string_view strip_leading_v(std::string_view text);

}  // namespace base
