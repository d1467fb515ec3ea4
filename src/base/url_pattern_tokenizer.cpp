// URL Pattern tokenizer (https://urlpattern.spec.whatwg.org/#tokenizing), over UTF-8 bytes.
#include "base/url_pattern_tokenizer.h"

namespace base::url_pattern {

DecodedCodePoint decode_code_point(std::string_view input, std::size_t offset) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(input[i]); };
  const unsigned char lead = byte(offset);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (offset + length > input.size()) return {0xFFFD, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = byte(offset + i);
    if ((c & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, length};
}

bool is_valid_name_code_point(char32_t c, bool first) {
  if (c < 0x80) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
    return first ? letter : letter || (c >= '0' && c <= '9');
  }
  // Joiners and variation selectors continue an identifier but cannot start one.
  const bool continue_only = c == 0x200C || c == 0x200D || (c >= 0x0300 && c <= 0x036F) ||
                             (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || c == 0x00B7 ||
                             c == 0x203F || c == 0x2040;
  if (continue_only) return !first;
  if (c <= 0xBF) return c == 0xAA || c == 0xB5 || c == 0xBA;  // Latin-1 punctuation and symbols
  if (c == 0xD7 || c == 0xF7) return false;                     // multiplication and division signs
  if (c >= 0x2000 && c <= 0x206F) return c == 0x2054;           // general punctuation
  if (c >= 0x2190 && c <= 0x2BFF) return false;                 // arrows, math and technical symbols, boxes
  if (c >= 0x3000 && c <= 0x3003) return false;                 // ideographic space and punctuation
  if (c >= 0xD800 && c <= 0xDFFF) return false;                 // surrogates
  if (c >= 0xE000 && c <= 0xF8FF) return false;                 // private use
  if (c >= 0xFFF0 && c <= 0xFFFF) return false;                 // specials, U+FFFD included
  if (c >= 0x1F000 && c <= 0x1FAFF) return false;               // emoji and pictographs
  return true;
}

namespace {

// https://urlpattern.spec.whatwg.org/#tokenizer
class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  std::expected<std::vector<Token>, std::string> run() {
    // 4. While tokenizer's index is less than input's length:
    while (index_ < input_.size()) {
      // 4.1. Seek and get the next code point.
      seek_and_get_next_code_point(index_);
      if (code_point_ == '*') {
        add_token_default(TokenType::Asterisk);
      } else if (code_point_ == '+' || code_point_ == '?') {
        add_token_default(TokenType::OtherModifier);
      } else if (code_point_ == '\\') {
        if (!escaped_char()) return std::unexpected(error_);
      } else if (code_point_ == '{') {
        add_token_default(TokenType::Open);
      } else if (code_point_ == '}') {
        add_token_default(TokenType::Close);
      } else if (code_point_ == ':') {
        if (!name()) return std::unexpected(error_);
      } else if (code_point_ == '(') {
        if (!regexp()) return std::unexpected(error_);
      } else {
        add_token_default(TokenType::Char);
      }
    }
    // 5. Add the end token.
    add_token_with_default_length(TokenType::End, index_, index_);
    return std::move(tokens_);
  }

 private:
  void get_next_code_point() {
    const DecodedCodePoint d = decode_code_point(input_, next_index_);
    code_point_ = d.code_point;
    next_index_ += d.length;
  }
  void seek_and_get_next_code_point(std::size_t index) {
    next_index_ = index;
    get_next_code_point();
  }
  void add_token(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
    tokens_.push_back(Token{type, index_, std::string(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add_token_with_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }
  void add_token_default(TokenType type) { add_token_with_default_length(type, next_index_, index_); }

  // https://urlpattern.spec.whatwg.org/#process-a-tokenizing-error
  // Returns false when the policy is strict (the caller then fails).
  bool tokenizing_error(std::size_t next_position, std::size_t value_position, std::string_view what) {
    if (policy_ == TokenizePolicy::Strict) {
      error_ = std::string(what) + " at offset " + std::to_string(value_position) + " in pattern `" +
               std::string(input_) + "`";
      return false;
    }
    add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
    return true;
  }

  bool escaped_char() {
    // If index is the last code point, a lone backslash is an error.
    if (next_index_ >= input_.size()) return tokenizing_error(next_index_, index_, "trailing backslash");
    const std::size_t escaped_index = next_index_;
    get_next_code_point();
    add_token_with_default_length(TokenType::EscapedChar, next_index_, escaped_index);
    return true;
  }

  bool name() {
    std::size_t name_position = next_index_;
    const std::size_t name_start = name_position;
    while (name_position < input_.size()) {
      seek_and_get_next_code_point(name_position);
      if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
      name_position = next_index_;
    }
    if (name_position <= name_start) return tokenizing_error(name_start, index_, "missing group name");
    add_token_with_default_length(TokenType::Name, name_position, name_start);
    return true;
  }

  bool regexp() {
    int depth = 1;
    std::size_t regexp_position = next_index_;
    const std::size_t regexp_start = regexp_position;
    // Every error ends the group: strict fails, lenient leaves an invalid-char token.
    const auto fail = [&](std::string_view what) { return tokenizing_error(regexp_start, index_, what); };
    while (regexp_position < input_.size()) {
      seek_and_get_next_code_point(regexp_position);
      if (code_point_ >= 0x80) return fail("non-ASCII code point in regular expression group");
      if (regexp_position == regexp_start && code_point_ == '?') {
        return fail("regular expression group starts with `?`");
      }
      if (code_point_ == '\\') {
        if (regexp_position + 1 >= input_.size()) return fail("trailing backslash in regular expression group");
        get_next_code_point();
        if (code_point_ >= 0x80) return fail("non-ASCII code point in regular expression group");
        regexp_position = next_index_;
        continue;
      }
      if (code_point_ == ')') {
        --depth;
        if (depth == 0) {
          regexp_position = next_index_;
          break;
        }
      } else if (code_point_ == '(') {
        ++depth;
        if (regexp_position + 1 >= input_.size()) return fail("unterminated regular expression group");
        const std::size_t temporary_position = next_index_;
        get_next_code_point();
        if (code_point_ != '?') return fail("capturing group inside a regular expression group");
        next_index_ = temporary_position;
      }
      regexp_position = next_index_;
    }
    if (depth != 0) return tokenizing_error(regexp_start, index_, "unterminated regular expression group");
    const std::size_t regexp_length = regexp_position - regexp_start - 1;
    if (regexp_length == 0) return tokenizing_error(regexp_start, index_, "empty regular expression group");
    add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
    return true;
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
  std::string error_;
};

}  // namespace

std::expected<std::vector<Token>, std::string> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace base::url_pattern
