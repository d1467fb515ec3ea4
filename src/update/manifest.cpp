// Release manifest interpretation: both forms, version normalisation, the
// publication date and the platform entry.
#include "update/manifest.h"

#include <utility>

#include "base/url.h"

namespace update {
namespace {

using json = nlohmann::json;

std::string type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::string: return "string " + v.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const json& v, std::string_view expected) {
  return "invalid type: " + type_name(v) + ", expected " + std::string(expected);
}

// An optional string member: absent or null -> nothing.
std::expected<std::optional<std::string>, std::string> optional_string(const json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return std::unexpected(invalid_type(*it, "a string"));
  return std::optional<std::string>(it->get<std::string>());
}

std::expected<std::string, std::string> checked_url(const std::string& text) {
  auto url = base::Url::parse(text);
  if (!url) return std::unexpected(std::move(url.error()));
  return url->href();
}

std::expected<PlatformEntry, std::string> parse_platform_entry(const json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct PlatformEntry"));
  const auto url = value.find("url");
  if (url == value.end()) return std::unexpected(std::string("missing field `url`"));
  if (!url->is_string()) return std::unexpected(invalid_type(*url, "a string"));
  const auto sig = value.find("signature");
  if (sig == value.end()) return std::unexpected(std::string("missing field `signature`"));
  if (!sig->is_string()) return std::unexpected(invalid_type(*sig, "a string"));
  auto href = checked_url(url->get<std::string>());
  if (!href) return std::unexpected(std::move(href.error()));
  return PlatformEntry{std::move(*href), sig->get<std::string>()};
}

bool digits(std::string_view s, std::size_t pos, std::size_t count) {
  if (pos + count > s.size()) return false;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

int number(std::string_view s, std::size_t pos, std::size_t count) {
  int n = 0;
  for (std::size_t i = pos; i < pos + count; ++i) n = n * 10 + (s[i] - '0');
  return n;
}

// The reader's name of a listed member given twice: the manifest's own
// members ("name" stands for "version"), a platform key, or a member of a
// platform entry. Members that are not read may repeat, as they are ignored.
std::optional<std::string_view> listed_field(std::span<const std::string_view> object, std::string_view key) {
  if (object.empty()) {
    if (key == "version" || key == "name") return "version";
    for (std::string_view listed : {"notes", "pub_date", "platforms", "url", "signature"}) {
      if (key == listed) return key;
    }
    return std::nullopt;
  }
  if (object[0] != "platforms") return std::nullopt;
  if (object.size() == 1) return key;
  if (object.size() == 2 && (key == "url" || key == "signature")) return key;
  return std::nullopt;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::expected<void, std::string> check_rfc3339_date_time(std::string_view s) {
  // RFC 3339 section 5.6: full-date "T" full-time; "t" and a space are
  // accepted as separators, "z" for "Z".
  const auto invalid = [](std::string_view why) { return std::unexpected("invalid `pub_date`: " + std::string(why)); };
  if (!digits(s, 0, 4) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2)) {
    return invalid("expected a date of the form YYYY-MM-DD");
  }
  const int year = number(s, 0, 4), month = number(s, 5, 2), day = number(s, 8, 2);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return invalid("date out of range");
  if (s.size() < 11 || (s[10] != 'T' && s[10] != 't' && s[10] != ' ')) return invalid("expected a time after the date");
  if (!digits(s, 11, 2) || s.size() < 19 || s[13] != ':' || !digits(s, 14, 2) || s[16] != ':' || !digits(s, 17, 2)) {
    return invalid("expected a time of the form HH:MM:SS");
  }
  if (number(s, 11, 2) > 23 || number(s, 14, 2) > 59 || number(s, 17, 2) > 60) return invalid("time out of range");
  std::size_t pos = 19;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return invalid("expected digits after the decimal point");
  }
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    if (!digits(s, pos + 1, 2) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2)) {
      return invalid("expected a time offset of the form +HH:MM");
    }
    if (number(s, pos + 1, 2) > 23 || number(s, pos + 4, 2) > 59) return invalid("time offset out of range");
    pos += 6;
  } else {
    return invalid("expected a time offset");
  }
  if (pos != s.size()) return invalid("trailing input");
  return {};
}

std::expected<base::SemVer, std::string> parse_release_version(std::string_view text) {
  return base::SemVer::parse(base::strip_leading_v(text));
}

std::expected<ReleaseManifest, ManifestError> read_release_manifest(std::span<const std::uint8_t> body) {
  std::optional<std::string> repeated;  // the first listed member given twice
  auto document = base::read_bounded_json(body, [&](std::span<const std::string_view> object, std::string_view key) {
    if (repeated) return;
    if (const auto field = listed_field(object, key)) repeated = "duplicate field `" + std::string(*field) + "`";
  });
  if (!document) return std::unexpected(ManifestError{ManifestFailure::NotJson, std::move(document.error())});
  if (repeated && document->is_object()) return std::unexpected(ManifestError{ManifestFailure::Invalid, *repeated});
  auto manifest = parse_release_manifest(std::move(*document));
  if (!manifest) return std::unexpected(ManifestError{ManifestFailure::Invalid, std::move(manifest.error())});
  return std::move(*manifest);
}

std::expected<ReleaseManifest, std::string> parse_release_manifest(json value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct RemoteRelease"));
  ReleaseManifest m;

  const auto version = value.find("version");
  const auto name = value.find("name");
  if (version != value.end() && name != value.end()) return std::unexpected(std::string("duplicate field `version`"));
  const auto version_it = version != value.end() ? version : name;
  if (version_it == value.end()) return std::unexpected(std::string("missing field `version`"));
  if (!version_it->is_string()) return std::unexpected(invalid_type(*version_it, "a string"));
  auto parsed = parse_release_version(version_it->get_ref<const std::string&>());
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  m.version = std::move(*parsed);

  auto notes = optional_string(value, "notes");
  if (!notes) return std::unexpected(std::move(notes.error()));
  m.notes = std::move(*notes);

  auto pub_date = optional_string(value, "pub_date");
  if (!pub_date) return std::unexpected(std::move(pub_date.error()));
  if (*pub_date) {
    if (auto ok = check_rfc3339_date_time(**pub_date); !ok) return std::unexpected(std::move(ok.error()));
  }
  m.pub_date = std::move(*pub_date);

  if (const auto platforms = value.find("platforms"); platforms != value.end()) {
    if (!platforms->is_object()) return std::unexpected(invalid_type(*platforms, "a map"));
    std::map<std::string, PlatformEntry> entries;
    for (const auto& [key, entry_value] : platforms->items()) {
      auto entry = parse_platform_entry(entry_value);
      if (!entry) return std::unexpected(std::move(entry.error()));
      entries.emplace(key, std::move(*entry));
    }
    m.platforms = std::move(entries);
    // The top-level single-platform members go unused here, but a value of
    // the wrong type still makes the manifest invalid.
    for (const char* key : {"url", "signature"}) {
      if (auto member = optional_string(value, key); !member) return std::unexpected(std::move(member.error()));
    }
  } else {
    const auto url = value.find("url");
    if (url == value.end() || url->is_null()) {
      return std::unexpected(std::string("the `url` field was not set on the updater response"));
    }
    if (!url->is_string()) return std::unexpected(invalid_type(*url, "a string"));
    auto href = checked_url(url->get<std::string>());
    if (!href) return std::unexpected(std::move(href.error()));
    auto signature = optional_string(value, "signature");
    if (!signature) return std::unexpected(std::move(signature.error()));
    if (!*signature) return std::unexpected(std::string("the `signature` field was not set on the updater response"));
    m.single = PlatformEntry{std::move(*href), std::move(**signature)};
  }
  m.raw_json = std::move(value);
  return m;
}

bool is_update(const base::SemVer& release, const base::SemVer& running, Downgrades downgrades) {
  if (downgrades == Downgrades::Allowed) return !(release == running);
  return base::compare_with_build_tiebreak(release, running) == std::strong_ordering::greater;
}

std::string_view build_os_name() {
#if defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

std::string_view platform_arch_name(std::string_view cpu) {
  static constexpr std::pair<std::string_view, std::string_view> kSpellings[] = {
      {"x86_64", "x86_64"},   {"amd64", "x86_64"},    {"AMD64", "x86_64"},  {"x64", "x86_64"},
      {"i386", "i686"},       {"i486", "i686"},       {"i586", "i686"},     {"i686", "i686"},
      {"x86", "i686"},        {"aarch64", "aarch64"}, {"arm64", "aarch64"}, {"ARM64", "aarch64"},
      {"arm", "armv7"},       {"armv7", "armv7"},     {"armv7l", "armv7"},  {"armv7a", "armv7"},
      {"armhf", "armv7"},     {"riscv64", "riscv64"},
  };
  for (const auto& [spelling, name] : kSpellings) {
    if (cpu == spelling) return name;
  }
  return cpu;
}

std::string_view build_arch_name() {
  // The CPU of the compiler's target, as the first part of its triple reads.
#if defined(__x86_64__) || defined(_M_X64)
  constexpr std::string_view kTargetCpu = "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
  constexpr std::string_view kTargetCpu = "i686";
#elif defined(__aarch64__) || defined(_M_ARM64)
  constexpr std::string_view kTargetCpu = "aarch64";
#elif defined(__arm__) || defined(_M_ARM)
  constexpr std::string_view kTargetCpu = "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  constexpr std::string_view kTargetCpu = "riscv64";
#else
#error "the architecture name of this CPU for the update manifest's platform keys is not known"
#endif
  return platform_arch_name(kTargetCpu);
}

std::expected<PlatformEntry, std::string> select_platform_entry(const ReleaseManifest& manifest,
                                                                const PlatformTarget& target) {
  if (manifest.single) return *manifest.single;
  const auto& platforms = *manifest.platforms;
  if (target.custom_target) {
    const auto it = platforms.find(*target.custom_target);
    if (it == platforms.end()) {
      return std::unexpected("the platform `" + *target.custom_target + "` was not found in the response `platforms` object");
    }
    return it->second;
  }
  const std::string base_key = target.os + "-" + target.arch;
  std::vector<std::string> candidates;
  if (target.installer_kind) candidates.push_back(base_key + "-" + *target.installer_kind);
  candidates.push_back(base_key);
  for (const auto& key : candidates) {
    if (const auto it = platforms.find(key); it != platforms.end()) return it->second;
  }
  std::string list = "[";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) list += ", ";
    list += "\"" + candidates[i] + "\"";
  }
  list += "]";
  return std::unexpected("None of the fallback platforms `" + list + "` were found in the response `platforms` object");
}

}  // namespace update
