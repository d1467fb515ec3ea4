// The tray icon on libayatana-appindicator: the menu as given, the icon as a
// PNG in a private folder, clicks reaching the callback, and removal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gtk_app_harness.h"
#include "skiff/gtk/gtk_runtime.h"
#include "skiff/gtk/tray_indicator.h"

namespace skiff_gtk_test {
namespace {

namespace fs = std::filesystem;

skiff::Image two_by_two_icon() {
  skiff::Image image;
  image.width = 2;
  image.height = 2;
  image.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};
  return image;
}

skiff::TrayIconBuilder tray_spec() {
  skiff::TrayIconBuilder spec("mirva-tray");
  spec.menu(skiff::Menu{{skiff::MenuItem{"mirva-open", "Mirva Rizi 열기", true, std::nullopt}, skiff::Separator{},
                         skiff::MenuItem{"mirva-logout", "로그아웃", false, std::nullopt}, skiff::Separator{},
                         skiff::MenuItem{"mirva-quit", "Mirva Rizi 종료", true, std::string("Ctrl+Q")}}});
  spec.tooltip("Mirva Rizi");
  return spec;
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = use_private_home();
    ASSERT_FALSE(home_.empty());
    runtime_ = skiff::gtk::make_runtime("desk.test.app");
  }

  bool has_icon_folder() const {
    for (const auto& entry : fs::directory_iterator(fs::path(home_) / "runtime")) {
      if (entry.path().filename().string().starts_with("skiff-tray-")) return true;
    }
    return false;
  }

  std::string home_;
  std::shared_ptr<skiff::Runtime> runtime_;
};

TEST_F(TrayTest, ShowsTheMenuAndTheIconAndDeliversClicks) {
  auto spec = tray_spec();
  spec.icon(two_by_two_icon());
  std::vector<std::string> clicks;
  auto tray = runtime_->create_tray(spec, [&](const std::string& id) { clicks.push_back(id); });
  ASSERT_TRUE(tray.has_value()) << tray.error();
  auto* indicator = dynamic_cast<skiff::gtk::TrayIndicator*>(tray->get());
  ASSERT_NE(indicator, nullptr);

  auto shown = indicator->shown();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->id, "mirva-tray");
  EXPECT_EQ(shown->title, "Mirva Rizi");
  EXPECT_EQ(shown->menu, (std::vector<std::string>{"Mirva Rizi 열기", "---", "로그아웃 (disabled)", "---",
                                                   "Mirva Rizi 종료"}));

  // The icon: a PNG named after the icon in a folder only the user can enter,
  // under the runtime folder.
  const fs::path folder = shown->icon_theme_path;
  ASSERT_FALSE(shown->icon_name.empty());
  EXPECT_EQ(folder.parent_path(), fs::path(home_) / "runtime");
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  std::ifstream png(folder / (shown->icon_name + ".png"), std::ios::binary);
  std::string magic(8, '\0');
  png.read(magic.data(), 8);
  EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");

  EXPECT_TRUE(indicator->activate("mirva-quit"));
  EXPECT_TRUE(indicator->activate("mirva-open"));
  EXPECT_FALSE(indicator->activate("mirva"));
  EXPECT_EQ(clicks, (std::vector<std::string>{"mirva-quit", "mirva-open"}));

  (*tray)->remove();
  EXPECT_FALSE(indicator->shown().has_value());
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(TrayTest, WithoutAnImageNoIconIsSetAndNoFileWritten) {
  auto tray = runtime_->create_tray(tray_spec(), [](const std::string&) {});
  ASSERT_TRUE(tray.has_value()) << tray.error();
  auto shown = dynamic_cast<skiff::gtk::TrayIndicator*>(tray->get())->shown();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->icon_name, "");
  EXPECT_EQ(shown->icon_theme_path, "");
  EXPECT_FALSE(has_icon_folder());
}

TEST_F(TrayTest, AnImageWhosePixelsDoNotMatchItsSizeIsAnError) {
  auto spec = tray_spec();
  auto image = two_by_two_icon();
  image.rgba.pop_back();
  spec.icon(image);
  auto tray = runtime_->create_tray(spec, [](const std::string&) {});
  ASSERT_FALSE(tray.has_value());
  EXPECT_EQ(tray.error(), "invalid icon image: 2x2 with 15 bytes");
  // The folder made for it is gone again.
  EXPECT_FALSE(has_icon_folder());
}

}  // namespace
}  // namespace skiff_gtk_test
