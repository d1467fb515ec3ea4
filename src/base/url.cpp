// URL records: the serializer, the origin and the URL API's getters.
#include "base/url.h"

#include <charconv>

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
std::string Url::href() const {
  std::string out;
  out.reserve(scheme_.size() + username_.size() + password_.size() + host_.size() + path_.size() +
              (query_ ? query_->size() : 0) + (fragment_ ? fragment_->size() : 0) + 16);
  out.append(scheme_);
  out.push_back(':');
  if (has_host_) {
    out.append("//");
    if (includes_credentials()) {
      out.append(username_);
      if (!password_.empty()) {
        out.push_back(':');
        out.append(password_);
      }
      out.push_back('@');
    }
    out.append(host_);
    if (port_) {
      out.push_back(':');
      append_port(out, *port_);
    }
  } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
    // A path starting with an empty segment would read back as a host: "/." keeps it a path.
    out.append("/.");
  }
  out.append(path_);
  if (query_) {
    out.push_back('?');
    out.append(*query_);
  }
  if (fragment_) {
    out.push_back('#');
    out.append(*fragment_);
  }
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
