// The URL Standard's basic URL parser: the state machine from a string to a URL record.
//
// https://url.spec.whatwg.org/#concept-basic-url-parser
//
// The path is kept serialized ("/seg/seg"), so appending a segment appends "/" and the
// segment, and shortening drops the last "/..." part. States that consume a run of code points
// (authority, host, port, path segments, query, fragment) scan the run at once instead of
// collecting it code point by code point into a buffer.
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/percent_encoding.h"
#include "base/url.h"
#include "base/url_errors.h"
#include "base/url_host.h"

namespace base {
namespace {

constexpr int kEof = -1;

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char ascii_lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c); }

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

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view s) {
  switch (s.size()) {
    case 2: return s == "..";
    case 4: return equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.");
    case 6: return equals_ignoring_ascii_case(s, "%2e%2e");
    default: return false;
  }
}

std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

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
        state_(state_override.value_or(State::SchemeStart)) {}

  std::expected<void, std::string> run();

 private:
  int at(ptrdiff_t i) const { return i < size_ ? static_cast<unsigned char>(input_[static_cast<size_t>(i)]) : kEof; }
  std::string_view rest(ptrdiff_t from) const { return input_.substr(static_cast<size_t>(from)); }
  std::string_view slice(ptrdiff_t from, ptrdiff_t to) const {
    return input_.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  }
  bool is_slash(int c) const { return c == '/' || (url_.special_ && c == '\\'); }
  // The end of an authority, host or port: EOF, "/", "?", "#", or "\" for special URLs.
  bool ends_authority(int c) const { return c == kEof || c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\'); }

  void set_scheme(std::string_view scheme) {
    url_.scheme_.assign(scheme);
    url_.special_ = is_special_scheme(scheme);
  }
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.has_host_ = base_->has_host_;
    url_.port_ = base_->port_;
  }
  void set_empty_host() {
    url_.host_.clear();
    url_.has_host_ = true;
  }
  std::expected<void, std::string> set_host_from(std::string_view text, url_host::HostKind kind) {
    if (!override_) {
      // A failure fails the whole parse, so the host can be written in place.
      url_.host_.clear();
      if (auto parsed = url_host::parse_host(text, kind, url_.host_); !parsed) return parsed;
      url_.has_host_ = true;
      return {};
    }
    std::string host;
    host.reserve(text.size() + 2);
    if (auto parsed = url_host::parse_host(text, kind, host); !parsed) return parsed;
    url_.host_ = std::move(host);
    url_.has_host_ = true;
    return {};
  }

  // https://url.spec.whatwg.org/#shorten-a-urls-path
  void shorten_path() {
    std::string& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 3 && path[0] == '/' &&
        is_normalized_windows_drive_letter(std::string_view(path).substr(1)))
      return;
    const size_t last = path.rfind('/');
    if (last != std::string::npos) path.resize(last);
  }

  std::expected<void, std::string> scheme_start(int c);
  std::expected<void, std::string> scheme(int c, bool& done);
  std::expected<void, std::string> no_scheme(int c);
  void relative(int c);
  void relative_slash(int c);
  std::expected<void, std::string> authority();
  std::expected<void, std::string> host(bool& done);
  std::expected<void, std::string> port(bool& done);
  void file(int c);
  void file_slash(int c);
  std::expected<void, std::string> file_host(bool& done);
  void path_start(int c, bool& done);
  void path();
  void opaque_path();
  void query();
  void fragment();

  std::string_view input_;
  ptrdiff_t size_;
  const Url* base_;
  Url& url_;
  std::optional<State> override_;
  State state_;
  ptrdiff_t pointer_ = 0;
  std::string buffer_;
};

// https://url.spec.whatwg.org/#concept-basic-url-parser, step "keep running the state machine"
std::expected<void, std::string> UrlParser::run() {
  for (;; ++pointer_) {
    const int c = at(pointer_);
    bool done = false;
    std::expected<void, std::string> step;
    switch (state_) {
      case State::SchemeStart: step = scheme_start(c); break;
      case State::Scheme: step = scheme(c, done); break;
      case State::NoScheme: step = no_scheme(c); break;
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
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          --pointer_;
        }
        break;
      case State::Authority: step = authority(); break;
      case State::Host:
      case State::Hostname: step = host(done); break;
      case State::Port: step = port(done); break;
      case State::File: file(c); break;
      case State::FileSlash: file_slash(c); break;
      case State::FileHost: step = file_host(done); break;
      case State::PathStart: path_start(c, done); break;
      case State::Path: path(); break;
      case State::OpaquePath: opaque_path(); break;
      case State::Query: query(); break;
      case State::Fragment: fragment(); break;
    }
    if (!step) return step;
    if (done || pointer_ >= size_) return {};
  }
}

// https://url.spec.whatwg.org/#scheme-start-state
std::expected<void, std::string> UrlParser::scheme_start(int c) {
  if (is_ascii_alpha(c)) {
    buffer_.push_back(ascii_lower(c));
    state_ = State::Scheme;
  } else if (!override_) {
    state_ = State::NoScheme;
    --pointer_;
  } else {
    return fail(url_error::kRelativeWithoutBase);
  }
  return {};
}

// https://url.spec.whatwg.org/#scheme-state
std::expected<void, std::string> UrlParser::scheme(int c, bool& done) {
  // 1. Collect the scheme's code points.
  if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
    buffer_.push_back(ascii_lower(c));
    return {};
  }
  if (c == ':') {
    // 2.1. A setter may not move a URL between special and non-special, nor make a URL with
    // credentials, a port or an empty host a file URL.
    if (override_) {
      const bool buffer_special = is_special_scheme(buffer_);
      const bool refused = url_.special_ != buffer_special ||
                           ((url_.includes_credentials() || url_.port_) && buffer_ == "file") ||
                           (url_.scheme_ == "file" && url_.has_host_ && url_.host_.empty());
      if (refused) {
        done = true;
        return {};
      }
    }
    // 2.2. Set the scheme.
    set_scheme(buffer_);
    // 2.3. A setter drops a port that is now the default.
    if (override_) {
      if (url_.port_ && url_.port_ == default_port(url_.scheme_)) url_.port_.reset();
      done = true;
      return {};
    }
    buffer_.clear();
    if (url_.scheme_ == "file") {
      state_ = State::File;
    } else if (url_.special_ && base_ && base_->scheme_ == url_.scheme_) {
      state_ = State::SpecialRelativeOrAuthority;
    } else if (url_.special_) {
      state_ = State::SpecialAuthoritySlashes;
    } else if (at(pointer_ + 1) == '/') {
      state_ = State::PathOrAuthority;
      ++pointer_;
    } else {
      url_.path_.clear();
      url_.opaque_path_ = true;
      state_ = State::OpaquePath;
    }
    return {};
  }
  // 3. Not a scheme after all: start over without one.
  if (!override_) {
    buffer_.clear();
    state_ = State::NoScheme;
    pointer_ = -1;
    return {};
  }
  return fail(url_error::kRelativeWithoutBase);
}

// https://url.spec.whatwg.org/#no-scheme-state
std::expected<void, std::string> UrlParser::no_scheme(int c) {
  if (!base_) return fail(url_error::kRelativeWithoutBase);
  if (base_->opaque_path_ && c != '#') return fail(url_error::kRelativeWithOpaqueBase);
  if (base_->opaque_path_) {
    // 2. Only a fragment can be resolved against a URL with an opaque path.
    set_scheme(base_->scheme_);
    url_.path_ = base_->path_;
    url_.opaque_path_ = true;
    url_.query_ = base_->query_;
    url_.fragment_.emplace();
    state_ = State::Fragment;
  } else if (base_->scheme_ != "file") {
    state_ = State::Relative;
    --pointer_;
  } else {
    state_ = State::File;
    --pointer_;
  }
  return {};
}

// https://url.spec.whatwg.org/#relative-state
void UrlParser::relative(int c) {
  set_scheme(base_->scheme_);
  if (is_slash(c)) {
    state_ = State::RelativeSlash;
    return;
  }
  // 5. Everything but the path's tail comes from the base.
  copy_authority_from_base();
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (c == '?') {
    url_.query_.emplace();
    state_ = State::Query;
  } else if (c == '#') {
    url_.fragment_.emplace();
    state_ = State::Fragment;
  } else if (c != kEof) {
    url_.query_.reset();
    shorten_path();
    state_ = State::Path;
    --pointer_;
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
std::expected<void, std::string> UrlParser::authority() {
  ptrdiff_t end = pointer_;
  while (!ends_authority(at(end))) ++end;
  const std::string_view authority = slice(pointer_, end);
  const size_t at_sign = authority.rfind('@');
  if (at_sign != std::string_view::npos) {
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
  return {};
}

// https://url.spec.whatwg.org/#host-state
std::expected<void, std::string> UrlParser::host(bool& done) {
  // 1. A setter on a file URL goes to the file host state.
  if (override_ && url_.scheme_ == "file") {
    --pointer_;
    state_ = State::FileHost;
    return {};
  }
  const auto kind = url_.special_ ? url_host::HostKind::Domain : url_host::HostKind::Opaque;
  bool inside_brackets = false;
  ptrdiff_t end = pointer_;
  for (;; ++end) {
    const int c = at(end);
    if (c == ':' && !inside_brackets) break;
    if (ends_authority(c)) break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
  }
  const std::string_view text = slice(pointer_, end);
  if (at(end) == ':') {
    // 2. A port follows.
    if (text.empty()) return fail(url_error::kEmptyHost);
    if (override_ == State::Hostname) return fail(url_error::kInvalidDomainCharacter);
    if (auto set = set_host_from(text, kind); !set) return set;
    state_ = State::Port;
    pointer_ = end;
    return {};
  }
  // 3. The host ends the authority.
  pointer_ = end - 1;
  if (url_.special_ && text.empty()) return fail(url_error::kEmptyHost);
  if (override_ && text.empty() && (url_.includes_credentials() || url_.port_)) {
    done = true;
    return {};
  }
  if (auto set = set_host_from(text, kind); !set) return set;
  state_ = State::PathStart;
  if (override_) done = true;
  return {};
}

// https://url.spec.whatwg.org/#port-state
std::expected<void, std::string> UrlParser::port(bool& done) {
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
      done = true;
      return {};
    }
  }
  // 2.2. A setter's value must start with a digit.
  if (override_) return fail(url_error::kInvalidPort);
  state_ = State::PathStart;
  pointer_ = end - 1;
  return {};
}

// https://url.spec.whatwg.org/#file-state
void UrlParser::file(int c) {
  set_scheme("file");
  set_empty_host();
  if (c == '/' || c == '\\') {
    state_ = State::FileSlash;
    return;
  }
  if (base_ && base_->scheme_ == "file") {
    // 4. Resolve against the file base.
    url_.host_ = base_->host_;
    url_.has_host_ = base_->has_host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == '?') {
      url_.query_.emplace();
      state_ = State::Query;
    } else if (c == '#') {
      url_.fragment_.emplace();
      state_ = State::Fragment;
    } else if (c != kEof) {
      url_.query_.reset();
      if (!starts_with_windows_drive_letter(rest(pointer_)))
        shorten_path();
      else
        url_.path_.clear();
      state_ = State::Path;
      --pointer_;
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
  if (base_ && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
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
std::expected<void, std::string> UrlParser::file_host(bool& done) {
  ptrdiff_t end = pointer_;
  while (true) {
    const int c = at(end);
    if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') break;
    ++end;
  }
  const std::string_view text = slice(pointer_, end);
  pointer_ = end - 1;
  if (!override_ && is_windows_drive_letter(text)) {
    // 1.1. "file://C:/" has no host: the drive letter begins the path.
    buffer_.assign(text);
    state_ = State::Path;
    return {};
  }
  if (text.empty()) {
    set_empty_host();
    if (override_) {
      done = true;
      return {};
    }
    state_ = State::PathStart;
    return {};
  }
  if (auto set = set_host_from(text, url_host::HostKind::Domain); !set) return set;
  if (url_.host_ == "localhost") url_.host_.clear();
  if (override_) {
    done = true;
    return {};
  }
  state_ = State::PathStart;
  return {};
}

// https://url.spec.whatwg.org/#path-start-state
void UrlParser::path_start(int c, bool& done) {
  if (url_.special_) {
    state_ = State::Path;
    if (c != '/' && c != '\\') --pointer_;
  } else if (!override_ && c == '?') {
    url_.query_.emplace();
    state_ = State::Query;
  } else if (!override_ && c == '#') {
    url_.fragment_.emplace();
    state_ = State::Fragment;
  } else if (c != kEof) {
    state_ = State::Path;
    if (c != '/') --pointer_;
  } else if (override_ && !url_.has_host_) {
    url_.path_.push_back('/');
    done = true;
  }
}

// https://url.spec.whatwg.org/#path-state
// One call reads one segment and the code point that ends it.
void UrlParser::path() {
  ptrdiff_t end = pointer_;
  while (true) {
    const int c = at(end);
    if (c == kEof || is_slash(c) || (!override_ && (c == '?' || c == '#'))) break;
    ++end;
  }
  std::string& path = url_.path_;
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
  } else if (url_.scheme_ == "file" && segment_start == 0 && is_windows_drive_letter(segment)) {
    // 1.4.1. The first segment of a file path as a normalized drive letter.
    path[segment_start + 2] = ':';
  }
  pointer_ = end;
  if (c == '?') {
    url_.query_.emplace();
    state_ = State::Query;
  } else if (c == '#') {
    url_.fragment_.emplace();
    state_ = State::Fragment;
  }
}

// https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
void UrlParser::opaque_path() {
  ptrdiff_t end = pointer_;
  while (at(end) != kEof && at(end) != '?' && at(end) != '#') ++end;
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
  ptrdiff_t end = pointer_;
  while (at(end) != kEof && (override_ || at(end) != '#')) ++end;
  if (!url_.query_) url_.query_.emplace();
  utf8_percent_encode_append(*url_.query_, slice(pointer_, end),
                             url_.special_ ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
  pointer_ = end;
  if (at(end) == '#') {
    url_.fragment_.emplace();
    state_ = State::Fragment;
  }
}

// https://url.spec.whatwg.org/#fragment-state
void UrlParser::fragment() {
  if (!url_.fragment_) url_.fragment_.emplace();
  utf8_percent_encode_append(*url_.fragment_, rest(pointer_), PercentEncodeSet::Fragment);
  pointer_ = size_;
}

namespace {

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Removes every ASCII tab or newline, copying only when there is one.
std::string_view without_tabs_and_newlines(std::string_view input, std::string& storage) {
  size_t first = 0;
  // Eight bytes at a time: stop at the first word holding a byte below 0x0E.
  while (first + 8 <= input.size()) {
    uint64_t word;
    std::memcpy(&word, input.data() + first, 8);
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    if (((word - kOnes * 0x0E) & ~word & (kOnes * 0x80)) != 0) break;
    first += 8;
  }
  while (first < input.size() && !is_tab_or_newline(input[first])) ++first;
  if (first == input.size()) return input;
  storage.reserve(input.size());
  storage.assign(input.substr(0, first));
  for (size_t i = first; i < input.size(); ++i)
    if (!is_tab_or_newline(input[i])) storage.push_back(input[i]);
  return storage;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-basic-url-parser (no url given)
std::expected<Url, std::string> Url::parse(std::string_view input, const Url* base) {
  if (input.size() > UINT32_MAX) return fail(url_error::kOverflow);
  // 1.2. Strip leading and trailing C0 control or space.
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  // 3. Remove all ASCII tab or newline.
  std::string storage;
  input = without_tabs_and_newlines(input, storage);
  Url url;
  UrlParser parser(input, base, url, std::nullopt);
  if (auto result = parser.run(); !result) return std::unexpected(std::move(result.error()));
  return url;
}

// https://url.spec.whatwg.org/#concept-basic-url-parser (url and state override given)
std::expected<void, std::string> Url::parse_with_override(std::string_view input, State state_override) {
  if (input.size() > UINT32_MAX) return fail(url_error::kOverflow);
  std::string storage;
  input = without_tabs_and_newlines(input, storage);
  UrlParser parser(input, nullptr, *this, state_override);
  return parser.run();
}

}  // namespace base
