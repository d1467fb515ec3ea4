// A small program on skiff's fake runtime, started by the process tests:
//   instance <record file> <count>   first or later start with the single-instance plugin
//   send <socket> <text>             a raw hand-over frame; prints the answer or "no answer"
//   window-state normal|immediate    moves the window "main", then ends normally or at once
//   register <scheme>                registers the scheme for the current user
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "config/startup_context.h"
#include "skiff/plugins/deep_link/deep_link.h"
#include "skiff/plugins/single_instance/single_instance.h"
#include "skiff/plugins/window_state/window_state.h"
#include "skiff/testing/test_app.h"
#include "skiff/window_builder.h"

namespace {

using skiff::testing::FakeRuntime;

int run_instance(std::vector<std::string> args, const std::string& record, int count) {
  auto runtime = std::make_shared<FakeRuntime>();
  runtime->set_drain(FakeRuntime::Drain::UntilQuit);
  runtime->set_quit_timeout(std::chrono::seconds(30));
  auto received = std::make_shared<int>(0);
  auto plugin = skiff::plugins::single_instance::init(
      [record, count, received](const skiff::AppHandle& app, std::vector<std::string> forwarded, std::string cwd) {
        nlohmann::json line{{"cwd", cwd}, {"args", forwarded}, {"main_thread", app.is_main_thread()}};
        std::ofstream(record, std::ios::app) << line.dump() << "\n";
        if (++*received >= count) app.request_exit(0);
      });
  auto built = skiff::testing::make_test_app({.plugins = {plugin}, .args = std::move(args), .runtime = runtime});
  if (!built) {
    std::cerr << "build failed: " << built.error() << "\n";
    return 3;
  }
  std::cout << "first instance" << std::endl;
  return skiff::testing::run_test_app(*built);
}

int send_raw(const std::string& socket_path, const std::string& text) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::cout << "cannot connect: " << std::strerror(errno) << std::endl;
    return 0;
  }
  std::vector<unsigned char> frame{0x07, 0x06, 0, 0};
  const auto size = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<unsigned char>(size >> (8 * i)));
  frame.insert(frame.end(), text.begin(), text.end());
  (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  unsigned char answer[4];
  if (::read(fd, answer, 4) != 4) {
    std::cout << "no answer" << std::endl;
  } else {
    std::cout << "answer " << static_cast<int>(answer[0]) << std::endl;
  }
  ::close(fd);
  return 0;
}

int run_window_state(std::vector<std::string> args, bool immediate) {
  using namespace skiff::plugins::window_state;
  auto plugin = Builder()
                    .with_filename("window-state-v2.json")
                    .with_state_flags(StateFlags::Size | StateFlags::Position | StateFlags::Maximized)
                    .skip_initial_state("main")
                    .build();
  auto built = skiff::testing::make_test_app({.plugins = {plugin}, .args = std::move(args)});
  if (!built) return 3;
  auto window = skiff::WebviewWindowBuilder(built->handle(), "main", *base::Url::parse("https://console.test/")).build();
  if (!window) return 4;
  auto fake = built->runtime->window("main");
  auto state = fake->state();
  state.inner_size = {1280, 820};
  state.outer_position = {400, 150};
  fake->set_state(state);
  built->runtime->fire_window_event("main", skiff::WindowMoved{{320, 110}});
  built->runtime->fire_window_event("main", skiff::WindowMoved{{400, 150}});
  if (immediate) built->handle().exit(0);
  return skiff::testing::run_test_app(*built);
}

int run_register(std::vector<std::string> args, const std::string& scheme) {
  auto plugin = skiff::plugins::deep_link::init();
  auto built = skiff::testing::make_test_app({.plugins = {plugin}, .args = std::move(args), .edit_context = [&](config::StartupContext& c) {
                                                c.config.plugins["deep-link"] = {{"desktop", {{"schemes", {scheme}}}}};
                                              }});
  if (!built) return 3;
  for (const std::string& configured : plugin->schemes()) {
    if (auto registered = plugin->register_scheme(built->handle(), configured); !registered) {
      std::cerr << registered.error() << "\n";
      return 5;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (argc >= 4 && args[1] == "instance") return run_instance(args, args[2], std::stoi(args[3]));
  if (argc == 4 && args[1] == "send") return send_raw(args[2], args[3]);
  if (argc == 3 && args[1] == "window-state") return run_window_state(args, args[2] == "immediate");
  if (argc == 3 && args[1] == "register") return run_register(args, args[2]);
  std::cerr << "usage: plugins_probe instance|send|window-state|register ...\n";
  return 2;
}
