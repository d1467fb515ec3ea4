// The WinHTTP realization of the updater's HTTP client: one session per
// request, opened with the proxy that the system proxy rules give for its
// URL (a named proxy is honoured per session by every WinHTTP, where the
// per-request proxy option is not).
#include "update/win32_http_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <new>
#include <optional>

#include "base/allocation_failure.h"
#include "base/url.h"
#include "base/win32_text.h"
#include "update/http_redirect.h"
#include "update/win32_system_proxy.h"

namespace update {
namespace {

struct InternetDeleter {
  void operator()(void* handle) const { ::WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetDeleter>;

// The announced length is trusted as a capacity hint only up to this.
constexpr std::uint64_t kMaxReserveHint = std::uint64_t{1} << 30;

// One request's outcome before redirects are looked at.
struct Answer {
  long status = 0;
  std::optional<std::string> location;  // of a redirect status
  std::vector<std::uint8_t> body;       // of a 2xx answer
};

std::optional<std::wstring> query_text(HINTERNET request, DWORD what) {
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (!::WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

std::optional<std::uint64_t> content_length(HINTERNET request) {
  // A length beside a transfer coding is not the body's.
  if (query_text(request, WINHTTP_QUERY_TRANSFER_ENCODING)) return std::nullopt;
  const auto text = query_text(request, WINHTTP_QUERY_CONTENT_LENGTH);
  if (!text) return std::nullopt;
  const std::string digits = base::from_wide(*text);
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return length;
}

enum class Stage { BeforeAnswer, InBody };

class WinHttpClient final : public HttpClient {
 public:
  explicit WinHttpClient(WinHttpClientOptions options) : options_(options) {}

  std::expected<HttpResponse, HttpError> get(const std::string& url, std::string_view accept) override {
    if (!url.starts_with("https:") && !url.starts_with("http:")) {
      return std::unexpected(HttpError{HttpFailure::Builder, url});
    }
    // Redirects never leave HTTPS once the request started on it.
    const bool started_on_https = url.starts_with("https:");
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
      auto answer = request_once(current, accept);
      if (!answer) {
        const HttpFailure kind = answer.error() == Stage::InBody ? HttpFailure::Body : HttpFailure::Request;
        return std::unexpected(HttpError{kind, current});
      }
      if (answer->location) {
        auto next = redirect_target(current, *answer->location, started_on_https);
        if (!next) return std::unexpected(HttpError{HttpFailure::Redirect, next.error()});
        if (redirects == kMaxRedirects) return std::unexpected(HttpError{HttpFailure::Redirect, *next});
        current = std::move(*next);
        continue;
      }
      return HttpResponse{answer->status, std::move(current), std::move(answer->body)};
    }
  }

 private:
  std::expected<Answer, Stage> request_once(const std::string& url, std::string_view accept) const {
    const auto parsed = base::Url::parse(url);
    if (!parsed || !parsed->has_host()) return std::unexpected(Stage::BeforeAnswer);
    const bool secure = parsed->scheme() == "https";
    std::string host = parsed->host_serialized();
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);  // an IPv6 address
    const INTERNET_PORT port =
        parsed->port_number().value_or(secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    const std::wstring target = base::to_wide(parsed->pathname() + parsed->search());

    auto route = system_proxy_route(url, parsed->scheme(), host);
    if (!route) return std::unexpected(Stage::BeforeAnswer);
    const std::wstring agent = base::to_wide(updater_user_agent());
    const Internet session(
        route->proxy.empty()
            ? ::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)
            : ::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, route->proxy.c_str(),
                            route->bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : route->bypass.c_str(), 0));
    if (!session) return std::unexpected(Stage::BeforeAnswer);
    // No limit on the whole transfer: each wait (name lookup, connecting,
    // sending, the answer's headers, every read of the body) is limited to
    // the stall limit on its own, so a slow body that keeps moving arrives.
    const int limit = static_cast<int>(std::min<long long>(options_.stall_limit.count(), 0x7fffffff));
    ::WinHttpSetTimeouts(session.get(), limit, limit, limit, limit);

    const Internet connection(::WinHttpConnect(session.get(), base::to_wide(host).c_str(), port, 0));
    if (!connection) return std::unexpected(Stage::BeforeAnswer);
    const Internet request(::WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return std::unexpected(Stage::BeforeAnswer);
    HINTERNET r = request.get();
    // Redirects are ours to follow, one request each, so that every URL
    // gets its own proxy answer and HTTPS is never left.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    ::WinHttpSetOption(r, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    ::WinHttpSetOption(r, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
    // The wait for the answer's headers, which the system limits apart
    // from the reads (and Wine not at all unless told).
    DWORD header_limit = static_cast<DWORD>(limit);
    ::WinHttpSetOption(r, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &header_limit, sizeof header_limit);
    // Certificate and host-name checks stay at WinHTTP's defaults: on, with
    // nothing in the updater settings to turn them off.
    const std::wstring accept_header = L"Accept: " + base::to_wide(accept);
    if (!::WinHttpAddRequestHeaders(r, accept_header.c_str(), static_cast<DWORD>(-1),
                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE) ||
        !::WinHttpSendRequest(r, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !::WinHttpReceiveResponse(r, nullptr)) {
      return std::unexpected(Stage::BeforeAnswer);
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::WinHttpQueryHeaders(r, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                               &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      return std::unexpected(Stage::BeforeAnswer);
    }
    Answer answer;
    answer.status = static_cast<long>(status);
    // The status decides before the body: an answer outside 2xx is done at
    // its headers, and its body (endless or huge) is never read.
    if (is_redirect_status(answer.status)) {
      if (auto location = query_text(r, WINHTTP_QUERY_LOCATION)) answer.location = base::from_wide(*location);
    }
    if (!is_success_status(answer.status)) return answer;
    if (!read_body(r, answer.body)) return std::unexpected(Stage::InBody);
    return answer;
  }

  // Appends every chunk of the body to one buffer; false when the body
  // breaks off, stalls, or does not fit into memory.
  static bool read_body(HINTERNET request, std::vector<std::uint8_t>& body) {
    const auto announced = content_length(request);
    // A body too large for memory fails this request, not the program.
    const base::ThrowingAllocations throwing;
    try {
      if (announced && *announced <= kMaxReserveHint) {
        try {
          body.reserve(static_cast<std::size_t>(*announced));
        } catch (const std::bad_alloc&) {
          // The hint is only an optimisation; grow as needed instead.
        }
      }
      for (;;) {
        DWORD available = 0;
        if (!::WinHttpQueryDataAvailable(request, &available)) return false;
        if (available == 0) break;
        const std::size_t at = body.size();
        body.resize(at + available);
        DWORD read = 0;
        if (!::WinHttpReadData(request, body.data() + at, available, &read)) return false;
        body.resize(at + read);
        if (read == 0) break;
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    // A connection that closed before the announced length arrived.
    return !announced || *announced == body.size();
  }

  WinHttpClientOptions options_;
};

}  // namespace

std::unique_ptr<HttpClient> make_winhttp_client(WinHttpClientOptions options) {
  return std::make_unique<WinHttpClient>(options);
}

}  // namespace update
