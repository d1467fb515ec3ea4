// The URL Standard's basic URL parser: the state machine from a string to a URL record.
//
// https://url.spec.whatwg.org/#concept-basic-url-parser
//
// The path is kept serialized ("/seg/seg"), so appending a segment appends "/" and the
// segment, and shortening drops the last "/..." part. States that consume a run of code points
// (scheme, authority, host, port, path, query, fragment) scan the run at once, with a table of
// byte classes, instead of collecting it code point by code point into a buffer. A failure is
// kept as a view of its static message until the parse returns.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/percent_encoding.h"
#include "base/url.h"
#include "base/url_errors.h"
#include "base/url_host.h"
#include "base/url_internal.h"
#include "base/url_text.h"

namespace base {
namespace {

constexpr int kEof = -1;

constexpr bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view s) { return s == "." || url_text::equals_ignoring_ascii_case(s, "%2e"); }

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view s) {
  switch (s.size()) {
    case 2: return s == "..";
    case 4: return url_text::equals_ignoring_ascii_case(s, ".%2e") || url_text::equals_ignoring_ascii_case(s, "%2e.");
    case 6: return url_text::equals_ignoring_ascii_case(s, "%2e%2e");
    default: return false;
  }
}

std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

// Byte classes for the scanning loops, one bit each.
enum : uint16_t {
  kSchemeChar = 1,  // ASCII alphanumeric, "+", "-", "."
  kSlash = 2,       // "/"
  kBackslash = 4,   // "\", a slash in special URLs
  kQuestion = 8,    // "?"
  kHash = 16,       // "#"
  kColon = 32,      // ":"
  kBracket = 64,    // "[" or "]"
  kUpperAlpha = 128,
  kAt = 256,        // "@"
  kDotOrPercent = 512,  // "." or "%": how every single-dot and double-dot path segment starts
  // Bytes that the path, query, special-query and fragment percent-encode sets hold.
  kPathEncode = 1024,
  kQueryEncode = 2048,
  kSpecialQueryEncode = 4096,
  kFragmentEncode = 8192,
  kPlainHost = 16384,  // ASCII letters, digits, "-" and "."
  kC0OrSpace = 32768,  // what the parser trims from the ends, tab and newline among them
};

enum class SchemeKind : uint8_t { NotSpecial, Special, File };

// Which of the special schemes, if any, a lower-case scheme is.
SchemeKind classify_scheme(std::string_view s) {
  switch (s.size()) {
    case 2: return s == "ws" ? SchemeKind::Special : SchemeKind::NotSpecial;
    case 3: return s == "wss" || s == "ftp" ? SchemeKind::Special : SchemeKind::NotSpecial;
    case 4: return s == "http" ? SchemeKind::Special : s == "file" ? SchemeKind::File : SchemeKind::NotSpecial;
    case 5: return s == "https" ? SchemeKind::Special : SchemeKind::NotSpecial;
    default: return SchemeKind::NotSpecial;
  }
}

// Whether a (lower-case) scheme is "file", with no call out to compare.
bool is_file_scheme(std::string_view s) {
  return s.size() == 4 && s[0] == 'f' && s[1] == 'i' && s[2] == 'l' && s[3] == 'e';
}

constexpr std::array<uint16_t, 256> build_byte_classes() {
  std::array<uint16_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c)
    if (is_ascii_alphanumeric(static_cast<int>(c)) || c == '+' || c == '-' || c == '.') table[c] |= kSchemeChar;
  table['/'] |= kSlash;
  table['\\'] |= kBackslash;
  table['?'] |= kQuestion;
  table['#'] |= kHash;
  table[':'] |= kColon;
  table['['] |= kBracket;
  table[']'] |= kBracket;
  for (unsigned c = 'A'; c <= 'Z'; ++c) table[c] |= kUpperAlpha;
  table['@'] |= kAt;
  table['.'] |= kDotOrPercent;
  table['%'] |= kDotOrPercent;
  for (unsigned c = 0; c < 256; ++c)
    if (is_ascii_alphanumeric(static_cast<int>(c)) || c == '-' || c == '.') table[c] |= kPlainHost;
  for (unsigned c = 0; c <= 0x20; ++c) table[c] |= kC0OrSpace;
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if (in_percent_encode_set(byte, PercentEncodeSet::Path)) table[c] |= kPathEncode;
    if (in_percent_encode_set(byte, PercentEncodeSet::Query)) table[c] |= kQueryEncode;
    if (in_percent_encode_set(byte, PercentEncodeSet::SpecialQuery)) table[c] |= kSpecialQueryEncode;
    if (in_percent_encode_set(byte, PercentEncodeSet::Fragment)) table[c] |= kFragmentEncode;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kByteClasses = build_byte_classes();

// Appends `text`, percent-encoded with `set` when a scan found a byte of the set in it.
void append_encoded(std::string& out, std::string_view text, bool needs_encoding, PercentEncodeSet set) {
  if (needs_encoding)
    utf8_percent_encode_append(out, text, set);
  else
    url_text::append(out, text);
}

// The end of the run of ASCII letters, digits, "-" and "." that starts at `from`; `upper` is set
// when the run holds an upper-case letter. Sixteen bytes at a time where the processor allows.
size_t scan_plain_host(const unsigned char* bytes, size_t from, size_t size, bool& upper) {
#if defined(__SSE2__)
  const __m128i case_bit = _mm_set1_epi8(0x20);
  for (; from + 16 <= size; from += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    // Bytes from 0x80 compare as negative, so they are neither letters nor digits.
    const __m128i folded = _mm_or_si128(v, case_bit);
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i mark = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')), _mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
    const auto plain = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letter, _mm_or_si128(digit, mark))));
    const auto upper_letters = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(letter, _mm_cmpeq_epi8(_mm_and_si128(v, case_bit), _mm_setzero_si128()))));
    if (plain != 0xFFFF) {
      const int run = std::countr_one(plain);
      upper = upper || (upper_letters & ((1u << run) - 1)) != 0;
      return from + static_cast<size_t>(run);
    }
    upper = upper || upper_letters != 0;
  }
#endif
  uint16_t seen = 0;
  for (; from < size && (kByteClasses[bytes[from]] & kPlainHost) != 0; ++from) seen |= kByteClasses[bytes[from]];
  upper = upper || (seen & kUpperAlpha) != 0;
  return from;
}

}  // namespace

class UrlParser {
 public:
  using State = Url::State;

  UrlParser(std::string_view input, const Url* base, Url& url, std::optional<State> state_override)
      : input_(input),
        size_(static_cast<ptrdiff_t>(input.size())),
        base_(base),
        url_(url),
        override_(state_override),
        state_(state_override.value_or(State::SchemeStart)),
        file_(is_file_scheme(url.scheme_)) {}

  // Runs the state machine; false on failure, with error() giving the message.
  bool run();
  // Runs it from the path start state at `pointer`, the scheme and authority being set.
  bool run_from_path_start(ptrdiff_t pointer) {
    state_ = State::PathStart;
    pointer_ = pointer;
    return run();
  }

  // A shortcut for the URLs most programs meet; see its definition.
  enum class Plain { No, Parsed, Failed };
  static Plain parse_plain(std::string_view input, Url& url, std::string_view& error);
  std::string_view error() const { return error_; }

 private:
  int at(ptrdiff_t i) const { return i < size_ ? static_cast<unsigned char>(input_[static_cast<size_t>(i)]) : kEof; }
  uint16_t class_at(ptrdiff_t i) const { return kByteClasses[static_cast<unsigned char>(input_[static_cast<size_t>(i)])]; }
  // The first position at or after `from` whose byte is in one of `classes`, or the end.
  ptrdiff_t scan_until(ptrdiff_t from, uint16_t classes) const {
    while (from < size_ && (class_at(from) & classes) == 0) ++from;
    return from;
  }
  // The first position at or after `from` whose byte is in none of `classes`, or the end.
  ptrdiff_t scan_while(ptrdiff_t from, uint16_t classes) const {
    while (from < size_ && (class_at(from) & classes) != 0) ++from;
    return from;
  }
  std::string_view rest(ptrdiff_t from) const { return input_.substr(static_cast<size_t>(from)); }
  std::string_view slice(ptrdiff_t from, ptrdiff_t to) const {
    return input_.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  }
  uint16_t slashes() const { return url_.special_ ? kSlash | kBackslash : kSlash; }
  bool is_slash(int c) const { return c == '/' || (url_.special_ && c == '\\'); }
  // The end of an authority, host or port: EOF, "/", "?", "#", or "\" for special URLs.
  uint16_t authority_ends() const { return slashes() | kQuestion | kHash; }
  bool ends_authority(int c) const { return c == kEof || (kByteClasses[static_cast<unsigned>(c)] & authority_ends()) != 0; }

  bool fail(std::string_view message) {
    error_ = message;
    return false;
  }
  bool fail(const url_host::HostResult& result) { return fail(result.error()); }

  void set_scheme(std::string_view scheme, SchemeKind kind) {
    url_.scheme_.clear();
    url_text::append(url_.scheme_, scheme);
    url_.special_ = kind != SchemeKind::NotSpecial;
    file_ = kind == SchemeKind::File;
  }
  // A field of the new record set from the base's. The field holds nothing yet (the scheme at
  // most the same text), so an empty value need not be copied: most bases have no credentials,
  // and many no query.
  static void copy_from_base(std::string& field, const std::string& value) {
    if (value.empty()) return;
    field.clear();
    url_text::append(field, value);
  }
  static void copy_from_base(std::optional<std::string>& field, const std::optional<std::string>& value) {
    if (value) copy_from_base(field.emplace(), *value);
  }
  // The base's scheme, already known to be valid.
  void set_scheme_from_base() {
    copy_from_base(url_.scheme_, base_->scheme_);
    url_.special_ = base_->special_;
    file_ = is_file_scheme(url_.scheme_);
  }
  void copy_authority_from_base() {
    copy_from_base(url_.username_, base_->username_);
    copy_from_base(url_.password_, base_->password_);
    copy_from_base(url_.host_, base_->host_);
    url_.has_host_ = base_->has_host_;
    url_.port_ = base_->port_;
  }
  void set_empty_host() {
    url_.host_.clear();
    url_.has_host_ = true;
  }
  bool set_host_from(std::string_view text, url_host::HostKind kind) {
    if (!override_) {
      // A failure fails the whole parse, so the host can be written in place.
      url_.host_.clear();
      if (auto parsed = url_host::parse_host(text, kind, url_.host_); !parsed) return fail(parsed);
      url_.has_host_ = true;
      return true;
    }
    std::string host;
    host.reserve(text.size() + 2);
    if (auto parsed = url_host::parse_host(text, kind, host); !parsed) return fail(parsed);
    url_.host_ = std::move(host);
    url_.has_host_ = true;
    return true;
  }

  // https://url.spec.whatwg.org/#shorten-a-urls-path
  void shorten_path() {
    std::string& path = url_.path_;
    if (file_ && path.size() == 3 && path[0] == '/' &&
        is_normalized_windows_drive_letter(std::string_view(path).substr(1)))
      return;
    const size_t last = path.rfind('/');
    if (last != std::string::npos) path.resize(last);
  }

  bool scheme_start(int c);
  bool scheme();
  bool no_scheme(int c);
  void relative(int c);
  void relative_slash(int c);
  bool authority();
  bool host();
  bool port();
  void file(int c);
  void file_slash(int c);
  bool file_host();
  void path_start(int c);
  void path();
  // The rest of the path at once, when it has no "." or ".." segment and no "\\" for "/"; false
  // (with nothing done) when it has.
  bool path_in_one_piece();
  // Whether the path segment at `i` is a Windows drive letter ("C:" or "C|").
  bool drive_letter_segment_at(ptrdiff_t i) const {
    if (!is_ascii_alpha(at(i)) || (at(i + 1) != ':' && at(i + 1) != '|')) return false;
    const int c = at(i + 2);
    return c == kEof || is_slash(c) || (!override_ && (c == '?' || c == '#'));
  }
  void end_path(int c);
  void opaque_path();
  void query();
  void fragment();

  std::string_view input_;
  ptrdiff_t size_;
  const Url* base_;
  Url& url_;
  std::optional<State> override_;
  State state_;
  bool file_;          // whether the scheme is "file"
  bool done_ = false;  // a state ended the parse early (a setter's value is used up)
  ptrdiff_t pointer_ = 0;
  // Where the host that starts at the next position ends, when the authority state found it
  // (a host without brackets ends at its first ":"); -1 when the host state must look.
  ptrdiff_t host_end_ = -1;
  std::string buffer_;
  std::string_view error_;
};

// https://url.spec.whatwg.org/#concept-basic-url-parser, step "keep running the state machine"
bool UrlParser::run() {
  for (;; ++pointer_) {
    const int c = at(pointer_);
    bool ok = true;
    switch (state_) {
      case State::SchemeStart: ok = scheme_start(c); break;
      case State::Scheme: ok = scheme(); break;
      case State::NoScheme: ok = no_scheme(c); break;
      case State::SpecialRelativeOrAuthority:
        // 1. "//" goes on to the authority, 2. anything else is relative.
        if (c == '/' && at(pointer_ + 1) == '/') {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = State::Relative;
          --pointer_;
        }
        break;
      case State::PathOrAuthority:
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        break;
      case State::Relative: relative(c); break;
      case State::RelativeSlash: relative_slash(c); break;
      case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(pointer_ + 1) == '/')
          ++pointer_;
        else
          --pointer_;
        break;
      case State::SpecialAuthorityIgnoreSlashes:
        // Any number of slashes and backslashes before the authority are skipped.
        pointer_ = scan_while(pointer_, kSlash | kBackslash) - 1;
        state_ = State::Authority;
        break;
      case State::Authority: ok = authority(); break;
      case State::Host:
      case State::Hostname: ok = host(); break;
      case State::Port: ok = port(); break;
      case State::File: file(c); break;
      case State::FileSlash: file_slash(c); break;
      case State::FileHost: ok = file_host(); break;
      case State::PathStart: path_start(c); break;
      case State::Path: path(); break;
      case State::OpaquePath: opaque_path(); break;
      case State::Query: query(); break;
      case State::Fragment: fragment(); break;
    }
    if (!ok) return false;
    if (done_ || pointer_ >= size_) return true;
  }
}

// https://url.spec.whatwg.org/#scheme-start-state
bool UrlParser::scheme_start(int c) {
  if (is_ascii_alpha(c)) {
    // The scheme state reads the whole scheme, this first letter included.
    state_ = State::Scheme;
    return scheme();
  }
  if (!override_) {
    state_ = State::NoScheme;
    return no_scheme(c);
  }
  return fail(url_error::kRelativeWithoutBase);
}

// https://url.spec.whatwg.org/#scheme-state
bool UrlParser::scheme() {
  // 1. Collect the scheme's code points, lower-cased (into buffer_ only when there is an upper-case
  // letter to change).
  ptrdiff_t end = pointer_;
  uint16_t seen = 0;
  while (end < size_) {
    const uint16_t classes = class_at(end);
    if ((classes & kSchemeChar) == 0) break;
    seen |= classes;
    ++end;
  }
  std::string_view scheme = slice(pointer_, end);
  if (seen & kUpperAlpha) {
    buffer_.assign(scheme);
    for (char& c : buffer_) c = url_text::ascii_lower(c);
    scheme = buffer_;
  }
  pointer_ = end;
  if (at(end) == ':') {
    const SchemeKind kind = classify_scheme(scheme);
    // 2.1. A setter may not move a URL between special and non-special, nor make a URL with
    // credentials, a port or an empty host a file URL.
    if (override_) {
      const bool refused = url_.special_ != (kind != SchemeKind::NotSpecial) ||
                           ((url_.includes_credentials() || url_.port_) && kind == SchemeKind::File) ||
                           (file_ && url_.has_host_ && url_.host_.empty());
      if (refused) {
        done_ = true;
        return true;
      }
    }
    // 2.2. Set the scheme.
    set_scheme(scheme, kind);
    buffer_.clear();
    // 2.3. A setter drops a port that is now the default.
    if (override_) {
      if (url_.port_ && url_.port_ == default_port(url_.scheme_)) url_.port_.reset();
      done_ = true;
      return true;
    }
    if (file_) {
      state_ = State::File;
    } else if (url_.special_ && base_ && base_->scheme_ == url_.scheme_) {
      state_ = State::SpecialRelativeOrAuthority;
    } else if (url_.special_) {
      // The special authority slashes states skip every "/" and "\" after the ":".
      pointer_ = scan_while(pointer_ + 1, kSlash | kBackslash);
      state_ = State::Authority;
      return authority();
    } else if (at(pointer_ + 1) == '/') {
      state_ = State::PathOrAuthority;
      ++pointer_;
    } else {
      url_.path_.clear();
      url_.opaque_path_ = true;
      state_ = State::OpaquePath;
    }
    return true;
  }
  // 3. Not a scheme after all: start over without one.
  buffer_.clear();
  if (!override_) {
    state_ = State::NoScheme;
    pointer_ = -1;
    return true;
  }
  return fail(url_error::kRelativeWithoutBase);
}

// https://url.spec.whatwg.org/#no-scheme-state
bool UrlParser::no_scheme(int c) {
  if (!base_) return fail(url_error::kRelativeWithoutBase);
  if (base_->opaque_path_ && c != '#') return fail(url_error::kRelativeWithOpaqueBase);
  if (base_->opaque_path_) {
    // 2. Only a fragment can be resolved against a URL with an opaque path.
    set_scheme_from_base();
    copy_from_base(url_.path_, base_->path_);
    url_.opaque_path_ = true;
    copy_from_base(url_.query_, base_->query_);
    url_.fragment_.emplace();
    state_ = State::Fragment;
  } else if (!is_file_scheme(base_->scheme_)) {
    state_ = State::Relative;
    --pointer_;
  } else {
    state_ = State::File;
    --pointer_;
  }
  return true;
}

// https://url.spec.whatwg.org/#relative-state
void UrlParser::relative(int c) {
  set_scheme_from_base();
  if (is_slash(c)) {
    state_ = State::RelativeSlash;
    return;
  }
  // 5. Everything but the path's tail comes from the base.
  copy_authority_from_base();
  copy_from_base(url_.path_, base_->path_);
  if (c == '?') {
    url_.query_.emplace();
    state_ = State::Query;
  } else if (c == '#') {
    copy_from_base(url_.query_, base_->query_);
    url_.fragment_.emplace();
    state_ = State::Fragment;
  } else if (c != kEof) {
    shorten_path();
    state_ = State::Path;
    --pointer_;
  } else {
    copy_from_base(url_.query_, base_->query_);
  }
}

// https://url.spec.whatwg.org/#relative-slash-state
void UrlParser::relative_slash(int c) {
  if (url_.special_ && (c == '/' || c == '\\')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    state_ = State::Authority;
  } else {
    copy_authority_from_base();
    state_ = State::Path;
    --pointer_;
  }
}

// https://url.spec.whatwg.org/#authority-state
// The userinfo is everything before the authority's last "@"; its first ":" separates the
// username from the password. Both are encoded with the userinfo set, which turns every other
// "@" and ":" into "%40" and "%3A" just as the code-point-wise steps do.
bool UrlParser::authority() {
  // One pass finds the end, the last "@" and, for the host after it, its first ":" and whether
  // it has brackets.
  const uint16_t ends = authority_ends();
  ptrdiff_t end = pointer_;
  ptrdiff_t last_at = -1;
  ptrdiff_t host_colon = -1;
  bool host_brackets = false;
  for (; end < size_; ++end) {
    const uint16_t classes = class_at(end);
    if ((classes & (ends | kAt | kColon | kBracket)) == 0) continue;
    if (classes & ends) break;
    if (classes & kAt) {
      last_at = end;
      host_colon = -1;
      host_brackets = false;
    } else if (classes & kColon) {
      if (host_colon < 0) host_colon = end;
    } else {
      host_brackets = true;
    }
  }
  if (!host_brackets) host_end_ = host_colon >= 0 ? host_colon : end;
  const std::string_view authority = slice(pointer_, end);
  if (last_at >= 0) {
    const auto at_sign = static_cast<size_t>(last_at - pointer_);
    const std::string_view userinfo = authority.substr(0, at_sign);
    const size_t colon = userinfo.find(':');
    utf8_percent_encode_append(url_.username_, userinfo.substr(0, colon), PercentEncodeSet::Userinfo);
    if (colon != std::string_view::npos)
      utf8_percent_encode_append(url_.password_, userinfo.substr(colon + 1), PercentEncodeSet::Userinfo);
    // 2.1. Credentials without a host.
    if (at_sign + 1 == authority.size()) return fail(url_error::kEmptyHost);
    pointer_ += static_cast<ptrdiff_t>(at_sign);  // the next step starts after the "@"
  } else {
    --pointer_;
  }
  state_ = State::Host;
  ++pointer_;
  return host();
}

// https://url.spec.whatwg.org/#host-state
bool UrlParser::host() {
  ptrdiff_t end = host_end_;
  host_end_ = -1;
  // 1. A setter on a file URL goes to the file host state.
  if (override_ && file_) {
    --pointer_;
    state_ = State::FileHost;
    return true;
  }
  const auto kind = url_.special_ ? url_host::HostKind::Domain : url_host::HostKind::Opaque;
  if (end < 0) {
    const uint16_t stops = authority_ends() | kColon | kBracket;
    bool inside_brackets = false;
    for (end = pointer_;; ++end) {
      end = scan_until(end, stops);
      if (end == size_) break;
      const int c = at(end);
      if (c == '[') {
        inside_brackets = true;
      } else if (c == ']') {
        inside_brackets = false;
      } else if (c != ':' || !inside_brackets) {
        break;
      }
    }
  }
  const std::string_view text = slice(pointer_, end);
  if (at(end) == ':') {
    // 2. A port follows.
    if (text.empty()) return fail(url_error::kEmptyHost);
    if (override_ == State::Hostname) return fail(url_error::kInvalidDomainCharacter);
    if (!set_host_from(text, kind)) return false;
    state_ = State::Port;
    pointer_ = end + 1;
    return port();
  }
  // 3. The host ends the authority.
  pointer_ = end - 1;
  if (url_.special_ && text.empty()) return fail(url_error::kEmptyHost);
  if (override_ && text.empty() && (url_.includes_credentials() || url_.port_)) {
    done_ = true;
    return true;
  }
  if (!set_host_from(text, kind)) return false;
  state_ = State::PathStart;
  if (override_) {
    done_ = true;
    return true;
  }
  pointer_ = end;
  path_start(at(end));
  return true;
}

// https://url.spec.whatwg.org/#port-state
bool UrlParser::port() {
  ptrdiff_t end = pointer_;
  uint32_t value = 0;
  while (is_ascii_digit(at(end))) {
    value = value * 10 + static_cast<uint32_t>(at(end) - '0');
    if (value > 65535) value = 65536;  // too big either way
    ++end;
  }
  const bool has_digits = end > pointer_;
  if (!ends_authority(at(end)) && !override_) return fail(url_error::kInvalidPort);
  if (has_digits) {
    // 2.1. The port, null when it is the scheme's default.
    if (value > 65535) return fail(url_error::kInvalidPort);
    const auto port = static_cast<uint16_t>(value);
    if (default_port(url_.scheme_) == port)
      url_.port_.reset();
    else
      url_.port_ = port;
    if (override_) {
      done_ = true;
      return true;
    }
  }
  // 2.2. A setter's value must start with a digit.
  if (override_) return fail(url_error::kInvalidPort);
  state_ = State::PathStart;
  pointer_ = end;
  path_start(at(end));
  return true;
}

// https://url.spec.whatwg.org/#file-state
void UrlParser::file(int c) {
  set_scheme("file", SchemeKind::File);
  set_empty_host();
  if (c == '/' || c == '\\') {
    state_ = State::FileSlash;
    return;
  }
  if (base_ && is_file_scheme(base_->scheme_)) {
    // 4. Resolve against the file base.
    copy_from_base(url_.host_, base_->host_);
    url_.has_host_ = base_->has_host_;
    copy_from_base(url_.path_, base_->path_);
    if (c == '?') {
      url_.query_.emplace();
      state_ = State::Query;
    } else if (c == '#') {
      copy_from_base(url_.query_, base_->query_);
      url_.fragment_.emplace();
      state_ = State::Fragment;
    } else if (c != kEof) {
      if (!starts_with_windows_drive_letter(rest(pointer_)))
        shorten_path();
      else
        url_.path_.clear();
      state_ = State::Path;
      --pointer_;
    } else {
      copy_from_base(url_.query_, base_->query_);
    }
    return;
  }
  state_ = State::Path;
  --pointer_;
}

// https://url.spec.whatwg.org/#file-slash-state
void UrlParser::file_slash(int c) {
  if (c == '/' || c == '\\') {
    state_ = State::FileHost;
    return;
  }
  if (base_ && is_file_scheme(base_->scheme_)) {
    copy_from_base(url_.host_, base_->host_);
    url_.has_host_ = base_->has_host_;
    // 2.1.2. Keep the base's drive letter unless the input brings its own.
    if (!starts_with_windows_drive_letter(rest(pointer_))) {
      const std::string& base_path = base_->path_;
      const size_t second = base_path.find('/', 1);
      const std::string_view first =
          base_path.empty() ? std::string_view() : std::string_view(base_path).substr(1, second == std::string::npos ? std::string::npos : second - 1);
      if (is_normalized_windows_drive_letter(first)) {
        url_.path_.push_back('/');
        url_.path_.append(first);
      }
    }
  }
  state_ = State::Path;
  --pointer_;
}

// https://url.spec.whatwg.org/#file-host-state
bool UrlParser::file_host() {
  const ptrdiff_t end = scan_until(pointer_, kSlash | kBackslash | kQuestion | kHash);
  const std::string_view text = slice(pointer_, end);
  pointer_ = end - 1;
  if (!override_ && is_windows_drive_letter(text)) {
    // 1.1. "file://C:/" has no host: the drive letter begins the path.
    buffer_.assign(text);
    state_ = State::Path;
    return true;
  }
  if (text.empty()) {
    set_empty_host();
    if (override_) {
      done_ = true;
      return true;
    }
    state_ = State::PathStart;
    return true;
  }
  if (!set_host_from(text, url_host::HostKind::Domain)) return false;
  if (url_.host_ == "localhost") url_.host_.clear();
  if (override_) {
    done_ = true;
    return true;
  }
  state_ = State::PathStart;
  return true;
}

// https://url.spec.whatwg.org/#path-start-state
void UrlParser::path_start(int c) {
  if (url_.special_) {
    state_ = State::Path;
    if (c == '/' || c == '\\') ++pointer_;
    path();
  } else if (!override_ && c == '?') {
    url_.query_.emplace();
    state_ = State::Query;
  } else if (!override_ && c == '#') {
    url_.fragment_.emplace();
    state_ = State::Fragment;
  } else if (c != kEof) {
    state_ = State::Path;
    if (c == '/') ++pointer_;
    path();
  } else if (override_ && !url_.has_host_) {
    url_.path_.push_back('/');
    done_ = true;
  }
}

// https://url.spec.whatwg.org/#path-state
// Reads segment after segment up to the end of the path: EOF, or "?" or "#" outside a setter.
// Most paths have no "." or ".." segment, no "\" standing for "/" and no drive letter: those are
// encoded in one piece, which is what the segment-wise steps make of them.
bool UrlParser::path_in_one_piece() {
  const uint16_t stops =
      static_cast<uint16_t>((override_ ? 0 : kQuestion | kHash) | (url_.special_ ? kBackslash : 0));
  ptrdiff_t end = pointer_;
  bool segment_start = true;
  uint16_t seen = 0;
  for (; end < size_; ++end) {
    const uint16_t classes = class_at(end);
    if ((classes & stops) != 0 || (segment_start && (classes & kDotOrPercent) != 0)) break;
    seen |= classes;
    segment_start = (classes & kSlash) != 0;
  }
  const int c = at(end);
  if (c != kEof && c != '?' && c != '#') return false;
  url_.path_.push_back('/');
  append_encoded(url_.path_, slice(pointer_, end), seen & kPathEncode, PercentEncodeSet::Path);
  pointer_ = end;
  end_path(c);
  return true;
}

void UrlParser::path() {
  // A file path's first segment may be a drive letter, which goes segment-wise; the rest of the
  // path is tried in one piece after it.
  if (buffer_.empty() && (!file_ || !url_.path_.empty() || !drive_letter_segment_at(pointer_)) &&
      path_in_one_piece())
    return;
  const uint16_t segment_ends = static_cast<uint16_t>(slashes() | (override_ ? 0 : kQuestion | kHash));
  std::string& path = url_.path_;
  while (true) {
    const ptrdiff_t end = scan_until(pointer_, segment_ends);
    const size_t segment_start = path.size();
    path.push_back('/');
    if (!buffer_.empty()) {
      // A drive letter left over from the file host state.
      path.append(buffer_);
      buffer_.clear();
    }
    utf8_percent_encode_append(path, slice(pointer_, end), PercentEncodeSet::Path);
    const int c = at(end);
    const bool slash = is_slash(c);
    const std::string_view segment = std::string_view(path).substr(segment_start + 1);
    if (is_double_dot_segment(segment)) {
      // 1.2. ".." removes itself and the segment before it.
      path.resize(segment_start);
      shorten_path();
      if (!slash) path.push_back('/');
    } else if (is_single_dot_segment(segment)) {
      // 1.3. "." removes itself.
      path.resize(segment_start);
      if (!slash) path.push_back('/');
    } else if (file_ && segment_start == 0 && is_windows_drive_letter(segment)) {
      // 1.4.1. The first segment of a file path as a normalized drive letter.
      path[segment_start + 2] = ':';
    }
    if (slash) {
      pointer_ = end + 1;
      if (file_ && segment_start == 0 && !path.empty() && path_in_one_piece()) return;
      continue;
    }
    pointer_ = end;
    end_path(c);
    return;
  }
}

// The path ended at `c` (EOF, or "?" or "#" outside a setter), at pointer_.
void UrlParser::end_path(int c) {
  if (c == '?') {
    url_.query_.emplace();
    state_ = State::Query;
    ++pointer_;
    query();
  } else if (c == '#') {
    url_.fragment_.emplace();
    state_ = State::Fragment;
    ++pointer_;
    fragment();
  }
}

// https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
void UrlParser::opaque_path() {
  const ptrdiff_t end = scan_until(pointer_, kQuestion | kHash);
  std::string& path = url_.path_;
  std::string_view text = slice(pointer_, end);
  // A space right before "?" or "#" is encoded so that it survives a later removal of them.
  const bool trailing_space = !text.empty() && text.back() == ' ' && at(end) != kEof;
  if (trailing_space) text.remove_suffix(1);
  utf8_percent_encode_append(path, text, PercentEncodeSet::C0Control);
  if (trailing_space) path.append("%20");
  pointer_ = end;
  if (at(end) == '?') {
    url_.query_.emplace();
    state_ = State::Query;
  } else if (at(end) == '#') {
    url_.fragment_.emplace();
    state_ = State::Fragment;
  }
}

// https://url.spec.whatwg.org/#query-state
void UrlParser::query() {
  const uint16_t encode = url_.special_ ? kSpecialQueryEncode : kQueryEncode;
  const uint16_t stops = override_ ? 0 : kHash;
  ptrdiff_t end = pointer_;
  uint16_t seen = 0;
  for (; end < size_; ++end) {
    const uint16_t classes = class_at(end);
    if (classes & stops) break;
    seen |= classes;
  }
  if (!url_.query_) url_.query_.emplace();
  append_encoded(*url_.query_, slice(pointer_, end), seen & encode,
                 url_.special_ ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
  pointer_ = end;
  if (at(end) == '#') {
    url_.fragment_.emplace();
    state_ = State::Fragment;
    ++pointer_;
    fragment();
  }
}

// https://url.spec.whatwg.org/#fragment-state
void UrlParser::fragment() {
  if (!url_.fragment_) url_.fragment_.emplace();
  uint16_t seen = 0;
  for (ptrdiff_t i = pointer_; i < size_; ++i) seen |= class_at(i);
  append_encoded(*url_.fragment_, rest(pointer_), seen & kFragmentEncode, PercentEncodeSet::Fragment);
  pointer_ = size_;
}

// The shortcut for the URLs most programs meet: printable ASCII throughout, a special scheme
// other than "file" in lower case, "//", a host of letters, digits, "-" and "." (no credentials),
// maybe a port, then a path with no "." or ".." segment and a path, query and fragment with
// nothing to encode. It makes the record the state machine makes of such input, whatever the
// base (the input is absolute), or fails as the state machine does (on a host that ends in a
// number but is no IPv4 address). When only the path, query or fragment is not that plain, and
// nothing in them is to be trimmed or removed, the state machine takes over at the path. For any
// other input it returns Plain::No, leaving `url` as it was.
UrlParser::Plain UrlParser::parse_plain(std::string_view input, Url& url, std::string_view& error) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  const size_t size = input.size();
  // The special schemes but "file", in lower case, each followed by "://".
  const auto starts_with = [input](std::string_view prefix) { return input.substr(0, prefix.size()) == prefix; };
  size_t i = 0;
  switch (size > 0 ? bytes[0] : 0) {
    case 'h': i = starts_with("http://") ? 4 : starts_with("https://") ? 5 : 0; break;
    case 'w': i = starts_with("ws://") ? 2 : starts_with("wss://") ? 3 : 0; break;
    case 'f': i = starts_with("ftp://") ? 3 : 0; break;
    default: break;
  }
  if (i == 0) return Plain::No;
  const std::string_view scheme = input.substr(0, i);

  // The host, up to a ":" before the port or the end of the authority.
  const size_t host_start = i + 3;
  bool host_upper = false;
  i = scan_plain_host(bytes, host_start, size, host_upper);
  const size_t host_end = i;
  if (host_end == host_start) return Plain::No;
  std::optional<uint16_t> port;
  if (i < size && bytes[i] == ':') {
    const size_t digits = ++i;
    uint32_t value = 0;
    for (; i < size && is_ascii_digit(bytes[i]); ++i) {
      value = value * 10 + (bytes[i] - '0');
      if (value > 65535) return Plain::No;
    }
    if (i > digits && default_port(scheme) != value) port = static_cast<uint16_t>(value);
  }
  if (i < size && bytes[i] != '/' && bytes[i] != '?' && bytes[i] != '#') return Plain::No;

  // The path, query and fragment, each with nothing to encode (and so no C0 control, space or
  // non-ASCII byte, which all three encode sets hold).
  const size_t path_start = i;
  bool plain = true;
  bool segment_start = false;
  for (; i < size; ++i) {
    const uint16_t classes = kByteClasses[bytes[i]];
    if ((classes & (kQuestion | kHash)) != 0) break;
    if ((classes & (kPathEncode | kBackslash)) != 0 || (segment_start && (classes & kDotOrPercent) != 0)) {
      plain = false;
      break;
    }
    segment_start = (classes & kSlash) != 0;
  }
  const size_t path_end = i;
  size_t query_start = std::string_view::npos;
  if (plain && i < size && bytes[i] == '?') {
    query_start = ++i;
    for (; i < size && (kByteClasses[bytes[i]] & kHash) == 0; ++i) {
      if ((kByteClasses[bytes[i]] & kSpecialQueryEncode) != 0) {
        plain = false;
        break;
      }
    }
  }
  const size_t query_end = i;
  size_t fragment_start = std::string_view::npos;
  if (plain && i < size) {
    fragment_start = ++i;
    for (; i < size; ++i) {
      if ((kByteClasses[bytes[i]] & kFragmentEncode) != 0) {
        plain = false;
        break;
      }
    }
  }
  if (!plain) {
    // The state machine takes over at the path if the rest needs no trimming or removal.
    for (; i < size; ++i)
      if ((kByteClasses[bytes[i]] & kC0OrSpace) != 0) return Plain::No;
  }

  // A host in lower case that cannot end in a number is its own serialization. The host parser
  // takes any other: it lowers it, and one that ends in a number is an IPv4 address, which may
  // not parse (the state machine would parse the same host text the same way).
  const std::string_view host = input.substr(host_start, host_end - host_start);
  if (!host_upper && !url_host::may_end_in_a_number(host)) {
    url_text::append(url.host_, host);
  } else if (auto parsed = url_host::parse_host(host, url_host::HostKind::Domain, url.host_); !parsed) {
    error = parsed.error();
    return Plain::Failed;
  }
  url_text::append(url.scheme_, scheme);
  url.special_ = true;
  url.has_host_ = true;
  url.port_ = port;
  if (!plain) {
    UrlParser parser(input, nullptr, url, std::nullopt);
    if (!parser.run_from_path_start(static_cast<ptrdiff_t>(path_start))) {
      error = parser.error();
      return Plain::Failed;
    }
    return Plain::Parsed;
  }
  if (path_end > path_start)
    url_text::append(url.path_, input.substr(path_start, path_end - path_start));
  else
    url.path_.push_back('/');
  if (query_start != std::string_view::npos)
    url_text::append(url.query_.emplace(), input.substr(query_start, query_end - query_start));
  if (fragment_start != std::string_view::npos) url_text::append(url.fragment_.emplace(), input.substr(fragment_start));
  return Plain::Parsed;
}

namespace {

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return static_cast<unsigned char>(c) <= '\r' && (c == '\t' || c == '\n' || c == '\r'); }

// Whether any byte of `input` is below `kLimit` (at most 0x80). Eight bytes at a time,
// branch-free (the last word overlapping the one before).
template <unsigned char kLimit>
bool has_byte_below(std::string_view input) {
  static_assert(kLimit <= 0x80);
  const size_t size = input.size();
  if (size < 8) {
    bool seen = false;
    for (char c : input) seen |= static_cast<unsigned char>(c) < kLimit;
    return seen;
  }
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const auto below = [](uint64_t word) { return (word - kOnes * kLimit) & ~word & (kOnes * 0x80); };
  uint64_t seen = 0;
  uint64_t word;
  for (size_t i = 0; i + 8 <= size; i += 8) {
    std::memcpy(&word, input.data() + i, 8);
    seen |= below(word);
  }
  std::memcpy(&word, input.data() + size - 8, 8);
  seen |= below(word);
  return seen != 0;
}

// Removes every ASCII tab or newline, copying only when there is one.
std::string_view without_tabs_and_newlines(std::string_view input, std::string& storage) {
  // First a look for any byte up to "\r"; only then a closer look for a tab or newline.
  if (!has_byte_below<'\r' + 1>(input)) return input;
  const size_t size = input.size();
  size_t first = 0;
  while (first < size && !is_tab_or_newline(input[first])) ++first;
  if (first == size) return input;
  storage.reserve(size);
  storage.assign(input.substr(0, first));
  for (size_t i = first; i < size; ++i)
    if (!is_tab_or_newline(input[i])) storage.push_back(input[i]);
  return storage;
}

// The basic URL parser with no url given, into `url` (a new record): empty on success, else
// the failure's message.
std::string_view parse_new(std::string_view input, const Url* base, Url& url, bool shortcut = true) {
  if (input.size() > UINT32_MAX) return url_error::kOverflow;
  if (shortcut) {
    std::string_view error;
    switch (UrlParser::parse_plain(input, url, error)) {
      case UrlParser::Plain::Parsed: return {};
      case UrlParser::Plain::Failed: return error;
      case UrlParser::Plain::No: break;
    }
  }
  std::string storage;
  // Only a byte up to U+0020 is trimmed or removed.
  if (has_byte_below<0x21>(input)) {
    // 1.2. Strip leading and trailing C0 control or space.
    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
    // 3. Remove all ASCII tab or newline.
    input = without_tabs_and_newlines(input, storage);
  }
  UrlParser parser(input, base, url, std::nullopt);
  if (!parser.run()) return parser.error();
  return {};
}

}  // namespace

// https://url.spec.whatwg.org/#concept-basic-url-parser (no url given)
std::expected<Url, std::string> Url::parse(std::string_view input, const Url* base) {
  // The record is built in place in the result, which every path returns as it is. With libc++
  // (16) a std::expected whose value is default-constructed in place reads back as holding an
  // error (its has-value flag shares the value's tail padding), so there the record is built
  // apart and moved in.
#if defined(_LIBCPP_VERSION)
  std::expected<Url, std::string> result{std::unexpect};
  Url url;
#else
  std::expected<Url, std::string> result;
  Url& url = *result;
#endif
  if (const std::string_view error = parse_new(input, base, url); !error.empty()) {
    result = fail(error);
    return result;
  }
#if defined(_LIBCPP_VERSION)
  result = std::move(url);
#endif
  return result;
}

bool Url::can_parse(std::string_view input, const Url* base) {
  Url url;
  return parse_new(input, base, url).empty();
}

std::expected<Url, std::string> url_internal::parse_without_shortcut(std::string_view input, const Url* base) {
  Url url;
  if (const std::string_view error = parse_new(input, base, url, false); !error.empty()) return fail(error);
  return url;
}

// https://url.spec.whatwg.org/#concept-basic-url-parser (url and state override given)
std::expected<void, std::string> Url::parse_with_override(std::string_view input, State state_override) {
  if (input.size() > UINT32_MAX) return fail(url_error::kOverflow);
  std::string storage;
  input = without_tabs_and_newlines(input, storage);
  UrlParser parser(input, nullptr, *this, state_override);
  if (!parser.run()) return fail(parser.error());
  return {};
}

}  // namespace base
