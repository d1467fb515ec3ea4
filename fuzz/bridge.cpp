// libFuzzer target: page calls through the bridge of a window "main" with the
// opener plugin, from the console, local content, the development console or
// another site (first byte); "KEY" in the body stands for the run's invoke
// key. Another site is never answered with success, and the opener launches
// only URLs of its scope's schemes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main_window_app.h"
#include "mirva/deployment.h"
#include "skiff/app_core.h"
#include "skiff/plugins/opener/opener.h"

namespace {

namespace opener = skiff::plugins::opener;

struct BridgeApp {
  std::shared_ptr<opener::RecordingLauncher> launcher = std::make_shared<opener::RecordingLauncher>();
  fuzz::MainWindowApp shell{{.plugins = {opener::init(launcher)}}};
};

bool in_opener_scope(std::string_view url) {
  for (const char* scheme : {"https://", "http://", "mailto:", "tel:"}) {
    if (url.starts_with(scheme)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static BridgeApp bridge;
  auto& app = *bridge.shell.app;
  static const std::string pages[] = {
      "https://" + std::string(mirva::deployment::kConsoleHost) + "/projects",
      "skiff://localhost/index.html",
      "https://" + std::string(mirva::deployment::kDevConsoleHost) + "/",
      "https://evil.test/",
  };
  if (size == 0) return 0;
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (std::size_t at = 0; (at = body.find("KEY", at)) != std::string::npos;) {
    body.replace(at, 3, app.handle().core()->invoke_key);
    at += app.handle().core()->invoke_key.size();
  }
  const std::size_t page = data[0] % 4;

  auto fake = app.runtime->window("main");
  const std::size_t answered_before = fake->answers().size();
  const std::size_t launched_before = bridge.launcher->launched.size();
  app.runtime->fire_bridge_message("main", body, pages[page]);

  const auto& launched = bridge.launcher->launched;
  for (std::size_t i = launched_before; i < launched.size(); ++i) {
    if (page == 3 || !in_opener_scope(launched[i])) std::abort();
  }
  if (page == 3) {
    const auto answers = fake->answers();
    for (std::size_t i = answered_before; i < answers.size(); ++i) {
      if (answers[i].starts_with("resolved ")) std::abort();
    }
  }
  return 0;
}
