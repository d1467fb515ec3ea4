// The local-content handler: maps a request to asset keys and answers with
// the first file present, or a 500 answer naming the path.
#include "base/utf8.h"
#include "config/asset_table.h"
#include "config/content_type.h"

namespace config {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes, then replaces byte sequences that are not UTF-8.
std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return base::utf8_lossy(bytes);
}

// Step 1 and 2: the path of the request, relative, "index.html" when empty.
std::string request_path(std::string_view uri, std::string_view window_origin) {
  uri = uri.substr(0, uri.find_first_of("?#"));
  std::string_view path;
  if (!window_origin.empty() && uri.starts_with(window_origin)) {
    path = uri.substr(window_origin.size());
  } else if (uri.starts_with('/')) {
    path = uri;  // a bare path
  }
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode_lossy(path);
  if (decoded.starts_with('/')) decoded.erase(0, 1);
  if (decoded.empty()) decoded = "index.html";
  return decoded;
}

// Joins the segments of a candidate ("/" and "\" separate them) behind one "/".
std::string asset_key(std::string_view candidate) {
  std::string key;
  std::size_t start = 0;
  while (start <= candidate.size()) {
    std::size_t end = candidate.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = candidate.size();
    if (end > start) {
      key += '/';
      key.append(candidate.substr(start, end - start));
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

}  // namespace

AssetResponse serve_app_asset(const AssetTable& assets, std::string_view request_uri_or_path,
                              std::string_view window_origin) {
  const std::string path = request_path(request_uri_or_path, window_origin);
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    std::optional<std::vector<std::uint8_t>> body = assets.get(asset_key(candidate));
    if (!body) continue;
    AssetResponse response;
    response.status = 200;
    response.content_type = std::string(asset_content_type(candidate, *body));
    response.headers = {{"Content-Type", response.content_type},
                        {"Access-Control-Allow-Origin", std::string(window_origin)}};
    response.body = std::move(*body);
    return response;
  }
  AssetResponse response;
  response.status = 500;
  response.content_type = "text/plain";
  response.headers = {{"Content-Type", response.content_type},
                      {"Access-Control-Allow-Origin", std::string(window_origin)}};
  const std::string text = "asset not found: " + path;
  response.body.assign(text.begin(), text.end());
  return response;
}

}  // namespace config
