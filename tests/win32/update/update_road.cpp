// The Windows update service from check to installer start, for
// update_road_test.py: one check pass over the endpoint that
// MIRVA_ZURE_UPDATE_URL names, then, when it stored an update, the install
// as the page's request starts it, with this program's own arguments as the
// relaunch arguments. The pre-exit clean-up gives up the program's
// single-instance claim, as the window shell's does.
//   win32_update_road <relaunch arguments...>   (MIRVA_ROAD_PUBKEY: the key)
// Exit status: 0 once the installer started, 3 after a failed pass, 4 when
// no update was offered, 5 after a failed install.
#include <windows.h>

#include <memory>

#include "base/win32_text.h"
#include "skiff/plugins/single_instance/win32_instance_channel.h"
#include "update/check_pass.h"
#include "update/stderr_line.h"
#include "update/win32_update_environment.h"

int main() {
  namespace instance = skiff::plugins::single_instance;
  auto channel = instance::make_win32_channel("desk.mirva.rizi.app");
  if (!channel) return 6;
  const auto claimed = (*channel)->claim();
  if (!claimed || *claimed != instance::ClaimOutcome::FirstInstance) return 6;

  update::UpdaterSettings settings;
  settings.endpoints = {"https://updates.invalid/desktop/latest.json"};
  settings.pubkey = update::win32_environment_variable(L"MIRVA_ROAD_PUBKEY").value_or("");
  settings.current_version = "0.2.2";
  settings.target = update::PlatformTarget{"windows", "x86_64", std::nullopt, std::nullopt};
  settings.app_name = "Mirva Rizi";
  settings.relaunch_args = base::command_line_arguments();
  settings.before_exit = [&channel] {
    (*channel)->release();
    update::write_stderr_line("[road] pre-exit clean-up\n");
  };

  update::PendingUpdate pending;
  update::Win32PassEnvironment pass({}, [] { update::write_stderr_line("[road] announced\n"); });
  if (auto passed = update::run_check_pass(&pending, settings, pass); !passed) {
    update::write_stderr_line("[updater] 확인 실패: " + passed.error() + "\n");
    return 3;
  }
  if (!pending.has_update()) return 4;

  update::Win32InstallEnvironment install("desk.mirva.rizi.app");
  update::run_install(pending, "/after-update?tab=1", install);
  return 5;
}
