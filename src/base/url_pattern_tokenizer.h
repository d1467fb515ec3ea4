// URL Pattern tokenizer: splits a pattern string into the standard's tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace base::url_pattern {

// https://urlpattern.spec.whatwg.org/#token-type
enum class TokenType { Open, Close, Regexp, Name, Char, EscapedChar, OtherModifier, Asterisk, End, InvalidChar };

// https://urlpattern.spec.whatwg.org/#token
// `index` is the byte offset of the token's first code point in the UTF-8
// input; `value` holds the token's bytes (without ":" for a name, without
// the parentheses for a regexp, without the backslash for an escaped char).
struct Token {
  TokenType type = TokenType::InvalidChar;
  std::size_t index = 0;
  std::string value;
};

// https://urlpattern.spec.whatwg.org/#tokenize-policy
enum class TokenizePolicy { Strict, Lenient };

// https://urlpattern.spec.whatwg.org/#tokenize
// Under the strict policy a tokenizing error fails with a message; under the
// lenient policy it becomes an invalid-char token. The list always ends with
// an end token.
std::expected<std::vector<Token>, std::string> tokenize(std::string_view input, TokenizePolicy policy);

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
// ASCII follows ECMAScript's IdentifierStart / IdentifierPart exactly. For
// other code points there is no Unicode property table here: letters of any
// script are accepted and the common non-identifier blocks (Latin-1
// punctuation, general punctuation, arrows and symbols, emoji, specials and
// surrogates) are refused, which is an approximation of ID_Start/ID_Continue.
bool is_valid_name_code_point(char32_t code_point, bool first);

// Decodes the UTF-8 code point at `offset` (a malformed byte reads as
// U+FFFD of length 1) and returns it with its length in bytes.
struct DecodedCodePoint {
  char32_t code_point;
  std::size_t length;
};
DecodedCodePoint decode_code_point(std::string_view input, std::size_t offset);

}  // namespace base::url_pattern
