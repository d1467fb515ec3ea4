// Package kinds by magic bytes, and the MSI and NSIS command lines with
// their argument escaping.
#include "update/installer_command.h"

#include <algorithm>

#include "base/utf8.h"

namespace update {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::string join(const std::vector<std::string>& pieces) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += ' ';
    out += pieces[i];
  }
  return out;
}

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
  for (std::size_t len = 1; len <= 4 && i + len <= bytes.size(); ++len) {
    if (base::is_valid_utf8(bytes.substr(i, len))) return len;
  }
  return 0;
}

// What the Windows Installer's parser reads from a quoted property value:
// each doubled quotation mark stands for one.
std::string undouble_quotes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
  }
  return out;
}

}  // namespace

std::expected<PackageKind, std::string> detect_package_kind(std::span<const std::uint8_t> p) {
  if (starts_with(p, {0x50, 0x4B, 0x03, 0x04}) || starts_with(p, {0x50, 0x4B, 0x05, 0x06}) ||
      starts_with(p, {0x50, 0x4B, 0x07, 0x08}) || starts_with(p, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04})) {
    return PackageKind::Zip;
  }
  if (starts_with(p, {0x4D, 0x5A})) return PackageKind::Nsis;
  if (starts_with(p, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return PackageKind::Msi;
  return std::unexpected(std::string("invalid updater binary format"));
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = utf8_sequence_length(bytes, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string escape_msi_argument(std::string_view raw) {
  const std::string arg = to_valid_utf8(raw);
  if (arg.empty()) return "\"\"\"\"";
  if (arg.find_first_of(" \"") == std::string::npos) return arg;
  std::string quoted;
  for (const char c : arg) {
    if (c == '"') {
      quoted += "\"\"\"\"";
    } else {
      quoted += c;
    }
  }
  const std::size_t eq = quoted.find('=');
  std::string out;
  if (quoted.starts_with('-') && eq != std::string::npos) {
    out.append(quoted, 0, eq).append("=\"\"").append(quoted, eq + 1).append("\"\"");
  } else {
    out.append("\"\"").append(quoted).append("\"\"");
  }
  return out;
}

std::string escape_nsis_argument(std::string_view raw) {
  const std::string arg = to_valid_utf8(raw);
  const bool quote = arg.empty() || arg.find_first_of(" \t/") != std::string::npos;
  std::string out;
  if (quote) out += '"';
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  if (quote) {
    out.append(backslashes * 2, '\\');
    out += '"';
  } else {
    out.append(backslashes, '\\');
  }
  return out;
}

InstallerCommand build_installer_command(InstallerKind kind, const std::filesystem::path& installer,
                                         const AvailableUpdate& update, const std::optional<std::string>& system_root) {
  // The relaunch arguments: the process arguments without the program path.
  std::vector<std::string> relaunch;
  if (update.relaunch_args.size() > 1) relaunch.assign(update.relaunch_args.begin() + 1, update.relaunch_args.end());

  InstallerCommand cmd;
  if (kind == InstallerKind::Msi) {
    cmd.file = system_root ? *system_root + "\\System32\\msiexec.exe" : "msiexec.exe";
    cmd.parameters = {"/i", std::string("\"").append(installer.string()).append("\"")};
    switch (update.install_mode) {
      case InstallMode::BasicUi: cmd.parameters.emplace_back("/qb+"); break;
      case InstallMode::Quiet: cmd.parameters.emplace_back("/quiet"); break;
      case InstallMode::Passive: cmd.parameters.emplace_back("/passive"); break;
    }
    cmd.parameters.emplace_back("/promptrestart");
    cmd.parameters.insert(cmd.parameters.end(), update.installer_args.begin(), update.installer_args.end());
    std::vector<std::string> escaped;
    for (const auto& arg : relaunch) escaped.push_back(escape_msi_argument(arg));
    cmd.parameters.emplace_back("AUTOLAUNCHAPP=True");
    const std::string launch_args = join(escaped);
    cmd.parameters.push_back(std::string("LAUNCHAPPARGS=\"").append(launch_args).append("\""));

    cmd.arguments = cmd.parameters;
    cmd.arguments[1] = installer.string();
    cmd.arguments.back() = "LAUNCHAPPARGS=" + undouble_quotes(launch_args);
  } else {
    cmd.file = installer.string();
    switch (update.install_mode) {
      case InstallMode::BasicUi: break;
      case InstallMode::Quiet: cmd.parameters.emplace_back("/S"); break;
      case InstallMode::Passive: cmd.parameters.emplace_back("/P"); break;
    }
    cmd.parameters.emplace_back("/UPDATE");
    if (update.install_mode != InstallMode::BasicUi) cmd.parameters.emplace_back("/R");
    cmd.parameters.emplace_back("/ARGS");
    cmd.arguments = cmd.parameters;
    for (const auto& arg : relaunch) {
      cmd.parameters.push_back(escape_nsis_argument(arg));
      cmd.arguments.push_back(arg);
    }
    cmd.parameters.insert(cmd.parameters.end(), update.installer_args.begin(), update.installer_args.end());
    cmd.arguments.insert(cmd.arguments.end(), update.installer_args.begin(), update.installer_args.end());
  }
  cmd.joined_parameters = join(cmd.parameters);
  return cmd;
}

}  // namespace update
