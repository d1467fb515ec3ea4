// Redirect targets, resolved with the URL parser.
#include "update/http_redirect.h"

#include "base/url.h"

namespace update {

std::expected<std::string, std::string> redirect_target(const std::string& from, std::string_view location,
                                                        bool started_on_https) {
  const auto base = base::Url::parse(from);
  if (!base) return std::unexpected(from);
  const auto next = base::Url::parse(location, &*base);
  if (!next) return std::unexpected(from);
  if (next->scheme() != "https" && (started_on_https || next->scheme() != "http")) {
    return std::unexpected(next->href());
  }
  return next->href();
}

}  // namespace update
