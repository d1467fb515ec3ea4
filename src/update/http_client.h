// The HTTP client the updater talks through: one GET, its status, and the
// body of a 2xx answer.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// The kinds of client failure, each with its own text.
enum class HttpFailure { Builder, Request, Redirect, Body, Decode };

struct HttpError {
  // Builder, Request and Redirect: no answer to look at. Body: a 2xx answer
  // whose body broke off. Decode is never the client's: it is for a body
  // that was read completely but is not what the caller expects.
  HttpFailure kind = HttpFailure::Request;
  std::string url;  // the request's URL ("" when the failure belongs to none)
  // "error sending request for url (https://…)" and the like.
  std::string text() const;
};

struct HttpResponse {
  long status = 0;
  std::string url;                 // the response URL, after redirects
  std::vector<std::uint8_t> body;  // the complete body of a 2xx answer
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // GET `url` with "Accept: <accept>" and the updater's User-Agent. The
  // status decides before the body: an answer outside 2xx comes back with its
  // status alone, as soon as its headers are in, and its body is never read.
  virtual std::expected<HttpResponse, HttpError> get(const std::string& url, std::string_view accept) = 0;
};

// The updater's User-Agent product token.
std::string_view updater_user_agent();

// The real client: libcurl, TLS verified against the system's certificate
// store with host-name checks, no time limit, redirects followed, and the
// desktop's proxy settings asked for every URL (see system_proxy.h).
std::unique_ptr<HttpClient> make_curl_http_client();

// The standard reason phrase of a status code, or "<unknown status code>".
std::string_view reason_phrase(long status);

}  // namespace update
