// URL Pattern part lists: parsing a pattern string, and turning parts into a regular expression or a pattern string.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace base::url_pattern {

// https://urlpattern.spec.whatwg.org/#part
enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class PartModifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type = PartType::FixedText;
  std::string value;
  PartModifier modifier = PartModifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

// https://urlpattern.spec.whatwg.org/#options
// Delimiter and prefix are one ASCII character or empty.
struct Options {
  std::string delimiter_code_point;
  std::string prefix_code_point;
  bool ignore_case = false;
};

Options default_options();
Options hostname_options();
Options pathname_options();

// https://urlpattern.spec.whatwg.org/#encoding-callback
// Validates and encodes a fixed text piece of a pattern string.
using EncodingCallback = std::expected<std::string, std::string> (*)(std::string_view);

// "[^" + escaped delimiter + "]+?"
std::string segment_wildcard_regexp(const Options& options);
inline constexpr std::string_view kFullWildcardRegexp = ".*";

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
std::expected<std::vector<Part>, std::string> parse_pattern_string(std::string_view input, const Options& options,
                                                                   EncodingCallback encode);

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
struct RegexAndNames {
  std::string regex;
  std::vector<std::string> names;
};
RegexAndNames generate_regex_and_names(const std::vector<Part>& parts, const Options& options);

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::string escape_regexp_string(std::string_view input);
// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_pattern_string(std::string_view input);

}  // namespace base::url_pattern
