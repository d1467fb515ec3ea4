// URL Pattern part lists (https://urlpattern.spec.whatwg.org/#parsing-pattern-strings and the two generators).
#include "base/url_pattern_parts.h"

#include <optional>

#include "base/url_pattern_tokenizer.h"

namespace base::url_pattern {
namespace {

// Appends each piece in turn. Chains of std::string operator+ here make g++ 12 at -O3 warn
// falsely about overlapping copies (-Wrestrict); appending piece by piece also spares the
// temporaries.
template <typename... Pieces>
void append_all(std::string& out, const Pieces&... pieces) {
  (out.append(std::string_view(pieces)), ...);
}

}  // namespace

Options default_options() { return {"", "", false}; }
Options hostname_options() { return {".", "", false}; }
Options pathname_options() { return {"/", "/", false}; }

std::string escape_regexp_string(std::string_view input) {
  std::string result;
  for (const char c : input) {
    switch (c) {
      case '.': case '+': case '*': case '?': case '^': case '$': case '{': case '}':
      case '(': case ')': case '[': case ']': case '|': case '/': case '\\':
        result.push_back('\\');
        break;
      default:
        break;
    }
    result.push_back(c);
  }
  return result;
}

std::string escape_pattern_string(std::string_view input) {
  std::string result;
  for (const char c : input) {
    switch (c) {
      case '+': case '*': case '?': case ':': case '{': case '}': case '(': case ')': case '\\':
        result.push_back('\\');
        break;
      default:
        break;
    }
    result.push_back(c);
  }
  return result;
}

std::string segment_wildcard_regexp(const Options& options) {
  std::string out;
  append_all(out, "[^", escape_regexp_string(options.delimiter_code_point), "]+?");
  return out;
}

namespace {

// https://urlpattern.spec.whatwg.org/#pattern-parser
class PatternParser {
 public:
  PatternParser(const Options& options, EncodingCallback encode)
      : options_(options), encode_(encode), segment_wildcard_regexp_(segment_wildcard_regexp(options)) {}

  std::expected<std::vector<Part>, std::string> run(std::string_view input) {
    auto tokens = tokenize(input, TokenizePolicy::Strict);
    if (!tokens) return std::unexpected(tokens.error());
    tokens_ = std::move(*tokens);
    input_ = input;
    // 3. While parser's index is less than the token list's size:
    while (index_ < tokens_.size()) {
      // 3.1-3.3. Look for <prefix char><name><regexp or wildcard><modifier>.
      const Token* char_token = try_consume(TokenType::Char);
      const Token* name_token = try_consume(TokenType::Name);
      const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
      // 3.4. A matching group adds a part at once.
      if (name_token || regexp_or_wildcard_token) {
        std::string prefix = char_token ? char_token->value : std::string();
        if (!prefix.empty() && prefix != options_.prefix_code_point) {
          pending_fixed_value_ += prefix;
          prefix.clear();
        }
        if (auto r = maybe_add_part_from_pending_fixed_value(); !r) return std::unexpected(r.error());
        const Token* modifier_token = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard_token, "", modifier_token); !r) {
          return std::unexpected(r.error());
        }
        continue;
      }
      // 3.5-3.7. Buffer fixed text.
      const Token* fixed_token = char_token;
      if (!fixed_token) fixed_token = try_consume(TokenType::EscapedChar);
      if (fixed_token) {
        pending_fixed_value_ += fixed_token->value;
        continue;
      }
      // 3.8-3.9. Look for <open><char prefix><name><regexp><char suffix><close><modifier>.
      if (try_consume(TokenType::Open)) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::Name);
        regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (auto r = consume_required(TokenType::Close); !r) return std::unexpected(r.error());
        const Token* modifier_token = try_consume_modifier();
        if (auto r = add_part(prefix, name_token, regexp_or_wildcard_token, suffix, modifier_token); !r) {
          return std::unexpected(r.error());
        }
        continue;
      }
      // 3.10-3.11.
      if (auto r = maybe_add_part_from_pending_fixed_value(); !r) return std::unexpected(r.error());
      if (auto r = consume_required(TokenType::End); !r) return std::unexpected(r.error());
    }
    return std::move(parts_);
  }

 private:
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    if (const Token* t = try_consume(TokenType::OtherModifier)) return t;
    return try_consume(TokenType::Asterisk);
  }
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::Regexp);
    if (!name_token && !t) t = try_consume(TokenType::Asterisk);
    return t;
  }
  std::expected<void, std::string> consume_required(TokenType type) {
    if (try_consume(type)) return {};
    const std::size_t offset = index_ < tokens_.size() ? tokens_[index_].index : input_.size();
    return std::unexpected("unexpected token at offset " + std::to_string(offset) + " in pattern `" +
                           std::string(input_) + "`");
  }
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* t = try_consume(TokenType::Char);
      if (!t) t = try_consume(TokenType::EscapedChar);
      if (!t) break;
      result += t->value;
    }
    return result;
  }

  std::expected<void, std::string> maybe_add_part_from_pending_fixed_value() {
    if (pending_fixed_value_.empty()) return {};
    auto encoded = encode_(pending_fixed_value_);
    if (!encoded) return std::unexpected(encoded.error());
    pending_fixed_value_.clear();
    parts_.push_back(Part{PartType::FixedText, std::move(*encoded), PartModifier::None, "", "", ""});
    return {};
  }

  bool is_duplicate_name(std::string_view name) const {
    for (const Part& p : parts_) {
      if (p.name == name) return true;
    }
    return false;
  }

  // https://urlpattern.spec.whatwg.org/#add-a-part
  std::expected<void, std::string> add_part(const std::string& prefix, const Token* name_token,
                                            const Token* regexp_or_wildcard_token, const std::string& suffix,
                                            const Token* modifier_token) {
    PartModifier modifier = PartModifier::None;
    if (modifier_token) {
      if (modifier_token->value == "?") modifier = PartModifier::Optional;
      else if (modifier_token->value == "*") modifier = PartModifier::ZeroOrMore;
      else if (modifier_token->value == "+") modifier = PartModifier::OneOrMore;
    }
    // A "{foo}" grouping joins the surrounding fixed text.
    if (!name_token && !regexp_or_wildcard_token && modifier == PartModifier::None) {
      pending_fixed_value_ += prefix;
      return {};
    }
    if (auto r = maybe_add_part_from_pending_fixed_value(); !r) return r;
    // A "{foo}?" grouping is a fixed text part of its own.
    if (!name_token && !regexp_or_wildcard_token) {
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return std::unexpected(encoded.error());
      parts_.push_back(Part{PartType::FixedText, std::move(*encoded), modifier, "", "", ""});
      return {};
    }
    std::string regexp_value;
    if (!regexp_or_wildcard_token) regexp_value = segment_wildcard_regexp_;
    else if (regexp_or_wildcard_token->type == TokenType::Asterisk) regexp_value = kFullWildcardRegexp;
    else regexp_value = regexp_or_wildcard_token->value;
    PartType type = PartType::Regexp;
    if (regexp_value == segment_wildcard_regexp_) {
      type = PartType::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::FullWildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = name_token->value;
    } else if (regexp_or_wildcard_token) {
      name = std::to_string(next_numeric_name_++);
    }
    if (is_duplicate_name(name)) {
      return std::unexpected("duplicate group name `" + name + "` in pattern `" + std::string(input_) + "`");
    }
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
    parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix),
                          std::move(*encoded_suffix)});
    return {};
  }

  const Options& options_;
  EncodingCallback encode_;
  std::string segment_wildcard_regexp_;
  std::string_view input_;
  std::vector<Token> tokens_;
  std::vector<Part> parts_;
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  unsigned next_numeric_name_ = 0;
};

std::string_view modifier_string(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::ZeroOrMore: return "*";
    case PartModifier::Optional: return "?";
    case PartModifier::OneOrMore: return "+";
    case PartModifier::None: break;
  }
  return "";
}

bool starts_with_ascii_digit(std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

bool first_is_name_code_point(std::string_view s) {
  if (s.empty()) return false;
  return is_valid_name_code_point(decode_code_point(s, 0).code_point, false);
}

}  // namespace

std::expected<std::vector<Part>, std::string> parse_pattern_string(std::string_view input, const Options& options,
                                                                   EncodingCallback encode) {
  return PatternParser(options, encode).run(input);
}

RegexAndNames generate_regex_and_names(const std::vector<Part>& parts, const Options& options) {
  RegexAndNames out;
  std::string& result = out.regex;
  result.push_back('^');
  for (const Part& part : parts) {
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        result += escape_regexp_string(part.value);
      } else {
        append_all(result, "(?:", escape_regexp_string(part.value), ")");
        result += modifier_string(part.modifier);
      }
      continue;
    }
    out.names.push_back(part.name);
    std::string regexp_value = part.value;
    if (part.type == PartType::SegmentWildcard) regexp_value = segment_wildcard_regexp(options);
    else if (part.type == PartType::FullWildcard) regexp_value = kFullWildcardRegexp;
    const std::string_view mod = modifier_string(part.modifier);
    if (part.prefix.empty() && part.suffix.empty()) {
      if (part.modifier == PartModifier::None || part.modifier == PartModifier::Optional) {
        append_all(result, "(", regexp_value, ")");
        result += mod;
      } else {
        append_all(result, "((?:", regexp_value, ")");
        result += mod;
        result += ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (part.modifier == PartModifier::None || part.modifier == PartModifier::Optional) {
      append_all(result, "(?:", prefix, "(", regexp_value, ")", suffix, ")");
      result += mod;
      continue;
    }
    append_all(result, "(?:", prefix, "((?:", regexp_value, ")(?:", suffix, prefix, "(?:", regexp_value, "))*)", suffix,
               ")");
    if (part.modifier == PartModifier::ZeroOrMore) result += "?";
  }
  result += "$";
  return out;
}

std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        result += escape_pattern_string(part.value);
        continue;
      }
      append_all(result, "{", escape_pattern_string(part.value), "}");
      result += modifier_string(part.modifier);
      continue;
    }
    const bool custom_name = !starts_with_ascii_digit(part.name);
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix_code_point);
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == PartModifier::None && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        needs_grouping = first_is_name_code_point(next->value);
      } else {
        needs_grouping = starts_with_ascii_digit(next->name);
      }
    }
    if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::FixedText &&
        !previous->value.empty() && !options.prefix_code_point.empty() &&
        previous->value.back() == options.prefix_code_point[0]) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) append_all(result, ":", part.name);
    if (part.type == PartType::Regexp) {
      append_all(result, "(", part.value, ")");
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      append_all(result, "(", segment_wildcard_regexp(options), ")");
    } else if (part.type == PartType::FullWildcard) {
      if (!custom_name && (!previous || previous->type == PartType::FixedText ||
                           previous->modifier != PartModifier::None || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        append_all(result, "(", kFullWildcardRegexp, ")");
      }
    }
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        first_is_name_code_point(part.suffix)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace base::url_pattern
