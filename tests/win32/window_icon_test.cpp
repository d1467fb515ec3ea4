// The default window icon read from the icon group compiled into this test
// program, under Wine: the icon file's entries and the group compiled from
// it, the pixels of the stored image at the asked size after the alpha and
// channel rules, the size fallback, and every handle released.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string_view>

#include "config/window_icon.h"
#include "win32_process.h"

#ifndef MIRVA_ICON_FILE
#error "MIRVA_ICON_FILE names the icon file compiled into this program"
#endif
#ifndef MIRVA_ICON_PIXELS_DIR
#error "MIRVA_ICON_PIXELS_DIR names the folder of the icon file's images as raw RGBA"
#endif

namespace config {
namespace {

using win32_test::read_file;

std::uint32_t u32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
std::uint32_t u32_big_endian(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
std::uint32_t side(std::string_view b, std::size_t at) {
  const auto v = static_cast<unsigned char>(b[at]);
  return v == 0 ? 256 : v;
}

// The icon group's images, in the order of its directory.
constexpr std::array<std::uint32_t, 6> kStoredSizes{32, 16, 24, 48, 64, 256};

// One image of an icon file or group directory.
struct IconEntry {
  std::uint32_t width;
  std::uint32_t height;
  std::uint16_t planes;
  std::uint16_t bit_count;
  std::string_view data;
};

// The entries of the icon file, with the bytes each one points at.
std::vector<IconEntry> icon_file_entries(std::string_view file) {
  std::vector<IconEntry> entries;
  if (file.size() < 6 || u16(file, 0) != 0 || u16(file, 2) != 1) return entries;
  const std::uint16_t count = u16(file, 4);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 16 * std::size_t{i};
    if (at + 16 > file.size()) return {};
    const std::uint32_t bytes = u32(file, at + 8);
    const std::uint32_t offset = u32(file, at + 12);
    if (offset > file.size() || bytes > file.size() - offset) return {};
    entries.push_back({side(file, at), side(file, at + 1), u16(file, at + 4), u16(file, at + 6),
                       file.substr(offset, bytes)});
  }
  return entries;
}

// Checks that `data` is a PNG of width × height with 8 bits per channel, RGBA.
void expect_rgba_png(std::string_view data, std::uint32_t width, std::uint32_t height, const std::string& what) {
  if (data.size() < 33 || data.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) ||
      data.substr(12, 4) != "IHDR") {
    ADD_FAILURE() << what << ": not a PNG";
    return;
  }
  EXPECT_EQ(u32_big_endian(data, 16), width) << what;
  EXPECT_EQ(u32_big_endian(data, 20), height) << what;
  EXPECT_EQ(static_cast<int>(data[24]), 8) << what << ": bits per channel";
  EXPECT_EQ(static_cast<int>(data[25]), 6) << what << ": colour type (6 is RGBA)";
}

const std::string& icon_file() {
  static const std::string file = read_file(MIRVA_ICON_FILE);
  return file;
}

TEST(Win32IconFile, HoldsSixRgbaPngImagesInTheGroupsOrder) {
  const auto entries = icon_file_entries(icon_file());
  ASSERT_EQ(entries.size(), kStoredSizes.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string what = "entry " + std::to_string(i);
    EXPECT_EQ(entries[i].width, kStoredSizes[i]) << what;
    EXPECT_EQ(entries[i].height, kStoredSizes[i]) << what;
    EXPECT_EQ(entries[i].planes, 1) << what;
    EXPECT_EQ(entries[i].bit_count, 32) << what;
    expect_rgba_png(entries[i].data, kStoredSizes[i], kStoredSizes[i], what);
  }
}

// The group 32512 that the resource compiler made of the file: the same
// images, as icon resources 1 to 6 of US English.
TEST(Win32IconFile, IsCompiledIntoGroup32512AsIconResourcesOneToSix) {
  const WORD language = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  const auto resource = [&](LPCSTR type, int id) -> std::string_view {
    HRSRC found = ::FindResourceExA(nullptr, type, MAKEINTRESOURCEA(id), language);
    if (!found) return {};
    HGLOBAL loaded = ::LoadResource(nullptr, found);
    return {static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(nullptr, found)};
  };
  const std::string_view group = resource(RT_GROUP_ICON, 32512);
  ASSERT_EQ(group.size(), 6u + 14u * kStoredSizes.size());
  EXPECT_EQ(u16(group, 2), 1);
  ASSERT_EQ(u16(group, 4), kStoredSizes.size());
  const auto file_entries = icon_file_entries(icon_file());
  ASSERT_EQ(file_entries.size(), kStoredSizes.size());
  for (std::size_t i = 0; i < kStoredSizes.size(); ++i) {
    const std::size_t at = 6 + 14 * i;
    const std::string what = "group entry " + std::to_string(i);
    EXPECT_EQ(side(group, at), kStoredSizes[i]) << what;
    EXPECT_EQ(side(group, at + 1), kStoredSizes[i]) << what;
    EXPECT_EQ(u16(group, at + 6), 32) << what;
    EXPECT_EQ(u16(group, at + 12), i + 1) << what << ": icon resource identifier";
    EXPECT_EQ(resource(RT_ICON, static_cast<int>(i + 1)), file_entries[i].data) << what;
  }
}

// The image of the icon file stored at `size`, as RGBA (decoded from its PNG
// at build time), or nothing when no image of that size is stored. A PNG
// entry carries its alpha, so the stored alpha comes through and the mask,
// made from that same alpha, is not read.
std::vector<std::uint8_t> stored_image(std::uint32_t size) {
  const auto entries = icon_file_entries(icon_file());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].width != size || entries[i].height != size) continue;
    const std::string rgba = read_file(MIRVA_ICON_PIXELS_DIR "/icon-entry-" + std::to_string(i) + ".rgba");
    if (rgba.size() != std::size_t{size} * size * 4) return {};
    return {rgba.begin(), rgba.end()};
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
  ASSERT_FALSE(expected.empty()) << "no image of " << image->width << " pixels in the icon file";
  EXPECT_EQ(image->rgba, expected);
}

TEST(Win32WindowIcon, EachStoredSizeComesOutAsStoredAndOtherSizesAreScaled) {
  struct Case {
    std::optional<int> metric;
    std::uint32_t size;
    bool stored;
  };
  const Case cases[] = {{16, 16, true}, {24, 24, true}, {48, 48, true}, {64, 64, true}, {0, 32, true}, {-5, 32, true},
                        {256, 256, true}, {40, 40, false}, {128, 128, false}};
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
