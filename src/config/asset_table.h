// The embedded front-end assets behind the shell's local origin, and the
// handler that answers requests to that origin.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/perfect_hash_map.h"

namespace config {

enum class CspHashKind { Script, Style };
struct CspHash {
  CspHashKind kind;
  std::string_view hash;  // as a content-security policy carries it
};

// A table of Brotli-compressed files over constant data; it owns no bytes.
class AssetTable {
 public:
  using Files = PerfectHashMap<std::span<const std::uint8_t>>;
  using PageHashes = PerfectHashMap<std::span<const CspHash>>;

  AssetTable(Files files, std::span<const CspHash> global_csp_hashes, PageHashes page_csp_hashes)
      : files_(files), globalCspHashes_(global_csp_hashes), pageCspHashes_(page_csp_hashes) {}

  void setup() {}
  // The file's plain content, decompressed afresh; absent when the key is
  // missing or the stored bytes do not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  // Every stored file as (key, compressed bytes), in slot order.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> iterate() const;
  // The global hashes, then the page's own.
  std::vector<CspHash> csp_hashes(std::string_view page_key) const;

 private:
  Files files_;
  std::span<const CspHash> globalCspHashes_;
  PageHashes pageCspHashes_;
};

// The program's table: the placeholder page under "/index.html".
AssetTable make_asset_table();

// One Brotli stream into a fresh buffer; absent on a corrupt or cut stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

struct AssetResponse {
  int status = 0;
  std::string content_type;
  // "Content-Type" (the same text as `content_type`) and "Access-Control-Allow-Origin".
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

inline constexpr std::string_view kLocalContentOrigin = "skiff://localhost";

// Answers a request to the local origin: the request URL (or a bare path)
// is mapped to a key and looked up. `window_origin` goes into the
// "Access-Control-Allow-Origin" header.
AssetResponse serve_app_asset(const AssetTable& assets, std::string_view request_uri_or_path,
                              std::string_view window_origin = kLocalContentOrigin);

}  // namespace config
