// libFuzzer target: the saved window-state file as the window-state plugin
// and window placement read it, then the main window placed from it on one
// monitor: the frame always ends up on that monitor's work area.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"
#include "skiff/plugins/window_state/window_state_record.h"
#include "skiff/testing/test_app.h"
#include "skiff/window_builder.h"
#include "temp_folder.h"
#include "window_frame/place_main_window.h"
#include "window_frame/saved_frame.h"

namespace {

constexpr std::int64_t kWidth = 1920, kHeight = 1040;

// One application on one monitor over a configuration folder of its own;
// each input is placed on a fresh hidden window (the frame is read for
// "main" whatever the window's label).
struct Placement {
  fuzz::TempFolder config_home;
  std::optional<skiff::testing::TestApp> app;
  std::filesystem::path state_file;
  std::uint64_t windows = 0;

  Placement() {
    ::setenv("XDG_CONFIG_HOME", config_home.path().c_str(), 1);
    auto built = skiff::testing::make_test_app();
    if (!built) std::abort();
    app.emplace(std::move(*built));
    const skiff::Monitor monitor{"m", 0, 0, kWidth, kHeight, 1.0};
    app->runtime->set_monitors({{monitor}, monitor, monitor});
    const auto folder = *app->handle().path().app_config_dir();
    std::filesystem::create_directories(folder);
    state_file = folder / window_frame::kWindowStateFile;
  }

  std::vector<std::string> place(std::string_view text) {
    std::ofstream(state_file, std::ios::binary | std::ios::trunc) << text;
    const std::string label = "w" + std::to_string(windows++);
    skiff::WebviewWindowBuilder builder(app->handle(), label, *base::Url::parse("https://console.test/"));
    builder.visible(false);
    auto window = builder.build();
    if (!window) std::abort();
    window_frame::place_main_window(app->handle(), *window);
    return app->runtime->window(label)->commands();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The plugin's records survive their own file format.
  namespace ws = skiff::plugins::window_state;
  const ws::WindowStateRecords records = ws::parse_state_file(text);
  if (!records.empty() && ws::parse_state_file(ws::format_state_file(records)) != records) std::abort();

  const auto frame = window_frame::parse_saved_frame(text);
  if (frame && (frame->width < 1 || frame->height < 1)) std::abort();

  // Without a saved frame placement takes the default frame, whatever the
  // file held; only files with one are placed (window creation is slow).
  if (!frame) return 0;
  static Placement placement;
  const auto commands = placement.place(text);

  long long width = -1, height = -1, x = -1, y = -1;
  for (const std::string& command : commands) {
    std::sscanf(command.c_str(), "set_inner_size %lldx%lld", &width, &height);
    std::sscanf(command.c_str(), "set_outer_position %lld,%lld", &x, &y);
  }
  if (width < 1 || height < 1 || width > kWidth || height > kHeight) std::abort();
  if (x < 0 || y < 0 || x + width > kWidth || y + height > kHeight) std::abort();
  if (commands.size() < 2 || commands[commands.size() - 2] != "show" || commands.back() != "set_focus") std::abort();
  return 0;
}
