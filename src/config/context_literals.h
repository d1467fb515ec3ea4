// The literals of the start-up context that must parse, and the seams of the
// context thread, so that tests can build from other texts and make the
// thread fail to start.
#pragma once

#include <expected>
#include <string>

#include "base/sized_thread.h"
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

// run_context_thread with its literals, icon source and thread start given.
StartupContext run_context_thread_with(AssetTable assets, ContextLiterals literals,
                                       std::unique_ptr<IconSource> icons,
                                       base::RunOnSizedThreadFn run = base::run_on_sized_thread);

}  // namespace config
