// A page command's round trip, measured in a real webview: the local page
// calls the app-version command CALLS times, one after the other, after a
// warm-up, and the time per call (page to core and back) is printed.
// Run under a display: page_command_round_trip [CALLS]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "config/asset_table.h"
#include "config/startup_context.h"
#include "skiff/app.h"
#include "skiff/fatal.h"
#include "skiff/gtk/gtk_runtime.h"
#include "skiff/window_builder.h"

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 5000;
  if (calls <= 0) {
    std::fprintf(stderr, "usage: %s [CALLS]\n", argv[0]);
    return 2;
  }
  skiff::set_thread_name("main");
  // The page hands its result over as a navigation the hook claims.
  const std::vector<skiff::NavigationClaim> done = {{"http", "bench.invalid", "", true, "/done"}};
  const std::string script =
      "(async function () {"
      "  var invoke = window.__SKIFF_INTERNALS__.invoke;"
      "  for (var i = 0; i < 500; i++) await invoke('plugin:app|version');"
      "  var start = performance.now();"
      "  for (var i = 0; i < " + std::to_string(calls) + "; i++) await invoke('plugin:app|version', {n: i});"
      "  var us = (performance.now() - start) * 1000 / " + std::to_string(calls) + ";"
      "  location.href = 'http://bench.invalid/done?us=' + us.toFixed(2);"
      "})();";
  skiff::Builder builder(skiff::gtk::make_runtime());
  builder.setup([&](const skiff::AppHandle& app) -> skiff::Result<void> {
    auto window = skiff::WebviewWindowBuilder(app, "main", *base::Url::parse("skiff://localhost/"))
                      .inner_size(800, 600)
                      .on_page_load([script](const skiff::WebviewWindow& window, const skiff::PageLoadPayload& payload) {
                        static bool started = false;
                        if (payload.event != skiff::PageLoadEvent::Finished || started) return;
                        started = true;
                        (void)window.eval(script);
                      })
                      .on_navigation(done,
                                     [app](const base::Url& target) {
                                       std::printf("%s us per round trip\n", target.query().value_or("").c_str());
                                       std::fflush(stdout);
                                       (void)app.request_exit(0);
                                       return false;
                                     })
                      .build();
    if (!window) return std::unexpected(window.error());
    return {};
  });
  auto app = builder.build(config::run_context_thread(config::make_asset_table()), {argv[0]});
  if (!app) {
    std::cerr << app.error() << "\n";
    return 101;
  }
  app->run([](const skiff::AppHandle&, const skiff::RunEvent&) {});
}
