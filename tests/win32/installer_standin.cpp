// Stands in for an installer: writes the command line it was given and the
// entries the system splits it into to the file named by
// MIRVA_STANDIN_RECORD, as UTF-8, each followed by a NUL byte.
#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <string>

#include "base/win32_text.h"

int wmain() {
  const DWORD needed = ::GetEnvironmentVariableW(L"MIRVA_STANDIN_RECORD", nullptr, 0);
  if (needed == 0) return 2;
  std::wstring path(needed, L'\0');
  path.resize(::GetEnvironmentVariableW(L"MIRVA_STANDIN_RECORD", path.data(), needed));

  std::string record = base::from_wide(::GetCommandLineW());
  record.push_back('\0');
  for (const std::string& entry : base::command_line_arguments()) {
    record += entry;
    record.push_back('\0');
  }
  const std::wstring partial = path + L".partial";
  {
    std::ofstream out(partial.c_str(), std::ios::binary);
    out << record;
  }
  return ::MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 3;
}
