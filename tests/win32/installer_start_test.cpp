// The installer started through the system shell under Wine: the relaunch
// arguments reach an installer exactly, a per-user package installs through
// the Windows Installer with the launch properties, and a missing installer
// gives the shell's answer text, in the system's words.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/win32_text.h"
#include "update/installer_command.h"
#include "update/shell_execute.h"
#include "win32_process.h"

namespace update {
namespace {

using namespace std::chrono_literals;

// Entries as the system splits `command_line` (the program first).
std::vector<std::string> split_command_line(const std::string& command_line) {
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(base::to_wide(command_line).c_str(), &count);
  std::vector<std::string> entries;
  for (int i = 0; i < count; ++i) entries.push_back(base::from_wide(argv[i]));
  ::LocalFree(argv);
  return entries;
}

std::vector<std::string> split_at_nul(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  return pieces;
}

// Arguments a user may start the program with, hard for command-line quoting.
const std::vector<std::string> kRelaunchArgs = {
    "dodovuzov://auth?code=a b",
    "plain",
    "",
    "with \"quotes\" inside",
    "\"",
    "C:\\dir with space\\",
    "C:\\no-space\\",
    "trailing\\\\",
    "-x=a b",
    "--flag=\"q\"",
    "/slash",
    "tab\there",
    "한글 인수",
    "a\\\\\"b",
};

AvailableUpdate update_with(std::vector<std::string> args) {
  AvailableUpdate update;
  update.version = "0.2.3";
  update.app_name = "Mirva Rizi";
  update.relaunch_args = {"C:\\Program Files\\Mirva Rizi\\mirva.exe"};
  update.relaunch_args.insert(update.relaunch_args.end(), args.begin(), args.end());
  return update;
}

TEST(Win32InstallerStart, TheEscapedRelaunchArgumentsComeBackExactlyInTheInstaller) {
  // A temporary folder under a user name that is not ASCII.
  win32_test::TempFolder folder(L"설치 standin");
  const std::filesystem::path record = folder.path() / L"record.bin";
  ::SetEnvironmentVariableW(L"MIRVA_STANDIN_RECORD", record.c_str());
  // The installer lies in a folder whose name needs quoting.
  const std::filesystem::path installer = folder.path() / L"Mirva Rizi-0.2.3-installer.exe";
  std::filesystem::copy_file(win32_test::program_folder() / L"win32_installer_standin.exe", installer);

  struct Case {
    InstallMode mode;
    std::vector<std::string> switches;
  };
  const Case cases[] = {
      {InstallMode::Passive, {"/P", "/UPDATE", "/R", "/ARGS"}},
      {InstallMode::Quiet, {"/S", "/UPDATE", "/R", "/ARGS"}},
      {InstallMode::BasicUi, {"/UPDATE", "/ARGS"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(record);
    AvailableUpdate update = update_with(kRelaunchArgs);
    update.install_mode = c.mode;
    const InstallerCommand command = build_installer_command(InstallerKind::Nsis, installer, update, std::nullopt);
    ASSERT_TRUE(make_system_shell_executor()->execute(command));
    ASSERT_TRUE(win32_test::wait_for_file(record, 30s));
    const std::vector<std::string> recorded = split_at_nul(win32_test::read_file(record));
    ASSERT_GE(recorded.size(), 2u);
    // The installer got the parameters as one command line ...
    EXPECT_TRUE(recorded[0].ends_with(command.joined_parameters)) << recorded[0];
    // ... and the system splits it back into the switches and the arguments.
    std::vector<std::string> expected = c.switches;
    expected.insert(expected.end(), kRelaunchArgs.begin(), kRelaunchArgs.end());
    const std::vector<std::string> entries(recorded.begin() + 2, recorded.end());
    EXPECT_EQ(entries, expected) << command.joined_parameters;
    EXPECT_EQ(base::to_wide(recorded[1]), installer.wstring());
  }
  ::SetEnvironmentVariableW(L"MIRVA_STANDIN_RECORD", nullptr);
}

std::optional<std::wstring> read_string(const std::wstring& key, const wchar_t* name) {
  std::wstring data(4096, L'\0');
  DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  data.resize(size / sizeof(wchar_t) - 1);
  return data;
}

std::optional<std::string> system_root() {
  const DWORD needed = ::GetEnvironmentVariableW(L"SYSTEMROOT", nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring value(needed, L'\0');
  value.resize(::GetEnvironmentVariableW(L"SYSTEMROOT", value.data(), needed));
  return base::from_wide(value);
}

TEST(Win32InstallerStart, APerUserPackageInstallsThroughTheWindowsInstallerWithTheLaunchProperties) {
  // Wine's msiexec splits its own command line without the Windows
  // Installer's doubled-quote rule and drops every quotation mark, so the
  // package sees quoted arguments unquoted there; these need no quotes.
  const std::vector<std::string> args = {"dodovuzov://auth?code=abc&state=x", "plain", "--flag=1", "C:\\dir\\"};
  win32_test::TempFolder folder(L"설치 msi");
  const std::filesystem::path package = folder.path() / L"Mirva Rizi-0.2.3-installer.msi";
  std::filesystem::copy_file(win32_test::program_folder() / L"win32_test_package.msi", package);

  const auto root = system_root();
  ASSERT_TRUE(root);
  const InstallerCommand command = build_installer_command(InstallerKind::Msi, package, update_with(args), root);
  EXPECT_EQ(command.file, *root + "\\System32\\msiexec.exe");
  ASSERT_TRUE(make_system_shell_executor()->execute(command)) << command.joined_parameters;

  wchar_t local[MAX_PATH];
  ASSERT_EQ(::GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH) > 0, true);
  const std::filesystem::path installed = std::filesystem::path(local) / L"MirvaTestPackage" / L"payload.txt";
  ASSERT_TRUE(win32_test::wait_for_file(installed, 90s)) << "not installed: " << installed.string();
  // The file appears before the registry values are written.
  std::optional<std::wstring> launch_args;
  for (int i = 0; i < 200 && !launch_args; ++i) {
    launch_args = read_string(L"Software\\MirvaTestPackage", L"LaunchAppArgs");
    if (!launch_args) ::Sleep(50);
  }
  EXPECT_EQ(win32_test::read_file(installed), "installed by the test package\n");
  EXPECT_EQ(read_string(L"Software\\MirvaTestPackage", L"AutoLaunchApp"), std::wstring(L"True"));
  ASSERT_TRUE(launch_args);
  // The Windows Installer hands the property on as a command line: split
  // by the system, it gives the relaunch arguments back.
  std::vector<std::string> entries = split_command_line("mirva.exe " + base::from_wide(*launch_args));
  entries.erase(entries.begin());
  EXPECT_EQ(entries, args) << base::from_wide(*launch_args);
}

TEST(Win32InstallerStart, AMissingInstallerGivesTheShellsAnswerText) {
  struct Case {
    std::string file;
    std::string text;
  };
  win32_test::TempFolder folder(L"shell");
  const std::filesystem::path unassociated = folder.path() / L"Mirva Rizi-0.2.3-installer.mirva-unknown";
  std::ofstream(unassociated).put('x');
  const Case cases[] = {
      {(folder.path() / "Mirva Rizi-0.2.3-installer.exe").string(), base::win32_error_text(ERROR_FILE_NOT_FOUND)},
      {unassociated.string(), "no application is associated with the installer"},
  };
  for (const Case& c : cases) {
    InstallerCommand command;
    command.file = c.file;
    command.parameters = {"/P", "/UPDATE"};
    command.joined_parameters = "/P /UPDATE";
    auto started = make_system_shell_executor()->execute(command);
    ASSERT_FALSE(started) << c.file;
    EXPECT_EQ(started.error(), c.text);
  }
}

// The answers that are error numbers read as the system words them, in the
// user's language, not as fixed English texts.
TEST(Win32InstallerStart, ErrorNumberAnswersAreTheSystemsMessages) {
  for (const long answer : {2L, 3L, 5L, 8L, 11L}) {
    const std::string text = shell_answer_text(answer);
    EXPECT_EQ(text, base::win32_error_text(static_cast<std::uint32_t>(answer))) << answer;
    EXPECT_TRUE(text.ends_with(" (os error " + std::to_string(answer) + ")")) << text;
  }
}

}  // namespace
}  // namespace update
