// The default window icon's pixel rules and handle releases, on synthetic
// bitmaps through a recording fake of the system calls; and the real icon.
#include "config/window_icon.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace config {
namespace {

constexpr SysHandle kModule = 0x400000;
constexpr SysHandle kIcon = 0x10;
constexpr SysHandle kColor = 0x20;
constexpr SysHandle kMask = 0x30;
constexpr SysHandle kDc = 0x40;

struct FakeBitmap {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> bgra;
};

// Answers with the bitmaps it is given and records every call.
class RecordingIconSource : public IconSource {
 public:
  int metric_width = 32;
  int metric_height = 32;
  SysHandle module = kModule;
  SysHandle icon = kIcon;
  bool parts_ok = true;
  IconParts parts{kMask, kColor};
  std::map<SysHandle, FakeBitmap> bitmaps;
  std::optional<int> lines_override;  // answer this many lines instead
  std::uint32_t error = 0;
  std::vector<std::string> calls;
  std::set<SysHandle> released;

  int system_metric(SystemMetric m) override {
    calls.push_back("GetSystemMetrics");
    return m == SystemMetric::IconWidth ? metric_width : metric_height;
  }
  SysHandle module_handle() override { return module; }
  SysHandle load_icon(SysHandle mod, int id, int w, int h) override {
    calls.push_back("LoadImage " + std::to_string(mod == kModule) + " " + std::to_string(id) + " " +
                    std::to_string(w) + "x" + std::to_string(h));
    return icon;
  }
  bool icon_parts(SysHandle, IconParts& out) override {
    calls.push_back("GetIconInfo");
    if (parts_ok) out = parts;
    return parts_ok;
  }
  SysHandle create_memory_dc() override {
    calls.push_back("CreateCompatibleDC");
    return kDc;
  }
  int read_bitmap_bits(SysHandle dc, SysHandle bitmap, std::uint32_t first, std::uint32_t lines, std::uint8_t* out,
                       const BitmapReadHeader& h) override {
    calls.push_back("GetDIBits " + std::to_string(bitmap) + " " + std::to_string(first) + "+" + std::to_string(lines) +
                    " " + std::to_string(h.header_size) + "," + std::to_string(h.width) + "," +
                    std::to_string(h.height) + "," + std::to_string(h.planes) + "," + std::to_string(h.bit_count) +
                    "," + std::to_string(h.compression) + (dc == kDc ? "" : " wrong-dc"));
    if (lines_override) return *lines_override;
    auto it = bitmaps.find(bitmap);
    if (it == bitmaps.end()) return 0;
    std::copy(it->second.bgra.begin(), it->second.bgra.end(), out);
    return static_cast<int>(lines);
  }
  void delete_dc(SysHandle dc) override { calls.push_back("DeleteDC " + std::to_string(dc)); }
  void delete_bitmap(SysHandle b) override {
    calls.push_back("DeleteObject " + std::to_string(b));
    released.insert(b);
  }
  void destroy_icon(SysHandle i) override {
    calls.push_back("DestroyIcon " + std::to_string(i));
    released.insert(i);
  }
  std::uint32_t last_error() override { return error; }

  // A w x h colour bitmap of one BGRA pixel value, and a mask.
  void set_color(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> bgra) {
    FakeBitmap b{w, h, {}};
    for (std::uint32_t i = 0; i < w * h; ++i) b.bgra.insert(b.bgra.end(), bgra.begin(), bgra.end());
    bitmaps[kColor] = b;
  }
  void set_mask(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& first_bytes) {
    FakeBitmap b{w, h, {}};
    for (std::uint8_t v : first_bytes) b.bgra.insert(b.bgra.end(), {v, v, v, 0});
    bitmaps[kMask] = b;
  }
  std::size_t count(std::string_view call_prefix) const {
    return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(call_prefix); });
  }
};

std::vector<std::string> tail(const std::vector<std::string>& calls, std::size_t n) {
  return {calls.end() - static_cast<std::ptrdiff_t>(std::min(n, calls.size())), calls.end()};
}

TEST(DefaultWindowIcon, SwapsBlueAndRedAndKeepsStoredAlpha) {
  RecordingIconSource source;
  source.metric_width = source.metric_height = 2;
  source.bitmaps[kColor] = {2, 2, {255, 0, 0, 255, 1, 2, 3, 0, 10, 20, 30, 128, 0, 0, 0, 0}};
  auto image = load_default_window_icon(source);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 2u);
  // Pure blue comes out as 0, 0, 255, 255; a zero alpha stays zero since another pixel has alpha.
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{0, 0, 255, 255, 3, 2, 1, 0, 30, 20, 10, 128, 0, 0, 0, 0}));
  EXPECT_EQ(source.count("GetDIBits"), 1u);  // the mask is not read
  EXPECT_EQ(tail(source.calls, 3), (std::vector<std::string>{"DeleteObject 32", "DeleteObject 48", "DestroyIcon 16"}));
  EXPECT_EQ(source.calls[2], "LoadImage 1 32512 2x2");
  EXPECT_EQ(source.calls[5], "GetDIBits 32 0+2 40,2,-2,1,32,0");
  EXPECT_EQ(source.count("CreateCompatibleDC"), source.count("DeleteDC"));
}

TEST(DefaultWindowIcon, AllZeroAlphaIsRebuiltFromTheMask) {
  RecordingIconSource source;
  source.metric_width = 3;
  source.metric_height = 1;
  source.set_color(3, 1, {9, 8, 7, 0});
  source.set_mask(3, 1, {0, 255, 1});
  auto image = load_default_window_icon(source);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{7, 8, 9, 255, 7, 8, 9, 0, 7, 8, 9, 0}));
  EXPECT_EQ(source.count("GetDIBits"), 2u);
  EXPECT_EQ(source.count("CreateCompatibleDC"), 2u);
  EXPECT_EQ(source.count("DeleteDC"), 2u);
}

TEST(DefaultWindowIcon, SizeFallsBackTo32PerDimension) {
  struct Case {
    int w, h;
    std::string load;
  };
  for (const Case& c : {Case{0, 48, "LoadImage 1 32512 32x48"}, Case{-5, 0, "LoadImage 1 32512 32x32"},
                        Case{48, 48, "LoadImage 1 32512 48x48"}}) {
    RecordingIconSource source;
    source.metric_width = c.w;
    source.metric_height = c.h;
    const std::uint32_t w = c.w > 0 ? c.w : 32, h = c.h > 0 ? c.h : 32;
    source.set_color(w, h, {1, 2, 3, 4});
    auto image = load_default_window_icon(source);
    ASSERT_TRUE(image);
    EXPECT_EQ(source.calls[2], c.load);
    EXPECT_EQ(image->width, w);
    EXPECT_EQ(image->height, h);
    EXPECT_EQ(image->rgba.size(), std::size_t(w) * h * 4);
  }
}

// Each failure leaves the icon absent and releases exactly what was taken.
TEST(DefaultWindowIcon, FailuresReleaseEveryHandle) {
  struct Case {
    std::string name;
    std::function<void(RecordingIconSource&)> setup;
    std::set<SysHandle> released;
  };
  const std::vector<Case> cases = {
      {"NoModule", [](auto& s) { s.module = 0; }, {}},
      {"NoIcon", [](auto& s) { s.icon = 0; }, {}},
      {"InvalidIcon", [](auto& s) { s.icon = kInvalidHandle; }, {}},
      {"IconInfoFails", [](auto& s) { s.parts_ok = false; }, {kIcon}},
      {"Monochrome", [](auto& s) { s.parts.color = 0; }, {kMask, kIcon}},
      {"MonochromeNoMask", [](auto& s) { s.parts = {kInvalidHandle, 0}; }, {kIcon}},
      {"ShortColorRead", [](auto& s) { s.lines_override = 31; }, {kColor, kMask, kIcon}},
      {"ColorReadFailsNoMask",
       [](auto& s) {
         s.lines_override = 0;
         s.parts.mask = 0;
       },
       {kColor, kIcon}},
      {"MaskReadFails", [](auto& s) { s.set_color(32, 32, {1, 1, 1, 0}); }, {kColor, kMask, kIcon}},
  };
  for (const Case& c : cases) {
    RecordingIconSource source;
    source.set_color(32, 32, {1, 1, 1, 1});
    c.setup(source);
    EXPECT_FALSE(load_default_window_icon(source)) << c.name;
    EXPECT_EQ(source.released, c.released) << c.name;
    EXPECT_EQ(source.count("DeleteObject") + source.count("DestroyIcon"), c.released.size()) << c.name;
    EXPECT_EQ(source.count("CreateCompatibleDC"), source.count("DeleteDC")) << c.name;
  }
}

TEST(BitmapToPixels, ScanLineCountMustMatchTheHeight) {
  RecordingIconSource source;
  source.lines_override = 3;
  auto short_read = bitmap_to_pixels(source, kColor, 4, 4);
  ASSERT_FALSE(short_read);
  EXPECT_EQ(short_read.error().code, kErrorFail);
  EXPECT_EQ(short_read.error().text, "GetDIBits copied 3 of 4 scan lines");
  EXPECT_EQ(source.count("DeleteDC"), 1u);

  source.error = 8;  // the thread's last system error wins, without a text
  auto with_error = bitmap_to_pixels(source, kColor, 4, 4);
  ASSERT_FALSE(with_error);
  EXPECT_EQ(with_error.error().code, 0x80070008u);
  EXPECT_TRUE(with_error.error().text.empty());
}

TEST(BitmapToPixels, OversizedRequestFailsBeforeAnyCall) {
  RecordingIconSource source;
  auto result = bitmap_to_pixels(source, kColor, 0xFFFFFFFFu, 0xFFFFFFFFu);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, kErrorInvalidArg);
  EXPECT_TRUE(source.calls.empty());
}

TEST(PlatformIconSource, GivesThe32PixelIconWithAlpha) {
  auto source = make_platform_icon_source();
  auto image = load_default_window_icon(*source);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 32u);
  EXPECT_EQ(image->height, 32u);
  ASSERT_EQ(image->rgba.size(), 32u * 32u * 4u);
  // Corners are transparent, the centre dot opaque and warm (more red than blue).
  EXPECT_EQ(image->rgba[3], 0);
  const std::size_t centre = (16 * 32 + 16) * 4;
  EXPECT_EQ(image->rgba[centre + 3], 255);
  EXPECT_GT(image->rgba[centre], image->rgba[centre + 2]);
}

}  // namespace
}  // namespace config
