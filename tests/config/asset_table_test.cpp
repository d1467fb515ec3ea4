// The asset table's placeholder page, lookups, and the local-content handler.
#include "config/asset_table.h"

#include <gtest/gtest.h>

#include "config/content_type.h"

namespace config {
namespace {

const std::string kPage =
    "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>Mirva Rizi</title></head>"
    "<body></body></html>\r\n";

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(AssetTable, IndexIsThePlaceholderPageByteForByte) {
  ASSERT_EQ(kPage.size(), 113u);
  const AssetTable table = make_asset_table();
  auto page = table.get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(text(*page), kPage);
  // Every call decompresses afresh.
  EXPECT_EQ(text(*table.get("/index.html")), kPage);
}

TEST(AssetTable, OtherKeysAreAbsent) {
  const AssetTable table = make_asset_table();
  for (std::string_view key : {"index.html", "/INDEX.HTML", "/index.htm", "", "/index.html/", "/index.htmlx"}) {
    EXPECT_FALSE(table.get(key)) << key;
  }
}

TEST(AssetTable, IterateYieldsTheStoredCompressedFile) {
  const AssetTable table = make_asset_table();
  auto files = table.iterate();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].first, "/index.html");
  EXPECT_LT(files[0].second.size(), kPage.size());
  EXPECT_EQ(text(*brotli_decompress(files[0].second)), kPage);
  EXPECT_TRUE(table.csp_hashes("/index.html").empty());
  EXPECT_TRUE(table.csp_hashes("/other").empty());
}

TEST(PerfectHashMap, LookupComparesTheOneSlotItLandsOn) {
  // Three keys with displacements chosen so each lands in its own slot.
  static const std::string_view keys[] = {"/a", "/b", "/c"};
  static std::pair<std::uint32_t, std::uint32_t> displacements[1] = {{0, 0}};
  static PerfectHashMap<int>::Slot slots[3];
  const std::uint64_t hk = 42;
  bool found = false;
  for (std::uint32_t d1 = 0; d1 < 64 && !found; ++d1) {
    for (std::uint32_t d2 = 0; d2 < 64 && !found; ++d2) {
      displacements[0] = {d1, d2};
      bool used[3] = {};
      bool ok = true;
      for (std::string_view k : keys) {
        const std::size_t i = slot_index(hash_key(k, hk), displacements, 3);
        ok = ok && !used[i];
        used[i] = true;
      }
      found = ok;
    }
  }
  ASSERT_TRUE(found);
  for (int n = 0; n < 3; ++n) {
    const std::size_t i = slot_index(hash_key(keys[n], hk), displacements, 3);
    slots[i] = {keys[n], n};
  }
  const PerfectHashMap<int> map{displacements, slots, hk};
  for (int n = 0; n < 3; ++n) {
    ASSERT_NE(map.find(keys[n]), nullptr);
    EXPECT_EQ(*map.find(keys[n]), n);
  }
  EXPECT_EQ(map.find("/d"), nullptr);
  EXPECT_EQ(map.find("/A"), nullptr);
  EXPECT_EQ(PerfectHashMap<int>{}.find("/a"), nullptr);  // no displacements: nothing hashed
}


class ServeIndex : public ::testing::TestWithParam<std::string> {};

TEST_P(ServeIndex, AnswersThePlaceholderAsHtml) {
  const AssetTable table = make_asset_table();
  const AssetResponse r = serve_app_asset(table, GetParam());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "text/html");
  EXPECT_EQ(text(r.body), kPage);
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Type", "text/html"}, {"Access-Control-Allow-Origin", "skiff://localhost"}};
  EXPECT_EQ(r.headers, headers);
}

INSTANTIATE_TEST_SUITE_P(Requests, ServeIndex,
                         ::testing::Values("skiff://localhost", "skiff://localhost/", "skiff://localhost/index.html",
                                           "skiff://localhost/about/", "skiff://localhost/a%20b?x=1#frag",
                                           "skiff://localhost/%ff%fe", "skiff://localhost/index", "/index.html", "/",
                                           "https://elsewhere.example/x", ""));

struct TypeCase {
  std::string path;
  std::string leading_bytes;
  std::string type;
};
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.path; }

class AssetContentType : public ::testing::TestWithParam<TypeCase> {};

// Leading bytes decide where they identify the content; text and unknown
// bytes fall to the ending, and so does every ".svg" path.
TEST_P(AssetContentType, ByLeadingBytesThenEnding) {
  const TypeCase& c = GetParam();
  const std::vector<std::uint8_t> body(c.leading_bytes.begin(), c.leading_bytes.end());
  EXPECT_EQ(asset_content_type(c.path, body), c.type);
}

const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

INSTANTIATE_TEST_SUITE_P(
    Files, AssetContentType,
    ::testing::Values(TypeCase{"index.html", kPage, "text/html"}, TypeCase{"a/b.HTM", "<p>", "text/html"},
                      TypeCase{"app.js", "export {}", "text/javascript"},
                      TypeCase{"app.mjs", "export {}", "text/javascript"},
                      TypeCase{"style.css", "body{}", "text/css"}, TypeCase{"data.json", "{}", "application/json"},
                      TypeCase{"icon.svg", "<svg/>", "image/svg+xml"},
                      TypeCase{"disguised.svg", kPng, "image/svg+xml"},
                      TypeCase{"logo.png", kPng, "image/png"}, TypeCase{"logo.html", kPng, "image/png"},
                      TypeCase{"photo.jpg", "\xff\xd8\xff\xe0", "image/jpeg"},
                      TypeCase{"anim.gif", "GIF89a", "image/gif"},
                      TypeCase{"pic.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
                      TypeCase{"favicon.ico", std::string("\0\0\1\0\1\0", 6), "image/vnd.microsoft.icon"},
                      TypeCase{"app.wasm", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
                      TypeCase{"font.woff2", "wOF2", "font/woff2"}, TypeCase{"font.woff", "wOFF", "font/woff"},
                      TypeCase{"notes.txt", "hello", "text/plain"},
                      TypeCase{"README", "hello", "application/octet-stream"},
                      TypeCase{"blob.bin", std::string("\0\1\2", 3), "application/octet-stream"},
                      TypeCase{"dir.v2/file", "x", "application/octet-stream"},
                      TypeCase{"short.png", "\x89PN", "image/png"}, TypeCase{"empty.css", "", "text/css"}));

// A table whose stored page is damaged so that it no longer decompresses.
AssetTable damaged_table(std::vector<std::uint8_t>& storage) {
  static constexpr std::pair<std::uint32_t, std::uint32_t> displacements[] = {{0, 0}};
  static AssetTable::Files::Slot slots[1];
  slots[0] = {"/index.html", std::span<const std::uint8_t>(storage)};
  return AssetTable(AssetTable::Files{displacements, slots, 0x6d69727661ULL}, {}, AssetTable::PageHashes{});
}

TEST(ServeAppAsset, DamagedStreamAnswersAssetNotFound) {
  const auto stored = make_asset_table().iterate()[0].second;
  std::vector<std::vector<std::uint8_t>> damaged = {
      std::vector<std::uint8_t>(stored.begin(), stored.begin() + stored.size() / 2),  // cut short
      std::vector<std::uint8_t>(stored.begin(), stored.end()),                        // corrupted below
      {}};
  damaged[1][0] ^= 0xff;
  damaged[1][5] ^= 0x55;
  for (auto& storage : damaged) {
    const AssetTable table = damaged_table(storage);
    EXPECT_FALSE(table.get("/index.html"));
    const AssetResponse r = serve_app_asset(table, "skiff://localhost/");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.content_type, "text/plain");
    EXPECT_EQ(text(r.body), "asset not found: index.html");
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "skiff://localhost"}};
    EXPECT_EQ(r.headers, headers);
    EXPECT_EQ(text(serve_app_asset(table, "skiff://localhost/a%20b/?q").body), "asset not found: a b");
  }
}

}  // namespace
}  // namespace config
