// The libsoup realization of the updater's HTTP client: the HTTP stack the
// window's webview loads into the process anyway, with GIO's TLS database and
// GIO's default proxy resolver, as the webview's own requests use them.
#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <new>
#include <optional>

#include "base/allocation_failure.h"
#include "base/url.h"
#include "update/http_client.h"
#include "update/http_redirect.h"

namespace update {
namespace {

struct ObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Object = std::unique_ptr<T, ObjectDeleter>;

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;

// A body larger than this is still read in full; the announced length is
// only trusted as a capacity hint up to it.
constexpr goffset kMaxReserveHint = goffset{4} << 30;

// libsoup limits each socket operation (connecting, a proxy's tunnel, the TLS
// handshake, every read) in whole seconds; a stall limit below a second
// still waits one.
guint stall_seconds(std::chrono::milliseconds limit) {
  const auto seconds = (std::max<std::chrono::milliseconds::rep>(limit.count(), 1) + 999) / 1000;
  return static_cast<guint>(std::min<std::chrono::milliseconds::rep>(seconds, G_MAXUINT));
}

// A session for one GET and its redirects. It speaks HTTP/1.1 or HTTP/2 with
// no content coding of its own (an Accept-Encoding would change the bytes a
// signature covers), no cookies and no cache; certificates and host names are
// checked against GIO's default TLS database, and every new connection asks
// GIO's default proxy resolver about its URL.
Object<SoupSession> new_session(const HttpClientOptions& options) {
  const std::string user_agent(updater_user_agent());
  Object<SoupSession> session(soup_session_new_with_options("user-agent", user_agent.c_str(), "timeout",
                                                            stall_seconds(options.stall_limit), nullptr));
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_SNIFFER);
  return session;
}

// Reads a 2xx body into one buffer. The announced length (when there is one)
// is reserved first so the buffer is not regrown and copied while a large
// package arrives. A body too large for memory fails this request, not the
// program.
bool read_body(GInputStream* stream, SoupMessage* message, GCancellable* cancel, std::vector<std::uint8_t>& body) {
  const base::ThrowingAllocations throwing;
  try {
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
      const goffset length = soup_message_headers_get_content_length(headers);
      if (length > 0 && length <= kMaxReserveHint) {
        try {
          body.reserve(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
          // The hint is only an optimisation; grow as needed instead.
        }
      }
    }
    std::array<std::uint8_t, 64 * 1024> chunk{};
    for (;;) {
      GError* raw_error = nullptr;
      const gssize n = g_input_stream_read(stream, chunk.data(), chunk.size(), cancel, &raw_error);
      const Error error(raw_error);
      if (n < 0) return false;
      if (n == 0) return true;
      body.insert(body.end(), chunk.data(), chunk.data() + n);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The first Location header of an answer; a repeated one does not override it.
std::optional<std::string> location_of(SoupMessage* message) {
  std::optional<std::string> first;
  soup_message_headers_foreach(
      soup_message_get_response_headers(message),
      [](const char* name, const char* value, gpointer user) {
        auto* found = static_cast<std::optional<std::string>*>(user);
        if (!*found && g_ascii_strcasecmp(name, "Location") == 0) *found = value;
      },
      &first);
  return first;
}

class SoupHttpClient final : public HttpClient {
 public:
  explicit SoupHttpClient(HttpClientOptions options) : options_(options) {}

  std::expected<HttpResponse, HttpError> get(const std::string& url, std::string_view accept) override {
    // A URL this client cannot request is the caller's fault, not the network's.
    if (!url.starts_with("https:") && !url.starts_with("http:")) {
      return std::unexpected(HttpError{HttpFailure::Builder, url});
    }
    // The session belongs to the thread that runs it; one per GET keeps it
    // on the caller's.
    const Object<SoupSession> session = new_session(options_);
    const std::string accept_value(accept);
    // Redirects never leave HTTPS once the request started on it.
    const bool started_on_https = url.starts_with("https:");
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
      const Object<SoupMessage> message(soup_message_new(SOUP_METHOD_GET, current.c_str()));
      // An http(s) URL that does not parse never leaves the client: no
      // request could be sent for it.
      if (!message) return std::unexpected(HttpError{HttpFailure::Request, current});
      // Redirects are followed here, one request each, so that every URL
      // gets its own scheme check and its own proxy answer: each request
      // opens its own connection, for which the proxy resolver is asked.
      soup_message_add_flags(message.get(),
                             static_cast<SoupMessageFlags>(SOUP_MESSAGE_NO_REDIRECT | SOUP_MESSAGE_NEW_CONNECTION));
      soup_message_headers_replace(soup_message_get_request_headers(message.get()), "Accept", accept_value.c_str());

      // Each read or write is limited by the stall limit, no transfer by its
      // total time: a large package on a slow line that keeps moving arrives.
      const Object<GCancellable> cancel(g_cancellable_new());
      GError* raw_error = nullptr;
      // Returns once the final answer's headers are in (interim answers and
      // a proxy's answer to CONNECT are libsoup's business).
      const Object<GInputStream> stream(soup_session_send(session.get(), message.get(), cancel.get(), &raw_error));
      const Error error(raw_error);
      if (!stream) return std::unexpected(HttpError{HttpFailure::Request, current});
      const long status = soup_message_get_status(message.get());
      if (!is_success_status(status)) {
        // The status is decided before the body: an endless or huge body of
        // an answer outside 2xx is never read; closing its stream unread
        // drops the connection.
        g_input_stream_close(stream.get(), nullptr, nullptr);
        const auto location = is_redirect_status(status) ? location_of(message.get()) : std::nullopt;
        if (location) {
          auto next = redirect_target(current, *location, started_on_https);
          if (!next) return std::unexpected(HttpError{HttpFailure::Redirect, next.error()});
          if (redirects == kMaxRedirects) return std::unexpected(HttpError{HttpFailure::Redirect, *next});
          current = std::move(*next);
          continue;
        }
        return HttpResponse{status, std::move(current), {}};
      }
      HttpResponse response{status, current, {}};
      if (!read_body(stream.get(), message.get(), cancel.get(), response.body)) {
        return std::unexpected(HttpError{HttpFailure::Body, current});
      }
      return response;
    }
  }

 private:
  HttpClientOptions options_;
};

}  // namespace

std::unique_ptr<HttpClient> make_system_http_client(HttpClientOptions options) {
  return std::make_unique<SoupHttpClient>(options);
}

}  // namespace update
