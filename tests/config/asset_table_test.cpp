// The asset table's placeholder page, lookups, and the local-content handler.
#include "config/asset_table.h"

#include <gtest/gtest.h>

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
