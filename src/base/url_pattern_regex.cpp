// PCRE2 compilation and matching for URL Pattern components, and the rewriting of ECMAScript's
// "v"-flag character classes into what PCRE2 understands.
#include "base/url_pattern_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace base::url_pattern {
namespace {

// ECMAScript's \s: White_Space and U+FEFF. PCRE2's \s without UCP covers only the ASCII ones.
constexpr std::string_view kSpaceClassItems =
    "\\s\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF";

// The escapes whose ECMAScript meaning differs from PCRE2's, as PCRE2 text; others stay.
std::string rewrite_escape(std::string_view escape, bool in_class) {
  if (escape == "\\v") return "\\u000B";  // a vertical tab, not PCRE2's vertical space class
  if (escape == "\\s") return in_class ? std::string(kSpaceClassItems) : "[" + std::string(kSpaceClassItems) + "]";
  if (escape == "\\S" && !in_class) return "[^" + std::string(kSpaceClassItems) + "]";
  return std::string(escape);
}

// One "v"-flag character class, from its "[" to its "]", rewritten. Plain classes (characters,
// ranges and escapes only) stay as they are; nested classes become alternatives, "A--B" becomes
// (?:(?!B)A) and "A&&B" becomes (?:(?=B)A), and a negated class that needs either becomes
// (?:(?!X)[\s\S]).
class ClassRewriter {
 public:
  explicit ClassRewriter(std::string_view text) : text_(text) {}

  // Rewrites the class starting at `pos` (a "["), moving `pos` past its "]".
  std::expected<std::string, std::string> rewrite(std::size_t& pos) {
    if (++depth_ > kMaxDepth) return std::unexpected(std::string("character classes nested too deeply"));
    ++pos;  // "["
    const bool negated = pos < text_.size() && text_[pos] == '^';
    if (negated) ++pos;
    enum class Op { Union, Subtraction, Intersection } op = Op::Union;
    std::string plain;                  // characters, ranges and escapes of a union
    std::vector<std::string> operands;  // each a complete expression matching one code point
    bool only_plain = true;
    while (true) {
      if (pos >= text_.size()) return std::unexpected(std::string("unterminated character class"));
      const char c = text_[pos];
      if (c == ']') {
        ++pos;
        break;
      }
      if (text_.compare(pos, 2, "--") == 0 || text_.compare(pos, 2, "&&") == 0) {
        const Op next = c == '-' ? Op::Subtraction : Op::Intersection;
        if (op != Op::Union && op != next) return std::unexpected(std::string("mixed class set operators"));
        if (op == Op::Union) {
          if (operands.size() + (plain.empty() ? 0 : 1) != 1)
            return std::unexpected(std::string("a class set operator needs one operand before it"));
          if (!plain.empty()) operands.push_back("[" + plain + "]");
        }
        plain.clear();
        op = next;
        only_plain = false;
        pos += 2;
        continue;
      }
      if (c == '[') {
        auto nested = rewrite(pos);
        if (!nested) return nested;
        operands.push_back(std::move(*nested));
        only_plain = false;
        continue;
      }
      auto item = class_item(pos);
      if (!item) return std::unexpected(item.error());
      if (op == Op::Union) {
        plain += *item;
      } else {
        operands.push_back("[" + *item + "]");
      }
    }
    --depth_;
    if (only_plain) {
      if (plain.empty()) return std::string(negated ? "[\\s\\S]" : "(?!)");
      return std::string(negated ? "[^" : "[") + plain + "]";
    }
    std::string body;
    if (op == Op::Union) {
      if (!plain.empty()) operands.insert(operands.begin(), "[" + plain + "]");
      body = "(?:";
      for (std::size_t i = 0; i < operands.size(); ++i) body += (i ? "|" : "") + operands[i];
      body += ")";
    } else {
      if (operands.size() < 2) return std::unexpected(std::string("class set operator without two operands"));
      body = "(?:";
      for (std::size_t i = 1; i < operands.size(); ++i)
        body += (op == Op::Subtraction ? "(?!" : "(?=") + operands[i] + ")";
      body += operands[0] + ")";
    }
    if (negated) return "(?:(?!" + body + ")[\\s\\S])";
    return body;
  }

 private:
  static constexpr int kMaxDepth = 32;

  // One character, escape or range, as PCRE2 class text.
  std::expected<std::string, std::string> class_item(std::size_t& pos) {
    auto first = class_atom(pos);
    if (!first) return first;
    if (pos + 1 < text_.size() && text_[pos] == '-' && text_[pos + 1] != '-' && text_[pos + 1] != ']') {
      ++pos;
      auto last = class_atom(pos);
      if (!last) return last;
      return *first + "-" + *last;
    }
    return first;
  }

  std::expected<std::string, std::string> class_atom(std::size_t& pos) {
    const std::size_t start = pos;
    if (text_[pos] != '\\') {
      // One code point: a lead byte and its continuation bytes.
      ++pos;
      while (pos < text_.size() && (static_cast<unsigned char>(text_[pos]) & 0xC0) == 0x80) ++pos;
      const std::string_view atom = text_.substr(start, pos - start);
      // Characters PCRE2 reads specially inside a class are escaped.
      std::string out;
      if (atom == "[" || atom == "^" || atom == "-") out.push_back('\\');
      out.append(atom);
      return out;
    }
    if (pos + 1 >= text_.size()) return std::unexpected(std::string("\\ at the end of the expression"));
    const char e = text_[pos + 1];
    if (e == 'q') return std::unexpected(std::string("class strings \\q{...} are not supported"));
    pos += 2;
    if ((e == 'p' || e == 'P' || e == 'u' || e == 'x') && pos < text_.size() && text_[pos] == '{') {
      const std::size_t close = text_.find('}', pos);
      if (close == std::string_view::npos) return std::unexpected(std::string("unterminated \\") + e + "{");
      pos = close + 1;
    } else if (e == 'c' && pos < text_.size()) {
      ++pos;
    }
    return rewrite_escape(text_.substr(start, pos - start), true);
  }

  std::string_view text_;
  int depth_ = 0;
};

// Whether `text` (starting at "(") opens a group as ECMAScript writes one: "(", "(?:", "(?=",
// "(?!", "(?<=", "(?<!", "(?<name>" or the modifiers "(?ims-ims:". PCRE2's own forms, such as
// recursion "(?R)", atomic groups "(?>" or verbs "(*", are refused.
bool ecmascript_group_opening(std::string_view text) {
  if (text.size() < 2) return true;
  if (text[1] == '*') return false;
  if (text[1] != '?') return true;
  if (text.size() < 3) return false;
  const char kind = text[2];
  if (kind == ':' || kind == '=' || kind == '!') return true;
  if (kind == '<') {
    if (text.size() < 4) return false;
    return text[3] == '=' || text[3] == '!' || text[3] == '_' || text[3] == '$' ||
           (text[3] >= 'a' && text[3] <= 'z') || (text[3] >= 'A' && text[3] <= 'Z') ||
           static_cast<unsigned char>(text[3]) >= 0x80;
  }
  std::size_t i = 2;
  while (i < text.size() && (text[i] == 'i' || text[i] == 'm' || text[i] == 's' || text[i] == '-')) ++i;
  return i > 2 && i < text.size() && text[i] == ':';
}

struct MatchDataFree {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};

}  // namespace

struct Regex::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

std::expected<std::string, std::string> ecmascript_to_pcre2(std::string_view expression) {
  std::string out;
  out.reserve(expression.size());
  ClassRewriter classes(expression);
  for (std::size_t pos = 0; pos < expression.size();) {
    const char c = expression[pos];
    if (c == '\\') {
      out += rewrite_escape(expression.substr(pos, 2), false);
      pos += 2;
      continue;
    }
    if (c == '(' && !ecmascript_group_opening(expression.substr(pos)))
      return std::unexpected(std::string("`").append(expression.substr(pos, 3)).append("` is not ECMAScript group syntax"));
    if (c == '[') {
      auto rewritten = classes.rewrite(pos);
      if (!rewritten) return std::unexpected(rewritten.error());
      out += *rewritten;
      continue;
    }
    out.push_back(c);
    ++pos;
  }
  return out;
}

std::expected<Regex, std::string> Regex::compile(std::string_view expression, bool ignore_case) {
  const auto fail = [&](std::string_view why) {
    return std::unexpected("invalid regular expression `" + std::string(expression) + "`: " + std::string(why));
  };
  auto translated = ecmascript_to_pcre2(expression);
  if (!translated) return fail(translated.error());

  std::unique_ptr<pcre2_compile_context, CompileContextFree> context(pcre2_compile_context_create(nullptr));
  if (!context) return fail("out of memory");
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
  pcre2_set_compile_extra_options(context.get(), PCRE2_EXTRA_ALT_BSUX);
  // UTF: code points, not bytes. ALT_BSUX: \uHHHH and \xHH as ECMAScript reads them.
  // MATCH_UNSET_BACKREF: a reference to a group that took no part matches the empty text.
  uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF |
                     PCRE2_NEVER_BACKSLASH_C;
  if (ignore_case) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()), translated->size(), options,
                                   &error, &offset, context.get());
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    return fail(reinterpret_cast<const char*>(message));
  }
  auto owned = std::make_shared<Code>();
  owned->code = code;
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // the interpreter serves where JIT is unavailable
  Regex regex;
  regex.code_ = std::move(owned);
  return regex;
}

bool Regex::match(std::string_view input, std::vector<std::optional<std::string_view>>* groups) const {
  std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(code_->code, nullptr));
  if (!data) return false;
  const auto subject = reinterpret_cast<PCRE2_SPTR>(input.data());
  int rc = pcre2_match(code_->code, subject, input.size(), 0, 0, data.get(), nullptr);
  // JIT code runs on a small fixed stack; the interpreter keeps its backtracking on the heap.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
    rc = pcre2_match(code_->code, subject, input.size(), 0, PCRE2_NO_JIT, data.get(), nullptr);
  if (rc < 0) return false;
  if (groups) {
    const uint32_t count = pcre2_get_ovector_count(data.get());
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    groups->clear();
    for (uint32_t i = 1; i < count; ++i) {
      if (ovector[2 * i] == PCRE2_UNSET) groups->emplace_back(std::nullopt);
      else groups->emplace_back(input.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
    }
  }
  return true;
}

}  // namespace base::url_pattern
