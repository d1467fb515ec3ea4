// The HTTP client the updater talks through: one GET with the whole body.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// The kinds of client failure, each with its own text.
enum class HttpFailure { Builder, Request, Redirect, Body, Decode };

struct HttpError {
  HttpFailure kind = HttpFailure::Request;
  std::string url;  // the request's URL ("" when the failure belongs to none)
  // The status of an answer whose body could not be read; 0 when the failure
  // came before an answer (connection, TLS, redirects).
  long status = 0;
  // "error sending request for url (https://…)" and the like.
  std::string text() const;
};

struct HttpResponse {
  long status = 0;
  std::string url;                  // the response URL, after redirects
  std::vector<std::uint8_t> body;  // the complete body
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // GET `url` with "Accept: <accept>" and the updater's User-Agent; the body
  // is read completely whatever the status.
  virtual std::expected<HttpResponse, HttpError> get(const std::string& url, std::string_view accept) = 0;
};

// Proxy settings from the environment: each of ALL_PROXY, HTTP_PROXY,
// HTTPS_PROXY and NO_PROXY read in upper case first, in lower case when the
// upper-case one is absent.
struct ProxySettings {
  std::optional<std::string> all;
  std::optional<std::string> http;
  std::optional<std::string> https;
  std::optional<std::string> no_proxy;
};

// `lookup(name)` gives a variable's value when it is set and valid Unicode.
template <class Lookup>
ProxySettings proxy_settings_from(Lookup&& lookup) {
  auto read = [&](const char* upper, const char* lower) {
    auto v = lookup(upper);
    return v ? v : lookup(lower);
  };
  return ProxySettings{read("ALL_PROXY", "all_proxy"), read("HTTP_PROXY", "http_proxy"),
                       read("HTTPS_PROXY", "https_proxy"), read("NO_PROXY", "no_proxy")};
}

// The updater's User-Agent product token.
std::string_view updater_user_agent();

// The real client: libcurl, TLS verified against the system's certificate
// store with host-name checks, no time limit, redirects followed.
std::unique_ptr<HttpClient> make_curl_http_client(ProxySettings proxy);

// The standard reason phrase of a status code, or "<unknown status code>".
std::string_view reason_phrase(long status);

}  // namespace update
