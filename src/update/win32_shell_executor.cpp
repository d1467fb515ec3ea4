// The Windows realization of the shell executor: ShellExecuteW with the verb
// "open", the parameters as one command line, no working folder, no owner
// window and SW_SHOW.
#include <windows.h>
#include <shellapi.h>

#include "base/win32_text.h"
#include "update/shell_execute.h"

namespace update {
namespace {

class Win32ShellExecutor final : public ShellExecutor {
 public:
  std::expected<void, std::string> execute(const InstallerCommand& command) override {
    const std::wstring file = base::to_wide(command.file);
    const std::wstring parameters = base::to_wide(command.joined_parameters);
    HINSTANCE started = ::ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), nullptr, SW_SHOW);
    // The answer is a number in a handle's clothing: above 32 on success.
    const auto answer = reinterpret_cast<INT_PTR>(started);
    if (answer > 32) return {};
    return std::unexpected(shell_answer_text(static_cast<long>(answer)));
  }
};

}  // namespace

std::unique_ptr<ShellExecutor> make_system_shell_executor() { return std::make_unique<Win32ShellExecutor>(); }

}  // namespace update
