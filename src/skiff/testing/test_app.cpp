// The test helper that builds an application around a FakeRuntime.
#include "skiff/testing/test_app.h"

#include "config/asset_table.h"

namespace skiff::testing {

config::StartupContext test_context() { return config::build_startup_context(config::make_asset_table()); }

Result<TestApp> make_test_app(TestAppOptions options) {
  auto runtime = options.runtime ? options.runtime : std::make_shared<FakeRuntime>();
  Builder builder(runtime);
  for (auto& plugin : options.plugins) builder.plugin(std::move(plugin));
  for (auto& listener : options.menu_listeners) builder.on_menu_event(std::move(listener));
  if (options.setup) builder.setup(std::move(options.setup));
  auto context = test_context();
  if (options.edit_context) options.edit_context(context);
  auto app = builder.build(std::move(context), std::move(options.args));
  if (!app) return std::unexpected(app.error());
  return TestApp{std::move(runtime), std::move(*app)};
}

int run_test_app(TestApp& app) {
  return app.app.run_return([](const AppHandle&, const RunEvent&) {});
}

}  // namespace skiff::testing
