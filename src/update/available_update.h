// The updater's record of an update found by a check, carried unchanged from
// the check to the install together with the updater settings it needs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace update {

// Which installer switch the install passes.
enum class InstallMode { Passive, BasicUi, Quiet };

struct AvailableUpdate {
  // The release version in canonical semantic-version text ("0.2.3").
  std::string version;
  // The running version as text.
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // Download URL and base64 signature text of the chosen platform entry.
  std::string download_url;
  std::string signature;
  // The manifest as it was received.
  nlohmann::json raw_json;

  // Updater settings the install relies on.
  std::string pubkey;
  bool require_signed_version = false;
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args;
  // The application name: first part of the temporary folder and file names.
  std::string app_name;
  // The process arguments as captured at start, program path first.
  std::vector<std::string> relaunch_args;
  // Runs the window shell's pre-exit clean-up just before the installer starts.
  std::function<void()> before_exit;
};

}  // namespace update
