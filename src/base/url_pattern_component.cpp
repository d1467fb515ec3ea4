// URL Pattern components: compiling a pattern string and matching component text.
#include "base/url_pattern_component.h"

#include "base/url_text.h"

namespace base::url_pattern {
namespace {

bool equal_text(std::string_view a, std::string_view b, bool ignore_case) {
  return ignore_case ? url_text::equals_ignoring_ascii_case(a, b) : a == b;
}

// "." in the expression does not match line terminators.
bool has_line_terminator(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// ECMAScript's "v" flag refuses identity escapes of letters ("\m"), and
// letters PCRE2 alone knows ("\h", "\R", "\Q") must not take PCRE2's meaning.
std::expected<void, std::string> check_letter_escapes(std::string_view regexp) {
  static constexpr std::string_view kEscapeLetters = "fnrtvcdDsSwWbBxukpP";
  for (std::size_t i = 0; i + 1 < regexp.size(); ++i) {
    if (regexp[i] != '\\') continue;
    const char c = regexp[++i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter && kEscapeLetters.find(c) == std::string_view::npos) {
      return std::unexpected("invalid escape `\\" + std::string(1, c) + "` in regular expression `" +
                             std::string(regexp) + "`");
    }
  }
  return {};
}

}  // namespace

std::expected<Component, std::string> Component::compile(std::string_view input, EncodingCallback encode,
                                                         const Options& options) {
  // 1. Parse the pattern string into parts.
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(parts.error());
  // 2. Generate the regular expression and the name list.
  RegexAndNames generated = generate_regex_and_names(*parts, options);

  Component c;
  c.regex_string_ = std::move(generated.regex);
  c.group_names_ = std::move(generated.names);
  c.ignore_case_ = options.ignore_case;
  // 6. The normalized pattern string.
  c.pattern_string_ = generate_pattern_string(*parts, options);
  for (const Part& p : *parts) {
    if (p.type != PartType::Regexp) continue;
    c.has_regexp_groups_ = true;
    if (auto r = check_letter_escapes(p.value); !r) return std::unexpected(r.error());
  }

  // Choose the direct matcher when the parts allow it: only unmodified fixed
  // text, with at most one unmodified "*" group among it.
  std::size_t wildcards = 0;
  bool direct = true;
  for (const Part& p : *parts) {
    if (p.modifier != PartModifier::None) direct = false;
    else if (p.type == PartType::FullWildcard) ++wildcards;
    else if (p.type != PartType::FixedText) direct = false;
  }
  c.matcher_ = Matcher::Regex;
  if (direct && wildcards <= 1) {
    c.matcher_ = wildcards == 0 ? Matcher::Exact : Matcher::Wildcard;
    bool after = false;
    for (const Part& p : *parts) {
      if (p.type == PartType::FullWildcard) {
        c.fixed_before_ += p.prefix;
        c.fixed_after_ += p.suffix;
        after = true;
      } else {
        (after ? c.fixed_after_ : c.fixed_before_) += p.value;
      }
    }
  }

  // 3-5. Compile the expression. The direct matcher only serves parts
  // without custom expressions, so nothing that could fail is skipped.
  if (c.matcher_ == Matcher::Regex) {
    auto regex = Regex::compile(c.regex_string_, options.ignore_case);
    if (!regex) return std::unexpected(regex.error() + " from pattern `" + std::string(input) + "`");
    c.regex_ = std::move(*regex);
    for (const Part& p : *parts) {
      if (p.type == PartType::FixedText) continue;
      c.bare_optional_.push_back(p.modifier == PartModifier::Optional && p.prefix.empty() && p.suffix.empty());
    }
  }
  return c;
}

std::optional<std::string_view> Component::wildcard_group(std::string_view input) const {
  const std::size_t fixed = fixed_before_.size() + fixed_after_.size();
  if (input.size() < fixed) return std::nullopt;
  if (!equal_text(input.substr(0, fixed_before_.size()), fixed_before_, ignore_case_)) return std::nullopt;
  if (!equal_text(input.substr(input.size() - fixed_after_.size()), fixed_after_, ignore_case_)) return std::nullopt;
  const std::string_view middle = input.substr(fixed_before_.size(), input.size() - fixed);
  if (has_line_terminator(middle)) return std::nullopt;
  return middle;
}

std::optional<ComponentGroups> Component::exec(std::string_view input) const {
  switch (matcher_) {
    case Matcher::Exact:
      if (!equal_text(input, fixed_before_, ignore_case_)) return std::nullopt;
      return ComponentGroups{};
    case Matcher::Wildcard: {
      const auto middle = wildcard_group(input);
      if (!middle) return std::nullopt;
      return ComponentGroups{std::string(*middle)};
    }
    case Matcher::Regex:
      break;
  }
  std::vector<std::optional<std::string_view>> matched;
  if (!regex_->match(input, &matched)) return std::nullopt;
  ComponentGroups groups;
  groups.reserve(group_names_.size());
  for (std::size_t i = 0; i < group_names_.size(); ++i) {
    const bool empty_optional = i < bare_optional_.size() && bare_optional_[i] && i < matched.size() &&
                                matched[i] && matched[i]->empty();
    if (i < matched.size() && matched[i] && !empty_optional) groups.emplace_back(std::string(*matched[i]));
    else groups.emplace_back(std::nullopt);
  }
  return groups;
}

bool Component::test(std::string_view input) const {
  switch (matcher_) {
    case Matcher::Exact:
      return equal_text(input, fixed_before_, ignore_case_);
    case Matcher::Wildcard:
      return wildcard_group(input).has_value();
    case Matcher::Regex:
      break;
  }
  return regex_->match(input, nullptr);
}

}  // namespace base::url_pattern
