// The HTTP client the updater talks through: one GET, its status, and the
// body of a 2xx answer.
#pragma once

#include <chrono>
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

struct HttpClientOptions {
  // A request that receives nothing for this long (a positive time, counted
  // in whole seconds and rounded up) fails:
  // before its answer as an error sending the request, inside a 2xx body as
  // a body error. A minute rides out the pauses of a real line (a Wi-Fi
  // roam, a mobile handover, TCP's retransmission back-off after a short
  // outage) and still frees the update thread soon after a peer went silent.
  std::chrono::milliseconds stall_limit = std::chrono::seconds(60);
};

// The real client: the platform's own HTTP stack (libsoup on Linux), TLS
// verified against the system's certificate store with host-name checks,
// redirects followed, and the desktop's proxy settings (GIO's default proxy
// resolver: the desktop's settings where it has them, else the proxy
// environment variables) asked for every URL. A transfer has no limit on its
// total time, only on a stall (see HttpClientOptions).
std::unique_ptr<HttpClient> make_system_http_client(HttpClientOptions options = {});

// The standard reason phrase of a status code, or "<unknown status code>".
std::string_view reason_phrase(long status);

}  // namespace update
