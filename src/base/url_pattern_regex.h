// The regular expressions of URL Pattern components, run on PCRE2.
//
// URL Pattern expressions are ECMAScript expressions with the "v" flag (and "i" when ignoring
// case). They are compiled with PCRE2 in UTF mode, which matches on code points and knows
// \p{...}, named groups and lookaround; the "v" flag's class set syntax (nested classes, "--"
// and "&&") is rewritten into lookaheads first. \d, \w and \b keep their ASCII meaning, as in
// ECMAScript; "." stops at CR and LF.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::url_pattern {

// An ECMAScript "v"-flag expression rewritten into PCRE2 syntax, or why it cannot be.
std::expected<std::string, std::string> ecmascript_to_pcre2(std::string_view expression);

class Regex {
 public:
  // Compiles `expression` (ECMAScript syntax); the error names the expression and PCRE2's reason.
  static std::expected<Regex, std::string> compile(std::string_view expression, bool ignore_case);

  // Whether the whole of `input` matches; with `groups`, the capture groups 1 to n (nothing for a
  // group that took no part). Input that is not UTF-8, or a match PCRE2 cannot complete within
  // its resource limits, does not match.
  bool match(std::string_view input, std::vector<std::optional<std::string_view>>* groups) const;

 private:
  struct Code;
  std::shared_ptr<const Code> code_;
};

}  // namespace base::url_pattern
