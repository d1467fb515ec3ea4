// Runs one update pass with the real HTTP client against the endpoints given
// on the command line and prints its outcome, for https_pass_test.py.
//   update_pass_probe [--stall-limit-ms=<n>] <pubkey-base64> <endpoint>...
// Prints "ok stored=<version|none> announced=<n>" or "fail: <text>".
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "update/check_pass.h"
#include "update/stderr_line.h"

// The same probe runs on each system over its own client.
#ifdef _WIN32
#include "update/win32_http_client.h"
using ClientOptions = update::WinHttpClientOptions;
std::unique_ptr<update::HttpClient> make_client(ClientOptions options) { return update::make_winhttp_client(options); }
#else
using ClientOptions = update::HttpClientOptions;
std::unique_ptr<update::HttpClient> make_client(ClientOptions options) { return update::make_system_http_client(options); }
#endif

namespace {

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

class ProbeEnvironment : public update::PassEnvironment {
 public:
  explicit ProbeEnvironment(ClientOptions options) : http_(make_client(options)) {}
  update::HttpClient& http() override { return *http_; }
  std::optional<std::string> update_url_override() override { return env_value("MIRVA_ZURE_UPDATE_URL"); }
  std::expected<std::filesystem::path, std::string> current_exe() override { return "/usr/bin/probe"; }
  void write_error_line(std::string_view line) override { update::write_stderr_line(line); }
  void announce() override { ++announced; }
  int announced = 0;

 private:
  std::unique_ptr<update::HttpClient> http_;
};

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  ClientOptions options;
  if (argc > first && std::string_view(argv[first]).starts_with("--stall-limit-ms=")) {
    const std::string_view value = std::string_view(argv[first]).substr(std::string_view("--stall-limit-ms=").size());
    long ms = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
    if (error != std::errc{} || end != value.data() + value.size() || ms <= 0) return 2;
    options.stall_limit = std::chrono::milliseconds(ms);
    ++first;
  }
  if (argc <= first) return 2;
  update::UpdaterSettings settings;
  settings.pubkey = argv[first];
  for (int i = first + 1; i < argc; ++i) settings.endpoints.emplace_back(argv[i]);
  settings.current_version = "0.2.2";
  settings.target = update::PlatformTarget{"windows", "x86_64", std::nullopt, std::nullopt};
  update::PendingUpdate pending;
  ProbeEnvironment env(options);
  auto result = update::run_check_pass(&pending, settings, env);
  if (!result) {
    std::cout << "fail: " << result.error() << std::endl;
    return 0;
  }
  const auto version = pending.pending_version();
  std::cout << "ok stored=" << version.value_or("none") << " announced=" << env.announced << std::endl;
  return 0;
}
