// Domain to ASCII: an ASCII fast path, else UTS #46 processing (map, normalize, break into
// labels, convert and validate, encode) over the generated Unicode tables.
#include "base/idna.h"

#include <vector>

#include "base/punycode.h"
#include "base/unicode_nfc.h"
#include "base/unicode_properties.h"
#include "base/url_errors.h"
#include "base/url_text.h"
#include "base/utf8.h"

namespace base {
namespace {

using unicode::BidiClass;
using unicode::IdnaStatus;
using unicode::JoiningType;

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool is_ascii(std::u32string_view text) {
  for (char32_t c : text)
    if (c >= 0x80) return false;
  return true;
}

// The code points of `text`; invalid UTF-8 becomes U+FFFD, which no domain may hold.
std::u32string decode_utf8(std::string_view text) {
  std::string repaired;
  const std::string_view valid = is_valid_utf8(text) ? text : std::string_view(repaired = utf8_lossy(text));
  std::u32string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

bool starts_with_ace_prefix(std::u32string_view label) {
  return label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' && label[3] == '-';
}

// UTS #46 step 1: each code point mapped by its status. A disallowed one fails the whole domain.
bool map_domain(std::u32string_view domain, std::u32string& out) {
  for (char32_t cp : domain) {
    // ASCII maps to itself but for the upper-case letters, which map to lower case.
    if (cp < 0x80) {
      out.push_back(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
      continue;
    }
    const auto mapping = unicode::idna_mapping(cp);
    switch (mapping.status) {
      case IdnaStatus::Valid:
        out.push_back(cp);
        break;
      case IdnaStatus::Mapped:
        out.append(mapping.mapping);
        break;
      case IdnaStatus::Ignored:
        break;
      case IdnaStatus::Disallowed:
        return false;
    }
  }
  return true;
}

// RFC 5892, appendix A.1 and A.2: ZWNJ after a virama or between joining letters, ZWJ after a
// virama.
bool joiners_allowed(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t cp = label[i];
    if (cp != 0x200C && cp != 0x200D) continue;
    if (i > 0 && unicode::combining_class(label[i - 1]) == unicode::kViramaCombiningClass) continue;
    if (cp == 0x200D) return false;
    // (Joining_Type:{L,D})(Joining_Type:T)* ZWNJ (Joining_Type:T)*(Joining_Type:{R,D})
    std::size_t before = i;
    while (before > 0 && unicode::joining_type(label[before - 1]) == JoiningType::T) --before;
    if (before == 0) return false;
    const JoiningType left = unicode::joining_type(label[before - 1]);
    if (left != JoiningType::L && left != JoiningType::D) return false;
    std::size_t after = i + 1;
    while (after < label.size() && unicode::joining_type(label[after]) == JoiningType::T) ++after;
    if (after == label.size()) return false;
    const JoiningType right = unicode::joining_type(label[after]);
    if (right != JoiningType::R && right != JoiningType::D) return false;
  }
  return true;
}

bool is_rtl_label(std::u32string_view label) {
  for (char32_t cp : label) {
    if (cp < 0x80) continue;  // no ASCII code point is right-to-left or an Arabic number
    const BidiClass bc = unicode::bidi_class(cp);
    if (bc == BidiClass::R || bc == BidiClass::AL || bc == BidiClass::AN) return true;
  }
  return false;
}

// RFC 5893, section 2: the six conditions of the bidi rule.
bool satisfies_bidi_rule(std::u32string_view label) {
  if (label.empty()) return true;
  const BidiClass first = unicode::bidi_class(label.front());
  const bool rtl = first == BidiClass::R || first == BidiClass::AL;
  if (!rtl && first != BidiClass::L) return false;  // 1
  bool has_en = false;
  bool has_an = false;
  for (char32_t cp : label) {
    const BidiClass bc = unicode::bidi_class(cp);
    has_en |= bc == BidiClass::EN;
    has_an |= bc == BidiClass::AN;
    const bool common = bc == BidiClass::EN || bc == BidiClass::ES || bc == BidiClass::CS ||
                        bc == BidiClass::ET || bc == BidiClass::ON || bc == BidiClass::BN || bc == BidiClass::NSM;
    const bool allowed =
        common || (rtl ? bc == BidiClass::R || bc == BidiClass::AL || bc == BidiClass::AN : bc == BidiClass::L);
    if (!allowed) return false;  // 2, 5
  }
  if (rtl && has_en && has_an) return false;  // 4
  std::size_t end = label.size();
  while (end > 0 && unicode::bidi_class(label[end - 1]) == BidiClass::NSM) --end;
  if (end == 0) return false;
  const BidiClass last = unicode::bidi_class(label[end - 1]);
  if (rtl)  // 3
    return last == BidiClass::R || last == BidiClass::AL || last == BidiClass::EN || last == BidiClass::AN;
  return last == BidiClass::L || last == BidiClass::EN;  // 6
}

// UTS #46 validity criteria 1 to 7 for one label (nontransitional, CheckHyphens off,
// CheckJoiners on); the bidi rule is checked over the whole domain.
bool label_is_valid(std::u32string_view label, bool decoded) {
  if (label.empty()) return true;
  if (decoded && unicode::to_nfc(label) != label) return false;
  if (starts_with_ace_prefix(label)) return false;
  if (unicode::is_mark(label.front())) return false;
  for (char32_t cp : label) {
    if (cp == '.') return false;
    // Mapping already left only valid code points in labels that were not decoded.
    if (decoded && unicode::idna_mapping(cp).status != IdnaStatus::Valid) return false;
  }
  return joiners_allowed(label);
}

}  // namespace

// https://url.spec.whatwg.org/#concept-domain-to-ascii
std::expected<std::string, std::string> domain_to_ascii(std::string_view domain) {
  const auto failure = [] { return std::unexpected(std::string(url_error::kIdnaError)); };
  std::string out;
  out.reserve(domain.size());
  // An ASCII domain only needs lower-casing: its ACE labels are taken as they are written.
  if (is_ascii(domain)) {
    for (char c : domain) out.push_back(url_text::ascii_lower(c));
    return out;
  }

  // 1. Map; 2. normalize.
  std::u32string mapped;
  if (!map_domain(decode_utf8(domain), mapped)) return failure();
  const std::u32string normalized = unicode::is_below_first_mark(mapped) ? std::move(mapped) : unicode::to_nfc(mapped);

  // 3. Break into labels; 4. convert ACE labels and validate each.
  std::vector<std::u32string> labels;
  for (std::size_t start = 0;;) {
    const std::size_t dot = normalized.find(U'.', start);
    const std::u32string_view label =
        std::u32string_view(normalized).substr(start, dot == std::u32string::npos ? dot : dot - start);
    if (starts_with_ace_prefix(label)) {
      if (!is_ascii(label)) return failure();
      std::string ascii;
      for (char32_t c : label.substr(4)) ascii.push_back(static_cast<char>(c));
      auto decoded = punycode::decode(ascii);
      if (!decoded || decoded->empty() || is_ascii(*decoded) || !label_is_valid(*decoded, true)) return failure();
      labels.push_back(std::move(*decoded));
    } else {
      if (!label_is_valid(label, false)) return failure();
      labels.emplace_back(label);
    }
    if (dot == std::u32string::npos) break;
    start = dot + 1;
  }
  bool bidi_domain = false;
  for (const auto& label : labels) bidi_domain = bidi_domain || is_rtl_label(label);
  if (bidi_domain) {
    for (const auto& label : labels)
      if (!satisfies_bidi_rule(label)) return failure();
  }

  // 5. Encode the labels that are not ASCII.
  out.clear();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out.push_back('.');
    if (is_ascii(labels[i])) {
      for (char32_t c : labels[i]) out.push_back(static_cast<char>(c));
      continue;
    }
    auto encoded = punycode::encode(labels[i]);
    if (!encoded) return failure();
    out.append("xn--").append(*encoded);
  }
  return out;
}

}  // namespace base
