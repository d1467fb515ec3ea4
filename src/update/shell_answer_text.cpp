// Shell-execute answers and file-system error numbers as texts.
#include <cstring>

#include "update/shell_execute.h"

#if defined(_WIN32)
#include <cstdint>

#include "base/win32_text.h"
#endif

namespace update {
namespace {

// The system's message for an error number the shell answers with, then
// " (os error N)": on Windows the system's own, in the user's language;
// elsewhere the English texts Windows gives.
std::string system_error_message(long answer) {
#if defined(_WIN32)
  return base::win32_error_text(static_cast<std::uint32_t>(answer));
#else
  switch (answer) {
    case 2: return "The system cannot find the file specified. (os error 2)";
    case 3: return "The system cannot find the path specified. (os error 3)";
    case 5: return "Access is denied. (os error 5)";
    case 8: return "Not enough memory resources are available to process this command. (os error 8)";
    case 11: return "An attempt was made to load a program with an incorrect format. (os error 11)";
    default: return "ShellExecuteW failed with code " + std::to_string(answer);
  }
#endif
}

}  // namespace

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::string shell_answer_text(long answer) {
  switch (answer) {
    case 0: return "the system is out of memory or resources";
    case 2:
    case 3:
    case 5:
    case 8:
    case 11: return system_error_message(answer);
    case 26: return "a sharing violation occurred";
    case 27:
    case 31: return "no application is associated with the installer";
    case 28:
    case 29:
    case 30: return "the DDE transaction failed";
    case 32: return "the specified DLL was not found";
    default: return "ShellExecuteW failed with code " + std::to_string(answer);
  }
}

}  // namespace update
