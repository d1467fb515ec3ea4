// The literals of the start-up context that must parse, and the seams of the
// context thread, so that tests can build from other texts and make the
// thread fail to start.
#pragma once

#include <pthread.h>

#include <expected>
#include <string>

#include "config/access_policy.h"
#include "config/startup_context.h"
#include "config/window_icon.h"

namespace config {

struct ContextLiterals {
  std::string version_text;
  PolicyLiterals policy;
};
ContextLiterals shipped_context_literals();

// The build itself; the error names the literal that failed and why.
std::expected<StartupContext, std::string> build_startup_context_from(AssetTable assets,
                                                                      const ContextLiterals& literals,
                                                                      IconSource& icons);

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr std::string_view kContextThreadName = "create-context";  // the system name: at most 15 bytes
inline constexpr std::string_view kContextThreadReportName = "create startup context";
inline constexpr std::string_view kContextFailedLine = "creating the start-up context failed with a fatal error\n";

using ThreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// run_context_thread with its literals, icon source and thread creation given.
StartupContext run_context_thread_with(AssetTable assets, ContextLiterals literals,
                                       std::unique_ptr<IconSource> icons, ThreadCreateFn create = pthread_create);

}  // namespace config
