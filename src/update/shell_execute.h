// Starting the installer through the system shell.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "update/installer_command.h"

namespace update {

class ShellExecutor {
 public:
  virtual ~ShellExecutor() = default;
  // Starts the file with verb "open" and the parameters; the error is the
  // text of the shell's refusal.
  virtual std::expected<void, std::string> execute(const InstallerCommand& command) = 0;
};

// The text for a shell-execute answer of 32 or less.
std::string shell_answer_text(long answer);

// The file system's text for an error number: message + " (os error N)".
std::string os_error_text(int error_number);

// This system's realization: on Linux the file is started directly, each of
// the command's `arguments` handed over as its own argument, without a shell.
std::unique_ptr<ShellExecutor> make_system_shell_executor();

}  // namespace update
