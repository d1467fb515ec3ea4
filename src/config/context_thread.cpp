// Runs the start-up context build on a thread of its own with an 8 MiB stack
// and joins it at once; the failure paths end the process with status 101.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

void* run_context_job(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), std::string(kContextThreadName).c_str());
  base::set_thread_name(kContextThreadReportName);
  auto context = build_startup_context_from(std::move(*job->assets), job->literals, *job->icons);
  job->assets.reset();
  if (!context) {
    base::write_fatal_report(context.error());
    return nullptr;
  }
  job->result.emplace(std::move(*context));
  return nullptr;
}

[[noreturn]] void exit_now(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

std::string system_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

StartupContext run_context_thread_with(AssetTable assets, ContextLiterals literals,
                                       std::unique_ptr<IconSource> icons, ThreadCreateFn create) {
  ContextJob job{std::move(assets), std::move(literals), std::move(icons), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread{};
  if (rc == 0) rc = create(&thread, &attributes, run_context_job, &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    base::write_fatal_report("unable to create thread with 8MiB stack: " + system_error_text(rc));
    exit_now(101);
  }
  pthread_join(thread, nullptr);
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
