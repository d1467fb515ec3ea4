// Building the main window.
#include "shell/main_window.h"

#include "embed/shell_page_script.embed.h"
#include "shell/navigation.h"
#include "shell/variant.h"
#include "update/page_notice.h"

namespace shell {

std::string_view page_script() {
  const auto bytes = shell_embed::shell_page_script();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string initialization_script() {
  std::string script;
  if (dev_variant()) script += DEV_VARIANT_PREFIX;
  script += page_script();
  return script;
}

skiff::WebviewWindowBuilder& apply_min_size(skiff::WebviewWindowBuilder& builder) {
  return builder.min_inner_size(960, 640);
}

skiff::Result<skiff::WebviewWindow> create_main_window(const skiff::AppHandle& app, const base::Url& start,
                                                       std::string product_name,
                                                       std::shared_ptr<ThreadSpawner> threads) {
  skiff::AppHandle navigation_app = app;
  skiff::AppHandle page_load_app = app;

  skiff::WebviewWindowBuilder builder(app, "main", start);
  builder.title(std::move(product_name)).inner_size(1280, 820);
  apply_min_size(builder)
      .visible(false)
      .maximized(false)
      .fullscreen(false)
      .center()
      .user_agent(std::string(USER_AGENT))
      .initialization_script_for_main_only(initialization_script())
      .on_new_window(refuse_new_window)
      .on_page_load([page_load_app](const skiff::WebviewWindow& window, const skiff::PageLoadPayload& payload) {
        update::on_main_page_load(page_load_app, window, payload);
      })
      .on_navigation(navigation_claims(), [navigation_app, threads = std::move(threads)](const base::Url& target) {
        return handle_navigation(navigation_app, target, *threads);
      });
  return builder.build();
}

}  // namespace shell
