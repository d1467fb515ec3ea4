// What every realization of the HTTP client decides alike: which statuses
// are answers, which are redirects, and where a redirect may lead.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace update {

// Redirects followed before the request fails.
inline constexpr int kMaxRedirects = 10;

inline bool is_success_status(long status) { return status >= 200 && status <= 299; }
// The redirect statuses of the Fetch standard; other 3xx answers are answers.
inline bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where a Location leads from `from`. The error is the URL to name in the
// failure: the target when it leaves HTTPS (or HTTP, for a request that
// started on HTTP), `from` when the Location is no URL.
std::expected<std::string, std::string> redirect_target(const std::string& from, std::string_view location,
                                                        bool started_on_https);

}  // namespace update
