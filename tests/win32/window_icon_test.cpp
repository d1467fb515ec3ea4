// The default window icon read from the icon group compiled into this test
// program, under Wine: the pixels of the stored image at the asked size after
// the alpha and channel rules, the size fallback, and every handle released.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "config/window_icon.h"

#ifndef MIRVA_ICON_FILE
#error "MIRVA_ICON_FILE names the icon file compiled into this program"
#endif

namespace config {
namespace {

std::uint32_t u32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
std::uint16_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

// The image of the icon file stored at `size` (a 32-bit bitmap entry), as
// RGBA after the same rules: the stored alpha, or the AND mask when the
// alpha is all zero; blue and red swapped.
std::vector<std::uint8_t> stored_image(std::uint32_t size) {
  std::ifstream in(MIRVA_ICON_FILE, std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::uint16_t count = u16(file, 4);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * std::size_t{i};
    const std::uint32_t width = static_cast<unsigned char>(file[entry]) == 0 ? 256 : static_cast<unsigned char>(file[entry]);
    if (width != size) continue;
    const std::size_t at = u32(file, entry + 12);
    if (u32(file, at) != 40 || u16(file, at + 14) != 32) return {};  // a PNG or fewer bits: not compared here
    const std::size_t pixels_at = at + 40;
    const std::size_t row = size * 4;
    const std::size_t mask_row = ((size + 31) / 32) * 4;
    const std::size_t mask_at = pixels_at + row * size;
    std::vector<std::uint8_t> rgba(row * size);
    bool any_alpha = false;
    for (std::uint32_t y = 0; y < size; ++y) {
      const std::size_t source = pixels_at + row * (size - 1 - y);  // stored bottom-up
      std::memcpy(rgba.data() + row * y, file.data() + source, row);
    }
    for (std::size_t p = 3; p < rgba.size(); p += 4) any_alpha |= rgba[p] != 0;
    for (std::uint32_t y = 0; y < size; ++y) {
      for (std::uint32_t x = 0; x < size; ++x) {
        std::uint8_t* pixel = rgba.data() + row * y + 4 * x;
        if (!any_alpha) {
          const auto bits = static_cast<unsigned char>(file[mask_at + mask_row * (size - 1 - y) + x / 8]);
          pixel[3] = (bits >> (7 - x % 8)) & 1 ? 0 : 255;
        }
        std::swap(pixel[0], pixel[2]);
      }
    }
    return rgba;
  }
  return {};
}

// The system's calls, with the large-icon size answered by the test when it
// asks, and a log of the handles obtained and given back.
class ObservedIconSource : public IconSource {
 public:
  std::optional<int> metric;
  std::vector<std::string> log;
  std::unique_ptr<IconSource> system = make_platform_icon_source();

  int system_metric(SystemMetric m) override { return metric ? *metric : system->system_metric(m); }
  SysHandle module_handle() override { return system->module_handle(); }
  SysHandle load_icon(SysHandle module, int id, int w, int h) override {
    const SysHandle icon = system->load_icon(module, id, w, h);
    log.push_back("icon " + std::to_string(icon));
    return icon;
  }
  bool icon_parts(SysHandle icon, IconParts& parts) override {
    const bool ok = system->icon_parts(icon, parts);
    log.push_back("color " + std::to_string(parts.color));
    log.push_back("mask " + std::to_string(parts.mask));
    return ok;
  }
  SysHandle create_memory_dc() override {
    const SysHandle dc = system->create_memory_dc();
    log.push_back("dc " + std::to_string(dc));
    return dc;
  }
  int read_bitmap_bits(SysHandle dc, SysHandle bitmap, std::uint32_t first, std::uint32_t lines, std::uint8_t* pixels,
                       const BitmapReadHeader& header) override {
    return system->read_bitmap_bits(dc, bitmap, first, lines, pixels, header);
  }
  void delete_dc(SysHandle dc) override {
    log.push_back("dc " + std::to_string(dc) + (::DeleteDC(reinterpret_cast<HDC>(dc)) ? " deleted" : " not deleted"));
  }
  void delete_bitmap(SysHandle bitmap) override {
    log.push_back("bitmap " + std::to_string(bitmap) +
                  (::DeleteObject(reinterpret_cast<HBITMAP>(bitmap)) ? " deleted" : " not deleted"));
  }
  void destroy_icon(SysHandle icon) override {
    log.push_back("icon " + std::to_string(icon) +
                  (::DestroyIcon(reinterpret_cast<HICON>(icon)) ? " destroyed" : " not destroyed"));
  }
  std::uint32_t last_error() override { return system->last_error(); }
};

TEST(Win32WindowIcon, GivesTheStoredImageAtTheSystemsLargeIconSize) {
  const int width = ::GetSystemMetrics(SM_CXICON);
  ASSERT_GT(width, 0);
  auto source = make_platform_icon_source();
  auto image = load_default_window_icon(*source);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, static_cast<std::uint32_t>(width));
  EXPECT_EQ(image->height, static_cast<std::uint32_t>(::GetSystemMetrics(SM_CYICON)));
  const auto expected = stored_image(image->width);
  ASSERT_FALSE(expected.empty()) << "no 32-bit image of " << image->width << " pixels in the icon file";
  EXPECT_EQ(image->rgba, expected);
}

TEST(Win32WindowIcon, EachStoredSizeComesOutAsStoredAndOtherSizesAreScaled) {
  struct Case {
    std::optional<int> metric;
    std::uint32_t size;
    bool stored;
  };
  const Case cases[] = {{16, 16, true}, {24, 24, true}, {48, 48, true}, {64, 64, true}, {0, 32, true}, {-5, 32, true},
                        {40, 40, false}, {128, 128, false}};
  for (const Case& c : cases) {
    ObservedIconSource source;
    source.metric = c.metric;
    auto image = load_default_window_icon(source);
    ASSERT_TRUE(image) << c.size;
    EXPECT_EQ(image->width, c.size);
    EXPECT_EQ(image->height, c.size);
    ASSERT_EQ(image->rgba.size(), std::size_t{c.size} * c.size * 4);
    if (c.stored) {
      EXPECT_EQ(image->rgba, stored_image(c.size)) << c.size;
    }
  }
}

TEST(Win32WindowIcon, ReleasesTheDeviceContextThenTheColourAndMaskBitmapsThenTheIcon) {
  ObservedIconSource source;
  ASSERT_TRUE(load_default_window_icon(source));
  ASSERT_EQ(source.log.size(), 8u);
  const std::string icon = source.log[0];
  const std::string color = source.log[1].substr(6);
  const std::string mask = source.log[2].substr(5);
  const std::string dc = source.log[3];
  EXPECT_NE(color, "0");
  EXPECT_NE(mask, "0");
  const std::vector<std::string> released(source.log.begin() + 4, source.log.end());
  EXPECT_EQ(released, (std::vector<std::string>{dc + " deleted", "bitmap " + color + " deleted",
                                                "bitmap " + mask + " deleted", icon + " destroyed"}));
}

TEST(Win32WindowIcon, AMissingResourceGivesNoIcon) {
  struct OtherModule : ObservedIconSource {
    // kernel32 carries no icon group 32512.
    SysHandle module_handle() override { return reinterpret_cast<SysHandle>(::GetModuleHandleW(L"kernel32.dll")); }
  } source;
  EXPECT_FALSE(load_default_window_icon(source));
}

}  // namespace
}  // namespace config
