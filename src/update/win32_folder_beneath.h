// Folders and files made beneath a work folder with Windows' own file calls,
// one checked name at a time, so that nothing lands outside it: names that
// Windows would read as something else (a drive, a device, an alternate data
// stream, a short name, a name whose final dots or blanks Windows drops) are
// refused, no reparse point is entered or created, every handle is checked
// to lie beneath the folder, and the folders on the way stay open without
// delete sharing, so they cannot be swapped while the work goes on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/win32_unique_handle.h"

namespace update {

using base::UniqueHandle;

// Whether one path component may be made as it stands on Windows: not
// empty, not "." or "..", no ":" (drive or stream), no character Windows
// forbids in a name, no final dot or blank, no device name (CON, NUL, COM1,
// LPT1, CONIN$, ... with or without an extension) and no "~" before a digit
// (the form of a short name, which could name another entry).
bool is_plain_windows_name(std::string_view name);

// A path as the file calls are to be given it: absolute, with the "\\?\"
// prefix, so that no name in it is reinterpreted.
std::wstring extended_path(const std::filesystem::path& path);

class WorkFolder {
 public:
  // Opens the folder at `path`, which must be a folder and no reparse point.
  static std::expected<WorkFolder, std::string> open(const std::filesystem::path& path);

  // Opens the folders `names` beneath the work folder, creating each that
  // is missing; each name must be plain (is_plain_windows_name) and each
  // folder a real one beneath the work folder.
  std::expected<void, std::string> make_folders(std::span<const std::string> names);

  // Creates the new file `names` (its folders made as above) and returns
  // it open for writing.
  std::expected<UniqueHandle, std::string> create_file(std::span<const std::string> names);

 private:
  WorkFolder(std::wstring path, std::wstring final_path, UniqueHandle handle);
  std::expected<std::wstring, std::string> checked_child(const std::wstring& parent, const std::string& name) const;
  std::expected<void, std::string> check_beneath(HANDLE handle) const;

  std::wstring path_;        // with the "\\?\" prefix
  std::wstring final_path_;  // as the system resolves the open folder
  // Every folder opened so far, held open; keyed by its path.
  std::map<std::wstring, UniqueHandle> held_;
};

// Writes all bytes to the file.
std::expected<void, std::string> write_all_to(HANDLE file, std::span<const std::uint8_t> bytes);

// The system's text for the calling thread's last error.
std::string last_error_text();

}  // namespace update
