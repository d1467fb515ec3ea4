// Glob patterns over whole labels: compilation into tokens and star-backtracking matching.
#include "base/glob.h"

namespace base {

bool Glob::Token::accepts(unsigned char c) const {
  switch (kind) {
    case TokenKind::Literal:
      return c == literal;
    case TokenKind::AnyOne:
      return true;
    case TokenKind::AnyRun:
      return false;
    case TokenKind::Class: {
      bool in_set = false;
      for (const Range& r : ranges) {
        if (c >= r.first && c <= r.last) {
          in_set = true;
          break;
        }
      }
      return in_set != negated;
    }
  }
  return false;
}

std::expected<Glob, std::string> Glob::parse(std::string_view pattern) {
  Glob glob;
  glob.pattern_ = std::string(pattern);
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    Token token{};
    if (c == '*') {
      token.kind = TokenKind::AnyRun;
      ++i;
      // A run of stars matches what one star matches.
      if (!glob.tokens_.empty() && glob.tokens_.back().kind == TokenKind::AnyRun) continue;
    } else if (c == '?') {
      token.kind = TokenKind::AnyOne;
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= pattern.size()) {
        return std::unexpected("glob pattern `" + glob.pattern_ + "` ends with an unfinished escape");
      }
      token.kind = TokenKind::Literal;
      token.literal = static_cast<unsigned char>(pattern[i + 1]);
      i += 2;
    } else if (c == '[') {
      const std::size_t open = i;
      token.kind = TokenKind::Class;
      ++i;
      if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        token.negated = true;
        ++i;
      }
      bool first = true;
      bool closed = false;
      while (i < pattern.size()) {
        unsigned char lo = static_cast<unsigned char>(pattern[i]);
        if (lo == ']' && !first) {
          closed = true;
          ++i;
          break;
        }
        first = false;
        if (lo == '\\' && i + 1 < pattern.size()) {
          ++i;
          lo = static_cast<unsigned char>(pattern[i]);
        }
        ++i;
        unsigned char hi = lo;
        // "a-z" is a range unless the "-" is the last member before "]".
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
          ++i;
          hi = static_cast<unsigned char>(pattern[i]);
          if (hi == '\\' && i + 1 < pattern.size()) {
            ++i;
            hi = static_cast<unsigned char>(pattern[i]);
          }
          ++i;
          if (hi < lo) {
            return std::unexpected("glob pattern `" + glob.pattern_ + "` has a reversed range at offset " +
                                   std::to_string(open));
          }
        }
        token.ranges.push_back({lo, hi});
      }
      if (!closed) {
        return std::unexpected("glob pattern `" + glob.pattern_ + "` has an unclosed `[` at offset " +
                               std::to_string(open));
      }
    } else {
      token.kind = TokenKind::Literal;
      token.literal = static_cast<unsigned char>(c);
      ++i;
    }
    glob.tokens_.push_back(std::move(token));
  }
  return glob;
}

bool Glob::matches(std::string_view text) const {
  // Classic single-backtrack matching: on a mismatch, let the most recent star
  // swallow one more character. Linear in memory, no recursion.
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t star_token = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < tokens_.size() && tokens_[p].kind == TokenKind::AnyRun) {
      star_token = p++;
      star_text = t;
    } else if (p < tokens_.size() && tokens_[p].accepts(static_cast<unsigned char>(text[t]))) {
      ++p;
      ++t;
    } else if (star_token != std::string_view::npos) {
      p = star_token + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < tokens_.size() && tokens_[p].kind == TokenKind::AnyRun) ++p;
  return p == tokens_.size();
}

}  // namespace base
