// URL Pattern matching through the regular expression engine: components that are not fixed
// text around one "*" (named groups, custom expressions, modifiers), on short and long URLs.
#include <benchmark/benchmark.h>

#include <string>

#include "base/url.h"
#include "base/url_pattern.h"

namespace {

void run(benchmark::State& state, const char* pattern_text, const std::string& url_text) {
  auto pattern = base::UrlPattern::parse(pattern_text);
  auto url = base::Url::parse(url_text);
  if (!pattern || !url) {
    state.SkipWithError("pattern or URL does not parse");
    return;
  }
  bool matched = false;
  for (auto _ : state) {
    matched = pattern->test(*url);
    benchmark::DoNotOptimize(matched);
  }
  if (!matched) state.SkipWithError("no match");
}

void BM_PatternNamedGroups(benchmark::State& state) {
  run(state, "https://:sub.example.com/users/:id(\\d+)/:rest*", "https://app.example.com/users/42/a/b/c");
}
BENCHMARK(BM_PatternNamedGroups);

void BM_PatternCustomExpression(benchmark::State& state) {
  run(state, "https://example.com/(api|app)/v:major(\\d+).:minor(\\d+)/*", "https://example.com/api/v2.13/items/7");
}
BENCHMARK(BM_PatternCustomExpression);

void BM_PatternLongPath(benchmark::State& state) {
  run(state, "https://example.com/:segments+", "https://example.com/" + std::string(2000, 'a') + "/b");
}
BENCHMARK(BM_PatternLongPath);

}  // namespace

BENCHMARK_MAIN();
