// Domain to ASCII: an ASCII fast path, and libidn2's UTS #46 processing label by label.
#include "base/idna.h"

#include <idn2.h>

#include <cstdlib>
#include <memory>

namespace base {
namespace {

constexpr std::string_view kInvalidDomain = "invalid international domain name";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

// The label separators of UTS #46: "." and the three full stops that map to it.
size_t separator_length(std::string_view text, size_t at) {
  if (text[at] == '.') return 1;
  if (text.size() - at < 3) return 0;
  const std::string_view three = text.substr(at, 3);
  if (three == "\xE3\x80\x82" || three == "\xEF\xBC\x8E" || three == "\xEF\xBD\xA1") return 3;
  return 0;
}

bool is_ascii_alphanumeric(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A label made only of ASCII letters and digits, fullwidth forms of ASCII characters (U+FF01 to
// U+FF5E, but the fullwidth hyphen, whose validity depends on where it stands) and soft hyphens
// (U+00AD): UTS #46 maps each fullwidth form to its ASCII character, lower-cased, and ignores the
// soft hyphen, with nothing left to validate or encode. Appends that mapping and returns true, or
// returns false, appending nothing, for any other label.
bool append_fullwidth_ascii_label(std::string_view label, std::string& out) {
  const size_t start = out.size();
  const size_t size = label.size();
  for (size_t i = 0; i < size;) {
    const auto byte = static_cast<unsigned char>(label[i]);
    if (is_ascii_alphanumeric(byte)) {
      out.push_back(ascii_lower(static_cast<char>(byte)));
      ++i;
      continue;
    }
    if (byte == 0xC2 && i + 1 < size && static_cast<unsigned char>(label[i + 1]) == 0xAD) {
      i += 2;
      continue;
    }
    if (byte == 0xEF && i + 2 < size) {
      const auto second = static_cast<unsigned char>(label[i + 1]);
      const auto third = static_cast<unsigned char>(label[i + 2]);
      unsigned code_point = 0;
      if (second == 0xBC && third >= 0x81 && third <= 0xBF)
        code_point = 0xFF00 + (third - 0x80u);
      else if (second == 0xBD && third >= 0x80 && third <= 0x9E)
        code_point = 0xFF40 + (third - 0x80u);
      if (code_point != 0 && code_point != 0xFF0D) {
        out.push_back(ascii_lower(static_cast<char>(code_point - 0xFF00 + 0x20)));
        i += 3;
        continue;
      }
    }
    out.resize(start);
    return false;
  }
  return true;
}

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};

// One label that is not plain ASCII, or an ACE label: libidn2's non-transitional TR46 lookup.
// A label on its own keeps libidn2's whole-domain length limit out of the way; the standard
// asks for no DNS length check.
bool process_label(std::string_view label, std::string& out) {
  std::string input(label);
  for (char& c : input) c = ascii_lower(c);
  char* raw = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(input.c_str()), reinterpret_cast<uint8_t**>(&raw),
                                IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  std::unique_ptr<char, Idn2Free> owned(raw);
  if (rc != IDN2_OK) return false;
  for (const char* p = owned.get(); *p; ++p) out.push_back(ascii_lower(*p));
  return true;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-domain-to-ascii
std::expected<std::string, std::string> domain_to_ascii(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  // 1. An ASCII domain only needs lower-casing: its ACE labels are taken as they are written.
  if (is_ascii(domain)) {
    for (char c : domain) out.push_back(ascii_lower(c));
    return out;
  }
  // 2. Otherwise UTS #46 ToASCII, label by label.
  size_t start = 0;
  size_t i = 0;
  while (true) {
    const size_t sep = i < domain.size() ? separator_length(domain, i) : 0;
    if (i == domain.size() || sep != 0) {
      const std::string_view label = domain.substr(start, i - start);
      if (is_ascii(label) && !starts_with_ace_prefix(label)) {
        for (char c : label) out.push_back(ascii_lower(c));
      } else if (!append_fullwidth_ascii_label(label, out) && !process_label(label, out)) {
        return std::unexpected(std::string(kInvalidDomain));
      }
      if (i == domain.size()) break;
      out.push_back('.');
      i += sep;
      start = i;
      continue;
    }
    ++i;
  }
  return out;
}

}  // namespace base
