// A compiled URL Pattern component: pattern string, matcher and group names.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/url_pattern_parts.h"

namespace base::url_pattern {

// The groups of one successful component match, parallel to the component's
// group names; an absent value is a group that took no part in the match.
using ComponentGroups = std::vector<std::optional<std::string>>;

// https://urlpattern.spec.whatwg.org/#component
//
// Matching follows the component's regular expression. Most components are
// a fixed text or fixed text around one "*", and those are matched directly
// on the text without running a regular expression; the rest run std::regex
// with the ECMAScript grammar (and icase when ignoring case). std::regex has
// no "v"/"u" flag: it works on UTF-8 bytes, so "." and character classes in a
// custom regular expression see bytes, not code points, and JavaScript-only
// syntax (named groups, lookbehind, \p{...}, class set operations) fails to
// compile.
class Component {
 public:
  // https://urlpattern.spec.whatwg.org/#compile-a-component
  static std::expected<Component, std::string> compile(std::string_view input, EncodingCallback encode,
                                                       const Options& options);

  const std::string& pattern_string() const { return pattern_string_; }
  const std::string& regular_expression() const { return regex_string_; }
  const std::vector<std::string>& group_names() const { return group_names_; }
  bool has_regexp_groups() const { return has_regexp_groups_; }

  // The groups when `input` matches the whole component, else nothing.
  // Compiles nothing.
  std::optional<ComponentGroups> exec(std::string_view input) const;
  bool test(std::string_view input) const;

  // Inputs longer than this are not run through std::regex (whose matcher
  // recurses once per character) and count as no match.
  static constexpr std::size_t kMaxRegexInputLength = 4096;

 private:
  enum class Matcher { Exact, Wildcard, Regex };

  // The text of the "*" group when `input` has the fixed text around it.
  std::optional<std::string_view> wildcard_group(std::string_view input) const;

  std::string pattern_string_;
  std::string regex_string_;
  std::vector<std::string> group_names_;
  bool has_regexp_groups_ = false;
  bool ignore_case_ = false;

  // A default component matches only the empty text.
  Matcher matcher_ = Matcher::Exact;
  // Exact: the whole text. Wildcard: text before and after the one "*" group.
  std::string fixed_before_;
  std::string fixed_after_;
  // Shared so that copies of a pattern share one compiled expression.
  std::shared_ptr<const std::regex> regex_;
};

}  // namespace base::url_pattern
