// skiff's start-up, measured: the start-up record, the application with its
// GTK runtime, one window on the given page. Prints "loaded" when the first
// page load finishes, then keeps running until it is ended.
#include <cstdio>
#include <iostream>

#include "config/asset_table.h"
#include "config/startup_context.h"
#include "skiff/app.h"
#include "skiff/fatal.h"
#include "skiff/gtk/gtk_runtime.h"
#include "skiff/window_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  skiff::set_thread_name("main");
  auto url = base::Url::parse(argv[1]);
  if (!url) {
    std::fprintf(stderr, "bad URL: %s\n", url.error().c_str());
    return 2;
  }
  skiff::Builder builder(skiff::gtk::make_runtime());
  builder.setup([&](const skiff::AppHandle& app) -> skiff::Result<void> {
    auto window = skiff::WebviewWindowBuilder(app, "main", *url)
                      .title("skiff start-up")
                      .inner_size(1280, 820)
                      .on_page_load([](const skiff::WebviewWindow&, const skiff::PageLoadPayload& payload) {
                        static bool reported = false;
                        if (payload.event != skiff::PageLoadEvent::Finished || reported) return;
                        reported = true;
                        std::printf("loaded\n");
                        std::fflush(stdout);
                      })
                      .build();
    if (!window) return std::unexpected(window.error());
    return {};
  });
  auto app = builder.build(config::run_context_thread(config::make_asset_table()), {argv[0], argv[1]});
  if (!app) {
    std::cerr << app.error() << "\n";
    return 101;
  }
  app->run([](const skiff::AppHandle&, const skiff::RunEvent&) {});
}
