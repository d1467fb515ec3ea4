// A compiled URL Pattern component: pattern string, matcher and group names.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url_pattern_parts.h"
#include "base/url_pattern_regex.h"

namespace base::url_pattern {

// The groups of one successful component match, parallel to the component's
// group names; an absent value is a group that took no part in the match.
using ComponentGroups = std::vector<std::optional<std::string>>;

// https://urlpattern.spec.whatwg.org/#component
//
// Matching follows the component's regular expression. Most components are
// a fixed text or fixed text around one "*", and those are matched directly
// on the text without running a regular expression; the rest run on PCRE2
// (url_pattern_regex.h), on components of any length.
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
  // Copies of a pattern share one compiled expression.
  std::optional<Regex> regex_;
  // Groups written "(X)?" with nothing around them: ECMAScript never lets such an optional group
  // take part with an empty match (it is left undefined), where PCRE2 records the empty text.
  std::vector<bool> bare_optional_;
};

}  // namespace base::url_pattern
