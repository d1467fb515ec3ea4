// The URL API's setters, each the standard's setter steps over the basic URL parser.
//
// https://url.spec.whatwg.org/#urlutils-members
#include "base/percent_encoding.h"
#include "base/url.h"
#include "base/url_errors.h"

namespace base {

std::expected<void, std::string> Url::set_href(std::string_view value) {
  auto parsed = parse(value);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  *this = std::move(*parsed);
  return {};
}

std::expected<void, std::string> Url::set_protocol(std::string_view value) {
  std::string input;
  input.reserve(value.size() + 1);
  input.append(value);
  input.push_back(':');
  return parse_with_override(input, State::SchemeStart);
}

// https://url.spec.whatwg.org/#set-the-username
std::expected<void, std::string> Url::set_username(std::string_view value) {
  if (cannot_have_username_password_port()) return {};
  username_.clear();
  utf8_percent_encode_append(username_, value, PercentEncodeSet::Userinfo);
  return {};
}

// https://url.spec.whatwg.org/#set-the-password
std::expected<void, std::string> Url::set_password(std::string_view value) {
  if (cannot_have_username_password_port()) return {};
  password_.clear();
  utf8_percent_encode_append(password_, value, PercentEncodeSet::Userinfo);
  return {};
}

std::expected<void, std::string> Url::set_host(std::string_view value) {
  if (opaque_path_) return std::unexpected(std::string(url_error::kNoHostToSet));
  return parse_with_override(value, State::Host);
}

std::expected<void, std::string> Url::set_hostname(std::string_view value) {
  if (opaque_path_) return std::unexpected(std::string(url_error::kNoHostToSet));
  return parse_with_override(value, State::Hostname);
}

std::expected<void, std::string> Url::set_port(std::string_view value) {
  if (cannot_have_username_password_port()) return {};
  if (value.empty()) {
    port_.reset();
    return {};
  }
  return parse_with_override(value, State::Port);
}

std::expected<void, std::string> Url::set_pathname(std::string_view value) {
  if (opaque_path_) return {};
  path_.clear();
  return parse_with_override(value, State::PathStart);
}

std::expected<void, std::string> Url::set_search(std::string_view value) {
  if (value.empty()) {
    query_.reset();
    return {};
  }
  if (value.front() == '?') value.remove_prefix(1);
  query_.emplace();
  return parse_with_override(value, State::Query);
}

std::expected<void, std::string> Url::set_hash(std::string_view value) {
  if (value.empty()) {
    fragment_.reset();
    return {};
  }
  if (value.front() == '#') value.remove_prefix(1);
  fragment_.emplace();
  return parse_with_override(value, State::Fragment);
}

}  // namespace base
