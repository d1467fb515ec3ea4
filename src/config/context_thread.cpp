// Runs the start-up context build on a thread of its own with an 8 MiB stack
// and joins it at once; the failure paths end the process with status 101.
#include <cstdio>
#include <cstdlib>

#include "config/context_literals.h"
#include "base/fatal_report.h"

namespace config {
namespace {

struct ContextJob {
  std::optional<AssetTable> assets;
  ContextLiterals literals;
  std::unique_ptr<IconSource> icons;
  std::optional<StartupContext> result;
};

void run_context_job(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  base::set_thread_name(kContextThreadReportName);
  auto context = build_startup_context_from(std::move(*job->assets), job->literals, *job->icons);
  job->assets.reset();
  if (!context) {
    base::write_fatal_report(context.error());
    return;
  }
  job->result.emplace(std::move(*context));
}

[[noreturn]] void exit_now(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace

StartupContext run_context_thread_with(AssetTable assets, ContextLiterals literals,
                                       std::unique_ptr<IconSource> icons, base::RunOnSizedThreadFn run) {
  ContextJob job{std::move(assets), std::move(literals), std::move(icons), std::nullopt};
  const auto ran = run({kContextThreadStack, kContextThreadName}, run_context_job, &job);
  if (!ran) {
    base::write_fatal_report("unable to create thread with 8MiB stack: " + ran.error());
    exit_now(101);
  }
  if (!job.result) {
    std::fwrite(kContextFailedLine.data(), 1, kContextFailedLine.size(), stderr);
    exit_now(101);
  }
  return std::move(*job.result);
}

StartupContext run_context_thread(AssetTable assets) {
  return run_context_thread_with(std::move(assets), shipped_context_literals(), make_platform_icon_source());
}

}  // namespace config
