// Speed of one page-command decision (allowed and refused) and of the whole
// start-up context build.
#include <benchmark/benchmark.h>

#include "config/access_policy.h"
#include "config/startup_context.h"
#include "mirva/deployment.h"

namespace {

const config::LocalOrigin kLocal{{"skiff"}, "skiff://localhost/"};

void decide(benchmark::State& state, std::string_view key, std::string url) {
  const config::AccessPolicy policy = *config::build_access_policy();
  const config::CommandRequest request{key, url, "main", "main", "key", "key"};
  for (auto _ : state) {
    auto decision = config::check_command_access(policy, kLocal, request);
    benchmark::DoNotOptimize(decision);
  }
}

void BM_CheckCommandAccessAllowed(benchmark::State& state) {
  decide(state, "plugin:window|start_dragging",
         "https://" + std::string(mirva::deployment::kConsoleHost) + "/workspace/a?tab=1");
}
BENCHMARK(BM_CheckCommandAccessAllowed);

void BM_CheckCommandAccessRefusedOrigin(benchmark::State& state) {
  decide(state, "plugin:window|start_dragging", "https://elsewhere.example/workspace/a");
}
BENCHMARK(BM_CheckCommandAccessRefusedOrigin);

void BM_CheckCommandAccessRefusedKey(benchmark::State& state) {
  decide(state, "plugin:opener|open_path",
         "https://" + std::string(mirva::deployment::kConsoleHost) + "/workspace/a");
}
BENCHMARK(BM_CheckCommandAccessRefusedKey);

void BM_BuildStartupContext(benchmark::State& state) {
  for (auto _ : state) {
    config::StartupContext context = config::build_startup_context(config::make_asset_table());
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_BuildStartupContext)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
