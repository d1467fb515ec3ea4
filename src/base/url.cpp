// URL records: the serializer, the origin and the URL API's getters.
#include "base/url.h"

#include <charconv>
#include <cstring>

#include "base/url_text.h"

namespace base {

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

namespace {

void append_port(std::string& out, uint16_t port) {
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, port);
  out.append(digits, result.ptr);
}

}  // namespace

// https://url.spec.whatwg.org/#concept-url-serializer
// The size is worked out first and the text written once into a buffer of that size.
std::string Url::href() const {
  char port_digits[8];
  size_t port_size = 0;
  if (has_host_ && port_) {
    const auto written = std::to_chars(port_digits, port_digits + sizeof port_digits, *port_);
    port_size = static_cast<size_t>(written.ptr - port_digits);
  }
  const bool credentials = has_host_ && includes_credentials();
  // A path starting with an empty segment would read back as a host: "/." keeps it a path.
  const bool dot_before_path = !has_host_ && !opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/';
  const size_t size = scheme_.size() + 1 + (has_host_ ? 2 + host_.size() : 0) +
                      (credentials ? username_.size() + (password_.empty() ? 0 : 1 + password_.size()) + 1 : 0) +
                      (port_size ? 1 + port_size : 0) + (dot_before_path ? 2 : 0) + path_.size() +
                      (query_ ? 1 + query_->size() : 0) + (fragment_ ? 1 + fragment_->size() : 0);
  std::string out;
  out.resize_and_overwrite(size, [&](char* data, size_t) {
    char* at = data;
    const auto put = [&at](std::string_view text) {
      url_text::copy(at, text.data(), text.size());
      at += text.size();
    };
    put(scheme_);
    *at++ = ':';
    if (has_host_) {
      *at++ = '/';
      *at++ = '/';
      if (credentials) {
        put(username_);
        if (!password_.empty()) {
          *at++ = ':';
          put(password_);
        }
        *at++ = '@';
      }
      put(host_);
      if (port_size) {
        *at++ = ':';
        put(std::string_view(port_digits, port_size));
      }
    } else if (dot_before_path) {
      *at++ = '/';
      *at++ = '.';
    }
    put(path_);
    if (query_) {
      *at++ = '?';
      put(*query_);
    }
    if (fragment_) {
      *at++ = '#';
      put(*fragment_);
    }
    return size;
  });
  return out;
}

// https://url.spec.whatwg.org/#concept-url-origin and
// https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
std::string Url::origin() const {
  if (scheme_ == "blob") {
    // The origin of the URL in the path, when that is an http(s) URL.
    auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (!special_ || scheme_ == "file") return "null";
  std::string out;
  out.reserve(scheme_.size() + 3 + host_.size() + 6);
  out.append(scheme_);
  out.append("://");
  out.append(host_);
  if (port_) {
    out.push_back(':');
    append_port(out, *port_);
  }
  return out;
}

std::string Url::protocol() const {
  std::string out;
  out.reserve(scheme_.size() + 1);
  out.append(scheme_);
  out.push_back(':');
  return out;
}

std::string Url::host() const {
  if (!has_host_) return {};
  std::string out = host_;
  if (port_) {
    out.push_back(':');
    append_port(out, *port_);
  }
  return out;
}

std::string Url::port() const {
  std::string out;
  if (port_) append_port(out, *port_);
  return out;
}

// https://url.spec.whatwg.org/#url-path-serializer
std::string Url::pathname() const { return path_; }

std::string Url::search() const {
  if (!query_ || query_->empty()) return {};
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return "#" + *fragment_;
}

bool Url::cannot_have_username_password_port() const {
  return !has_host_ || host_.empty() || scheme_ == "file";
}

void Url::assign_scheme(std::string_view scheme) {
  scheme_.assign(scheme);
  special_ = is_special_scheme(scheme_);
}

void Url::assign_opaque_path(std::string_view path) {
  path_.assign(path);
  opaque_path_ = true;
}

}  // namespace base
