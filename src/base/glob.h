// Glob patterns over whole labels: "*", "?", bracketed classes and backslash escapes.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// A compiled glob. Matching is case-sensitive, byte by byte, and always
// against the whole text:
//   "*"        any run of characters, the empty run and "/" included
//   "?"        exactly one character
//   "[abc]"    one character of the set; "a-z" ranges; "[!x]" / "[^x]" negate;
//              a "]" right after the opening "[" (or "[!") is a member
//   "\c"       the character c itself
class Glob {
 public:
  static std::expected<Glob, std::string> parse(std::string_view pattern);

  bool matches(std::string_view text) const;

  // The text the glob was compiled from.
  const std::string& pattern() const { return pattern_; }

 private:
  struct Range {
    unsigned char first;
    unsigned char last;
  };
  enum class TokenKind { Literal, AnyOne, AnyRun, Class };
  struct Token {
    TokenKind kind;
    unsigned char literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
    bool accepts(unsigned char c) const;
  };

  std::string pattern_;
  std::vector<Token> tokens_;
};

}  // namespace base
