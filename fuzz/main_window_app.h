// A test application with its window "main" open on a console page, for the
// targets that drive the shell through it.
#pragma once

#include <cstdlib>
#include <optional>
#include <utility>

#include "base/url.h"
#include "skiff/testing/test_app.h"
#include "skiff/window_builder.h"

namespace fuzz {

struct MainWindowApp {
  std::optional<skiff::testing::TestApp> app;
  std::optional<skiff::WebviewWindow> window;

  explicit MainWindowApp(skiff::testing::TestAppOptions options = {}) {
    auto built = skiff::testing::make_test_app(std::move(options));
    if (!built) std::abort();
    app.emplace(std::move(*built));
    auto made = skiff::WebviewWindowBuilder(app->handle(), "main", *base::Url::parse("https://console.test/")).build();
    if (!made) std::abort();
    window.emplace(std::move(*made));
  }
};

}  // namespace fuzz
