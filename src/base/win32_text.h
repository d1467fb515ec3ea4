// Text at the edge of the Windows API: UTF-16 to and from UTF-8, the
// system's message for an error code, and the process's own command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// UTF-8 as UTF-16; invalid sequences become U+FFFD.
std::wstring to_wide(std::string_view utf8);

// UTF-16 as UTF-8; unpaired surrogates become U+FFFD.
std::string from_wide(std::wstring_view wide);

// The system's text for a Windows error code (without a final line break),
// then " (os error N)".
std::string win32_error_text(std::uint32_t error);

// The entries of this process's command line as the system splits it
// (CommandLineToArgvW over GetCommandLineW), the program first, in UTF-8.
std::vector<std::string> command_line_arguments();

// The current directory in UTF-8; empty when it cannot be read.
std::string current_directory();

}  // namespace base
