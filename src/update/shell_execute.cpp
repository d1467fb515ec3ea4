// The Linux realization of the shell executor, with posix_spawn.
#include "update/shell_execute.h"

#include <spawn.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace update {
namespace {

class SpawnShellExecutor final : public ShellExecutor {
 public:
  std::expected<void, std::string> execute(const InstallerCommand& command) override {
    std::vector<std::string> args;
    args.push_back(command.file);
    // Each argument goes to the installer as it is: nothing parses a
    // command line here, so the Windows quoting would stay in the text.
    args.insert(args.end(), command.arguments.begin(), command.arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, command.file.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return std::unexpected(os_error_text(rc));
    return {};
  }
};

}  // namespace

std::unique_ptr<ShellExecutor> make_system_shell_executor() { return std::make_unique<SpawnShellExecutor>(); }

}  // namespace update
