// Package kinds and the installer command lines.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/available_update.h"

namespace update {

enum class PackageKind { Zip, Nsis, Msi };

// The kind from the package's first bytes, or "invalid updater binary format".
std::expected<PackageKind, std::string> detect_package_kind(std::span<const std::uint8_t> package);

// A relaunch argument escaped for LAUNCHAPPARGS of the Windows Installer.
std::string escape_msi_argument(std::string_view argument);
// A relaunch argument escaped with the Windows command-line rules (a solidus
// also asks for quotes).
std::string escape_nsis_argument(std::string_view argument);

// What the system shell is asked to execute.
struct InstallerCommand {
  std::string file;
  std::vector<std::string> parameters;
  std::string joined_parameters;  // the parameters joined with single spaces
  // The same parameters for a system that hands each argument to the
  // program as it stands, with no command-line parser in between: the
  // installer path without quotation marks and each relaunch argument
  // unescaped (LAUNCHAPPARGS holds the value the Windows Installer would
  // read from its command line).
  std::vector<std::string> arguments;
};

enum class InstallerKind { Nsis, Msi };

// `system_root` is SYSTEMROOT when it is set with a valid-Unicode value.
InstallerCommand build_installer_command(InstallerKind kind, const std::filesystem::path& installer,
                                         const AvailableUpdate& update, const std::optional<std::string>& system_root);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace update
