// The libcurl realization of the updater's HTTP client.
#include <curl/curl.h>

#include <limits>
#include <memory>
#include <mutex>
#include <new>

#include "base/allocation_failure.h"
#include "update/http_client.h"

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

struct BodySink {
  CURL* handle = nullptr;
  std::vector<std::uint8_t>* body = nullptr;
  bool reserved = false;
};

// Appends each chunk to the one body buffer. The first chunk reserves the
// announced length (when there is one) so the buffer is not regrown and
// copied while a large package arrives.
std::size_t append_chunk(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t n = size * count;
  // A body too large for memory fails this transfer, not the program.
  const base::ThrowingAllocations throwing;
  try {
    if (!sink->reserved) {
      sink->reserved = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
          length <= kMaxReserveHint) {
        try {
          sink->body->reserve(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
          // The hint is only an optimisation; grow as needed instead.
        }
      }
    }
    sink->body->insert(sink->body->end(), data, data + n);
  } catch (const std::bad_alloc&) {
    return 0;  // aborts the transfer with a write error
  }
  return n;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(ProxySettings proxy) : proxy_(std::move(proxy)) { init_curl_once(); }

  std::expected<HttpResponse, HttpError> get(const std::string& url, std::string_view accept) override {
    EasyHandle handle(curl_easy_init());
    if (!handle) return std::unexpected(HttpError{HttpFailure::Builder, url});
    CURL* h = handle.get();

    HttpResponse response;
    BodySink sink{h, &response.body, false};
    const bool https = url.starts_with("https:");

    HeaderList headers(curl_slist_append(nullptr, ("Accept: " + std::string(accept)).c_str()));
    const std::string user_agent(updater_user_agent());
    const std::string proxy = choose_proxy(https);

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects never leave HTTPS once the request started on it.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    // Certificate and host-name checks against the system's store; nothing
    // in the updater settings turns them off.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // The proxy is chosen here from our own reading of the environment, so
    // libcurl's differing lookup order does not apply.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, proxy_.no_proxy ? proxy_.no_proxy->c_str() : "");
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_chunk);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    response.url = effective ? effective : url;

    if (code != CURLE_OK) {
      const HttpFailure kind = failure_kind(code, status);
      return std::unexpected(HttpError{kind, url, kind == HttpFailure::Decode ? status : 0});
    }
    response.status = status;
    return response;
  }

 private:
  static HttpFailure failure_kind(CURLcode code, long status) {
    switch (code) {
      case CURLE_URL_MALFORMAT:
      case CURLE_UNSUPPORTED_PROTOCOL:
        return status == 0 ? HttpFailure::Builder : HttpFailure::Redirect;
      case CURLE_TOO_MANY_REDIRECTS: return HttpFailure::Redirect;
      default:
        // A failure after a redirect answer came while following it; after
        // any other answer it came while reading that answer's body.
        if (status >= 300 && status <= 399) return HttpFailure::Redirect;
        return status != 0 ? HttpFailure::Decode : HttpFailure::Request;
    }
  }

  std::string choose_proxy(bool https) const {
    const auto& specific = https ? proxy_.https : proxy_.http;
    if (specific && !specific->empty()) return *specific;
    if (proxy_.all && !proxy_.all->empty()) return *proxy_.all;
    return "";
  }

  ProxySettings proxy_;
};

}  // namespace

std::unique_ptr<HttpClient> make_curl_http_client(ProxySettings proxy) {
  return std::make_unique<CurlHttpClient>(std::move(proxy));
}

}  // namespace update
