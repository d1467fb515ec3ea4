// A test application on the fake runtime with a hidden window "main".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/url.h"
#include "skiff/testing/fake_runtime.h"
#include "skiff/testing/test_app.h"
#include "skiff/window_builder.h"

namespace shell_test {

inline skiff::testing::TestApp make_app(std::vector<std::shared_ptr<skiff::Plugin>> plugins = {},
                                        std::vector<std::string> args = {"mirva-desk"}) {
  skiff::testing::TestAppOptions options;
  options.plugins = std::move(plugins);
  options.args = std::move(args);
  auto app = skiff::testing::make_test_app(std::move(options));
  if (!app) ADD_FAILURE() << app.error();
  return std::move(*app);
}

inline std::shared_ptr<skiff::testing::FakeWindow> add_main_window(const skiff::testing::TestApp& app) {
  skiff::WebviewWindowBuilder builder(app.handle(), "main", *base::Url::parse("https://console.test/"));
  builder.visible(false);
  auto window = builder.build();
  if (!window) ADD_FAILURE() << window.error();
  return app.runtime->window("main");
}

// The whole file; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace shell_test
