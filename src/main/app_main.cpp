// The program's main routine.
#include "main/app_main.h"

#include "config/asset_table.h"
#include "config/startup_context.h"
#include "shell/second_instance.h"
#include "shell/tray.h"
#include "shell/variant.h"
#include "skiff/fatal.h"
#include "skiff/gtk/gtk_runtime.h"
#include "skiff/plugins/deep_link/deep_link.h"
#include "skiff/plugins/notification/notification.h"
#include "skiff/plugins/opener/opener.h"
#include "skiff/plugins/single_instance/single_instance.h"
#include "skiff/plugins/updater/updater.h"

namespace mirva {

namespace window_state = skiff::plugins::window_state;

window_state::Builder& exclude_from_initial_restore(window_state::Builder& builder) {
  return builder.skip_initial_state("main");
}

skiff::Builder make_app_builder(std::shared_ptr<skiff::Runtime> runtime, AppVariant variant, std::string product_name,
                                SetupServices services) {
  skiff::Builder builder(std::move(runtime));
  if (variant == AppVariant::Production) builder.plugin(skiff::plugins::updater::Builder().build());
  builder.plugin(skiff::plugins::single_instance::init(shell::handle_second_instance));
  builder.plugin(skiff::plugins::deep_link::init());
  builder.plugin(skiff::plugins::opener::init());
  window_state::Builder window_state_builder;
  window_state_builder.with_filename(std::string(kWindowStateFileName)).with_state_flags(STATE_FLAGS);
  builder.plugin(exclude_from_initial_restore(window_state_builder).build());
  builder.plugin(skiff::plugins::notification::init());
  builder.on_menu_event(shell::forward_menu_event);
  builder.setup([product_name = std::move(product_name), services = std::move(services)](const skiff::AppHandle& app) {
    return setup_app(app, product_name, services);
  });
  return builder;
}

std::string product_name_of(const config::BuiltinConfig& config) {
  return config.productName.value_or(std::string(DEFAULT_PRODUCT_NAME));
}

void app_main(std::vector<std::string> args) {
  config::StartupContext context = config::run_context_thread(config::make_asset_table());
  shell::set_dev_variant(config::is_dev_variant(context.config.appIdentifier));
  std::string product_name = product_name_of(context.config);

  const AppVariant variant = shell::dev_variant() ? AppVariant::Development : AppVariant::Production;
  skiff::Builder builder =
      make_app_builder(skiff::gtk::make_runtime(), variant, std::move(product_name), system_setup_services());
  build_and_run(std::move(builder), std::move(context), std::move(args));
}

void build_and_run(skiff::Builder builder, config::StartupContext context, std::vector<std::string> args) {
  auto app = builder.build(std::move(context), std::move(args));
  if (!app) skiff::fatal_error("미르바 데스크를 실행하지 못했어요: " + app.error());
  // The program handles no run events of its own.
  app->run([](const skiff::AppHandle&, const skiff::RunEvent&) {});
}

}  // namespace mirva
