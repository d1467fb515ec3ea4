// Semantic Versioning 2.0.0 (https://semver.org/spec/v2.0.0.html): parser and orderings.
#include "base/semver.h"

#include <algorithm>
#include <charconv>

namespace base {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

std::string failure(std::string_view text, std::string_view why) {
  return "invalid semantic version `" + std::string(text) + "`: " + std::string(why);
}

// <numeric identifier> ::= "0" | <positive digit> <digits>?
std::expected<std::uint64_t, std::string> parse_number(std::string_view text, std::string_view& rest,
                                                       std::string_view what) {
  std::size_t n = 0;
  while (n < rest.size() && is_digit(rest[n])) ++n;
  if (n == 0) {
    if (rest.empty()) return std::unexpected(failure(text, "unexpected end of input while parsing " + std::string(what)));
    return std::unexpected(failure(text, "unexpected character `" + std::string(1, rest[0]) + "` while parsing " +
                                             std::string(what)));
  }
  if (n > 1 && rest[0] == '0') {
    return std::unexpected(failure(text, "invalid leading zero in " + std::string(what)));
  }
  std::uint64_t value = 0;
  const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + n, value);
  if (ec != std::errc{} || ptr != rest.data() + n) {
    return std::unexpected(failure(text, "value of " + std::string(what) + " exceeds 18446744073709551615"));
  }
  rest.remove_prefix(n);
  return value;
}

// Dot-separated identifiers up to `stop` (or the end). Pre-release numeric
// identifiers must not have leading zeros; build identifiers may.
std::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view text, std::string_view& rest,
                                                                       std::string_view what, bool numeric_rule,
                                                                       char stop) {
  std::vector<std::string> ids;
  while (true) {
    std::size_t n = 0;
    while (n < rest.size() && is_identifier_char(rest[n])) ++n;
    const std::string_view id = rest.substr(0, n);
    if (id.empty()) {
      if (n < rest.size() && rest[n] != '.' && rest[n] != stop) {
        return std::unexpected(failure(text, "unexpected character `" + std::string(1, rest[n]) + "` in " +
                                                 std::string(what)));
      }
      return std::unexpected(failure(text, "empty identifier in " + std::string(what)));
    }
    if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0') {
      return std::unexpected(failure(text, "invalid leading zero in " + std::string(what) + " identifier `" +
                                               std::string(id) + "`"));
    }
    ids.emplace_back(id);
    rest.remove_prefix(n);
    if (rest.empty() || rest[0] == stop) return ids;
    if (rest[0] != '.') {
      return std::unexpected(failure(text, "unexpected character `" + std::string(1, rest[0]) + "` in " +
                                               std::string(what)));
    }
    rest.remove_prefix(1);
  }
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out.push_back('.');
    out += ids[i];
  }
  return out;
}

// Section 11.4: numeric identifiers numerically, numeric below alphanumeric,
// alphanumeric in ASCII order, a shorter list lower when equal so far.
std::strong_ordering compare_identifier_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool an = all_digits(a[i]);
    const bool bn = all_digits(b[i]);
    if (an && bn) {
      // Without leading zeros a longer digit run is the larger number; build
      // identifiers may carry leading zeros, so strip them first.
      std::string_view x = a[i], y = b[i];
      while (x.size() > 1 && x[0] == '0') x.remove_prefix(1);
      while (y.size() > 1 && y[0] == '0') y.remove_prefix(1);
      if (x.size() != y.size()) return x.size() <=> y.size();
      if (const auto c = x.compare(y); c != 0) return c <=> 0;
      // Equal values written differently ("01" and "1"): order by the text so
      // the order stays total.
      if (const auto c = a[i].compare(b[i]); c != 0) return c <=> 0;
    } else if (an != bn) {
      return an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (const auto c = a[i].compare(b[i]); c != 0) {
      return c <=> 0;
    }
  }
  return a.size() <=> b.size();
}

std::strong_ordering compare_core_and_pre_release(const SemVer& a, const SemVer& b) {
  if (auto c = a.major() <=> b.major(); c != 0) return c;
  if (auto c = a.minor() <=> b.minor(); c != 0) return c;
  if (auto c = a.patch() <=> b.patch(); c != 0) return c;
  // A release ranks above any of its pre-releases.
  const bool a_release = a.pre_release().empty();
  const bool b_release = b.pre_release().empty();
  if (a_release || b_release) return a_release <=> b_release;
  return compare_identifier_lists(a.pre_release(), b.pre_release());
}

}  // namespace

std::expected<SemVer, std::string> SemVer::parse(std::string_view text) {
  if (text.empty()) return std::unexpected(failure(text, "empty string, expected a semantic version"));
  SemVer v;
  std::string_view rest = text;
  auto major = parse_number(text, rest, "major version number");
  if (!major) return std::unexpected(major.error());
  if (rest.empty() || rest[0] != '.') {
    return std::unexpected(failure(text, rest.empty() ? "unexpected end of input after major version number"
                                                      : "expected `.` after major version number"));
  }
  rest.remove_prefix(1);
  auto minor = parse_number(text, rest, "minor version number");
  if (!minor) return std::unexpected(minor.error());
  if (rest.empty() || rest[0] != '.') {
    return std::unexpected(failure(text, rest.empty() ? "unexpected end of input after minor version number"
                                                      : "expected `.` after minor version number"));
  }
  rest.remove_prefix(1);
  auto patch = parse_number(text, rest, "patch version number");
  if (!patch) return std::unexpected(patch.error());
  v.major_ = *major;
  v.minor_ = *minor;
  v.patch_ = *patch;
  if (!rest.empty() && rest[0] == '-') {
    rest.remove_prefix(1);
    auto ids = parse_identifiers(text, rest, "pre-release", true, '+');
    if (!ids) return std::unexpected(ids.error());
    v.pre_release_ = std::move(*ids);
  }
  if (!rest.empty() && rest[0] == '+') {
    rest.remove_prefix(1);
    auto ids = parse_identifiers(text, rest, "build metadata", false, '\0');
    if (!ids) return std::unexpected(ids.error());
    v.build_ = std::move(*ids);
  }
  if (!rest.empty()) {
    return std::unexpected(failure(text, "unexpected character `" + std::string(1, rest[0]) +
                                             "` after patch version number"));
  }
  return v;
}

std::string SemVer::pre_release_text() const { return join(pre_release_); }
std::string SemVer::build_text() const { return join(build_); }

std::string SemVer::to_string() const {
  std::string out = std::to_string(major_) + '.' + std::to_string(minor_) + '.' + std::to_string(patch_);
  if (!pre_release_.empty()) out += '-' + pre_release_text();
  if (!build_.empty()) out += '+' + build_text();
  return out;
}

std::weak_ordering compare_precedence(const SemVer& a, const SemVer& b) { return compare_core_and_pre_release(a, b); }

std::strong_ordering compare_with_build_tiebreak(const SemVer& a, const SemVer& b) {
  if (auto c = compare_core_and_pre_release(a, b); c != 0) return c;
  return compare_identifier_lists(a.build(), b.build());
}

std::string_view strip_leading_v(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

}  // namespace base
