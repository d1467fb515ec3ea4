// The libcurl realization of the updater's HTTP client.
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "base/allocation_failure.h"
#include "update/http_client.h"
#include "update/http_redirect.h"
#include "update/system_proxy.h"

namespace update {
namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// A body larger than this is still read in full; the announced length is
// only trusted as a capacity hint up to it.
constexpr curl_off_t kMaxReserveHint = curl_off_t{4} << 30;

bool is_success(long status) { return is_success_status(status); }
bool is_redirect(long status) { return is_redirect_status(status); }

// The first Location header of the final answer to the latest request
// (interim answers and a proxy's answer to CONNECT aside), without
// surrounding blanks.
std::optional<std::string_view> location_of_answer(CURL* handle) {
  curl_header* header = nullptr;
  if (curl_easy_header(handle, "Location", 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return std::nullopt;
  return std::string_view(header->value);
}

long response_code(CURL* handle) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

using Clock = std::chrono::steady_clock;

// One request of a GET: a redirect starts the next one.
struct Transfer {
  CURL* handle = nullptr;
  std::vector<std::uint8_t> body;
  bool reserved = false;
  // The headers of the final answer are complete. From here on the
  // transfer is ended on purpose when the status is outside 2xx, and a
  // failure of a 2xx answer is its body's.
  bool answered = false;
  // When the request started or last received header or body bytes.
  Clock::time_point last_bytes;
  std::chrono::milliseconds stall_limit{};

  void begin() {
    body.clear();
    reserved = false;
    answered = false;
    last_bytes = Clock::now();
  }
};

// The status is decided before the body: once an answer's headers are
// complete and its status is final and outside 2xx, the transfer ends there,
// so an endless or huge body of such an answer is never read.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  transfer->last_bytes = Clock::now();
  const std::string_view line(data, n);
  if (line != "\r\n" && line != "\n") return n;
  const long status = response_code(transfer->handle);
  if (status <= 199) return n;  // an interim answer; the final one follows
  transfer->answered = true;
  return is_success(status) ? n : 0;  // 0 ends the transfer with a write error
}

// Appends each chunk to the one body buffer. The first chunk reserves the
// announced length (when there is one) so the buffer is not regrown and
// copied while a large package arrives.
std::size_t append_chunk(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  transfer->last_bytes = Clock::now();
  transfer->answered = true;  // body bytes come only after the headers
  if (!is_success(response_code(transfer->handle))) return 0;
  // A body too large for memory fails this transfer, not the program.
  const base::ThrowingAllocations throwing;
  try {
    if (!transfer->reserved) {
      transfer->reserved = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length > 0 && length <= kMaxReserveHint) {
        try {
          transfer->body.reserve(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
          // The hint is only an optimisation; grow as needed instead.
        }
      }
    }
    transfer->body.insert(transfer->body.end(), data, data + n);
  } catch (const std::bad_alloc&) {
    return 0;  // aborts the transfer with a write error
  }
  return n;
}

// libcurl calls this at least about once a second while a transfer waits,
// so a silent peer is noticed within a second of the limit. Only bytes the
// peer sends count as progress; a nonzero answer aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<const Transfer*>(user);
  return Clock::now() - transfer->last_bytes >= transfer->stall_limit ? 1 : 0;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(CurlClientOptions options) : options_(options) { init_curl_once(); }

  std::expected<HttpResponse, HttpError> get(const std::string& url, std::string_view accept) override {
    // A URL this client cannot request is the caller's fault, not the network's.
    if (!url.starts_with("https:") && !url.starts_with("http:")) {
      return std::unexpected(HttpError{HttpFailure::Builder, url});
    }
    EasyHandle handle(curl_easy_init());
    if (!handle) return std::unexpected(HttpError{HttpFailure::Builder, url});
    CURL* h = handle.get();
    const HeaderList headers(curl_slist_append(nullptr, ("Accept: " + std::string(accept)).c_str()));
    const std::string user_agent(updater_user_agent());
    Transfer transfer;
    transfer.handle = h;
    transfer.stall_limit = options_.stall_limit;

    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, one request each, so that every URL gets
    // its own proxy answer.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Certificate and host-name checks against the system's store; nothing
    // in the updater settings turns them off (nor those of an HTTPS proxy,
    // which stay at libcurl's verifying defaults).
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // No limit on a transfer's total time: a large package on a slow line
    // that keeps moving must arrive. What is limited is a stall: the progress
    // callback ends a request that has received nothing for the stall limit,
    // while it connects, waits for its answer or reads its body. Connecting
    // (name lookup, TCP, a proxy's tunnel, the TLS handshake) shows us no
    // bytes, and libcurl's connect timeout bounds all of it, so it gets the
    // same limit there too.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.stall_limit.count()));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A proxy's answer to CONNECT is the tunnel's business, not an answer.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_chunk);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    // Redirects never leave HTTPS once the request started on it.
    const bool started_on_https = url.starts_with("https:");
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
      if (auto routed = route_through_system_proxy(h, current); !routed) return std::unexpected(routed.error());
      curl_easy_setopt(h, CURLOPT_URL, current.c_str());
      transfer.begin();

      const CURLcode code = curl_easy_perform(h);
      const long status = response_code(h);
      // Ended on purpose once the status was known to be outside 2xx: only
      // the status counts.
      const bool stopped_at_status = transfer.answered && !is_success(status);
      if (stopped_at_status || code == CURLE_OK) {
        const auto location = is_redirect(status) ? location_of_answer(h) : std::nullopt;
        if (location) {
          auto next = redirect_target(current, *location, started_on_https);
          if (!next) return std::unexpected(HttpError{HttpFailure::Redirect, next.error()});
          if (redirects == kMaxRedirects) return std::unexpected(HttpError{HttpFailure::Redirect, *next});
          current = std::move(*next);
          continue;
        }
        HttpResponse response{status, std::move(current), {}};
        if (is_success(status)) response.body = std::move(transfer.body);
        return response;
      }
      // A failure after the headers of a 2xx answer came while reading its
      // body; any other came before there was an answer.
      const bool in_body = transfer.answered && is_success(status);
      return std::unexpected(HttpError{in_body ? HttpFailure::Body : HttpFailure::Request, current});
    }
  }

 private:
  // The desktop's proxy for `url`, or none; libcurl's own reading of the
  // environment is replaced by it either way.
  static std::expected<void, HttpError> route_through_system_proxy(CURL* h, const std::string& url) {
    auto answers = lookup_system_proxies(url);
    if (!answers) return std::unexpected(HttpError{HttpFailure::Request, url});
    auto proxy = curl_proxy_from(*answers);
    if (!proxy) return std::unexpected(HttpError{HttpFailure::Request, url});
    curl_easy_setopt(h, CURLOPT_PROXY, proxy->c_str());  // "" is a direct connection
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");             // the resolver has applied its exceptions
    return {};
  }

  CurlClientOptions options_;
};

}  // namespace

std::unique_ptr<HttpClient> make_curl_http_client(CurlClientOptions options) {
  return std::make_unique<CurlHttpClient>(options);
}

}  // namespace update
