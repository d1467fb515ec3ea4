// The update endpoint's release manifest and the decision whether it offers
// an update for this build.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_nesting.h"
#include "base/semver.h"

namespace update {

struct PlatformEntry {
  std::string url;        // serialised absolute URL
  std::string signature;  // base64 text of the minisign signature file
};

struct ReleaseManifest {
  base::SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // Multi-platform form: key -> entry (std::map keeps lookups simple).
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  // Single-platform form: the one entry for every platform.
  std::optional<PlatformEntry> single;
  nlohmann::json raw_json;
};

enum class ManifestFailure {
  NotJson,  // the body is not one JSON value (or nests too deep to read)
  Invalid,  // JSON, but not a valid manifest
};

struct ManifestError {
  ManifestFailure kind = ManifestFailure::Invalid;
  std::string reason;  // for Invalid, the text the check reports
};

// Reads a manifest from the body of the update endpoint's answer.
std::expected<ReleaseManifest, ManifestError> read_release_manifest(std::span<const std::uint8_t> body);

// Reads a manifest from a parsed JSON value; the error is why it is invalid.
// The value is moved into the result, never copied. (Repeated members are
// seen only in the text: read_release_manifest refuses them.)
std::expected<ReleaseManifest, std::string> parse_release_manifest(nlohmann::json value);

// "0.2.3", "v0.2.3" (leading lower-case "v"s removed) to a version.
std::expected<base::SemVer, std::string> parse_release_version(std::string_view text);

// RFC 3339 date-time ("2024-05-01T12:00:00Z", "...+09:00", fractions allowed).
std::expected<void, std::string> check_rfc3339_date_time(std::string_view text);

enum class Downgrades { Refused, Allowed };

// Whether `release` counts as an update over `running`: strictly newer by the
// build-metadata tie-break order, or with downgrades allowed any difference.
bool is_update(const base::SemVer& release, const base::SemVer& running, Downgrades downgrades);

// What the check asks of the platform.
struct PlatformTarget {
  std::string os = "linux";
  std::string arch = "x86_64";
  std::optional<std::string> custom_target;
  std::optional<std::string> installer_kind;  // "nsis" or "msi" when the build records one
};

// The OS name of this build: "windows" on Windows, "linux" on Linux.
std::string_view build_os_name();

// The architecture name of platform keys ("x86_64", "i686", "aarch64",
// "armv7", "riscv64") for a CPU as a target triple or CMake spells it
// ("amd64", "i386", "arm64", "armv7l", ...); other names stay as they are.
std::string_view platform_arch_name(std::string_view target_cpu);

// The architecture name of the CPU this build is compiled for.
std::string_view build_arch_name();

// The entry for this platform; the error is the missing-platform text.
std::expected<PlatformEntry, std::string> select_platform_entry(const ReleaseManifest& manifest,
                                                                const PlatformTarget& target);

}  // namespace update
