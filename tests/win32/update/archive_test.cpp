// The install's files on Windows: ZIP archives unpacked beneath the work
// folder with Windows' own file calls (names that Windows reads as a drive,
// a device, a stream or a short name refused, reparse points never
// entered), the work folder and installer file, the resume record, and the
// install operation's order of hook and start.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/win32_text.h"
#include "update/install_operation.h"
#include "update/resume_record.h"
#include "update/win32_folder_beneath.h"
#include "update/zip_archive.h"
#include "win32_process.h"

namespace update {
namespace {

namespace fs = std::filesystem;

const fs::path kArchives = MIRVA_WIN32_ARCHIVES;

std::vector<std::uint8_t> bytes_of(const fs::path& file) {
  const std::string text = win32_test::read_file(file);
  return {text.begin(), text.end()};
}

std::string outside(const std::string& name) {
  return "the archive entry `" + name + "` would be unpacked outside the target folder";
}

// A work folder inside a fresh folder, so that whatever would land beside
// it can be seen.
class Work {
 public:
  Work() : top_(L"archive"), work_(top_.path() / L"work") { fs::create_directories(work_); }
  const fs::path& path() const { return work_; }
  const fs::path& top() const { return top_.path(); }

  std::expected<void, std::string> unpack(const char* archive) const {
    return unpack_zip(bytes_of(kArchives / archive), work_);
  }

  // Everything beside the work folder, and beneath the top folder's parent
  // that was not there before.
  std::set<std::wstring> outside_entries() const {
    std::set<std::wstring> out;
    for (const auto& entry : fs::directory_iterator(top_.path())) {
      if (entry.path().filename() != L"work") out.insert(entry.path().filename().wstring());
    }
    return out;
  }

 private:
  win32_test::TempFolder top_;
  fs::path work_;
};

TEST(Win32UnpackZip, UnpacksEveryEntryBeneathTheFolder) {
  Work work;
  ASSERT_TRUE(work.unpack("good.zip"));
  EXPECT_EQ(win32_test::read_file(work.path() / L"Mirva Rizi-installer.msi"), "data of Mirva Rizi-installer.msi");
  EXPECT_EQ(win32_test::read_file(work.path() / L"sub" / L"readme.txt"), "data of sub/readme.txt");
  EXPECT_EQ(win32_test::read_file(work.path() / L"sub" / L"deeper" / L"notes.txt"), "data of sub\\deeper\\notes.txt");
  EXPECT_TRUE(work.outside_entries().empty());
}

TEST(Win32UnpackZip, RefusesNamesThatWindowsReadsAsSomethingElse) {
  const struct {
    const char* archive;
    std::string error;
  } cases[] = {
      {"dotdot.zip", outside("../evil.exe")},
      {"backslash_dotdot.zip", outside("sub\\..\\..\\evil.exe")},
      {"absolute.zip", outside("/evil.exe")},
      {"backslash_absolute.zip", outside("\\evil.exe")},
      {"drive_relative.zip", outside("C:evil.exe")},
      {"drive_absolute.zip", outside("C:\\evil.exe")},
      {"unc.zip", outside("\\\\server\\share\\evil.exe")},
      {"device.zip", outside("CON")},
      {"device_extension.zip", outside("sub/nul.txt")},
      {"device_com.zip", outside("COM1.exe")},
      {"device_console.zip", outside("conin$")},
      {"device_blank.zip", outside("aux .txt")},
      {"stream.zip", outside("installer.exe:payload")},
      {"stream_data.zip", outside("sub:$DATA")},
      {"short_name.zip", outside("PROGRA~1/evil.exe")},
      {"trailing_dot.zip", outside("evil.exe.")},
      {"trailing_blank.zip", outside("sub /evil.exe")},
      {"wildcard.zip", outside("evil*.exe")},
      {"link.zip", "the archive entry `up` is a link, which is not unpacked here"},
  };
  for (const auto& c : cases) {
    Work work;
    const auto result = work.unpack(c.archive);
    ASSERT_FALSE(result) << c.archive;
    EXPECT_EQ(result.error(), c.error) << c.archive;
    // Refused before anything was written.
    EXPECT_TRUE(fs::is_empty(work.path())) << c.archive;
    EXPECT_TRUE(work.outside_entries().empty()) << c.archive;
  }
}

// MIRVA_WIN32_LINKED_WORK names a folder that the test's set-up made on the
// host: "work" holds "sub", a link to the folder "elsewhere" beside it (Wine
// makes no links of its own, but works on the host's).
TEST(Win32UnpackZip, DoesNotWriteThroughALinkInTheFolder) {
  const fs::path linked = MIRVA_WIN32_LINKED_WORK;
  ASSERT_TRUE(fs::is_empty(linked / L"elsewhere"));
  const auto result = unpack_zip(bytes_of(kArchives / "good.zip"), linked / L"work");
  ASSERT_FALSE(result);
  EXPECT_TRUE(fs::is_empty(linked / L"elsewhere"));
}

TEST(Win32PlainName, TellsNamesThatStandForThemselves) {
  for (const char* name : {"Mirva Rizi-0.2.3-installer.msi", "console.txt", "COM10", "LPT", "a~b", "a..b", ".hidden",
                           "\xed\x95\x9c\xea\xb8\x80.txt", "CONIN"}) {
    EXPECT_TRUE(is_plain_windows_name(name)) << name;
  }
  for (const char* name : {"", ".", "..", "nul", "Nul.txt", "lpt9.log", "COM\xc2\xb9", "CONOUT$", "a:b", "a<b", "a|b",
                           "a?", "x\x01", "name.", "name ", "LONGNA~1.TXT", "a/b", "a\\b"}) {
    EXPECT_FALSE(is_plain_windows_name(name)) << name;
  }
}

TEST(Win32WorkFolder, IsNewWithItsNameAndTakesEachFileOnce) {
  win32_test::TempFolder temp(L"work");
  auto folder = create_work_folder(temp.path(), "Mirva Rizi", "0.2.3");
  ASSERT_TRUE(folder) << folder.error();
  const std::wstring name = folder->filename().wstring();
  ASSERT_EQ(name.size(), std::wstring(L"Mirva Rizi-0.2.3-updater-").size() + 6);
  EXPECT_TRUE(name.starts_with(L"Mirva Rizi-0.2.3-updater-"));
  EXPECT_TRUE(fs::is_directory(*folder));
  auto second = create_work_folder(temp.path(), "Mirva Rizi", "0.2.3");
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *folder);

  const fs::path installer = *folder / L"Mirva Rizi-0.2.3-installer.msi";
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  ASSERT_TRUE(write_new_file(installer, bytes, 0700));
  EXPECT_EQ(win32_test::read_file(installer), std::string("\x01\x02\x03"));
  const auto again = write_new_file(installer, bytes, 0700);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), base::win32_error_text(ERROR_FILE_EXISTS));

  const auto missing = create_work_folder(temp.path() / L"missing", "Mirva Rizi", "0.2.3");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), base::win32_error_text(ERROR_PATH_NOT_FOUND));
}

TEST(Win32ResumeRecord, IsWrittenWithItsFoldersAndReplacedWhole) {
  win32_test::TempFolder temp(L"record");
  const fs::path record = temp.path() / L"Roaming" / L"desk.mirva.rizi.app" / L"resume-after-update.json";
  write_resume_record(record, 1700000001, "/a long/path");
  write_resume_record(record, 1700000002, "/");
  EXPECT_EQ(win32_test::read_file(record), R"({"at":1700000002,"path":"/"})");
  // A folder in its place is left alone, without a word.
  const fs::path folder = temp.path() / L"folder.json";
  fs::create_directories(folder);
  write_resume_record(folder, 1, "/");
  EXPECT_TRUE(fs::is_directory(folder));
}

// Records what the shell was asked, and when.
class RecordingShell final : public ShellExecutor {
 public:
  explicit RecordingShell(std::vector<std::string>& events, bool refuse) : events_(events), refuse_(refuse) {}
  std::expected<void, std::string> execute(const InstallerCommand& command) override {
    events_.push_back("start " + command.file + " " + command.joined_parameters);
    installer_existed = command.parameters.size() > 1 && fs::exists(fs::path(command.parameters[1].substr(
                                                               1, command.parameters[1].size() - 2)));
    if (refuse_) return std::unexpected(std::string("refused"));
    return {};
  }
  bool installer_existed = false;

 private:
  std::vector<std::string>& events_;
  bool refuse_;
};

AvailableUpdate update_for_install(std::vector<std::string>& events) {
  AvailableUpdate update;
  update.version = "0.2.3";
  update.app_name = "Mirva Rizi";
  update.relaunch_args = {"C:\\mirva.exe", "dodovuzov://auth?code=x"};
  update.before_exit = [&events] { events.push_back("pre-exit clean-up"); };
  return update;
}

TEST(Win32InstallUpdate, RunsTheCleanUpThenStartsTheInstallerOfTheArchive) {
  win32_test::TempFolder temp(L"install");
  std::vector<std::string> events;
  RecordingShell shell(events, false);
  const auto result =
      install_update(update_for_install(events), bytes_of(kArchives / "good.zip"), temp.path(), shell, "C:\\windows");
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "pre-exit clean-up");
  EXPECT_TRUE(events[1].starts_with("start C:\\windows\\System32\\msiexec.exe /i \"")) << events[1];
  EXPECT_TRUE(events[1].ends_with("\\Mirva Rizi-installer.msi\" /passive /promptrestart AUTOLAUNCHAPP=True "
                                  "LAUNCHAPPARGS=\"dodovuzov://auth?code=x\""))
      << events[1];
  EXPECT_TRUE(shell.installer_existed);
}

TEST(Win32InstallUpdate, ARefusedStartDeletesTheInstallerFileAgain) {
  win32_test::TempFolder temp(L"install");
  std::vector<std::string> events;
  RecordingShell shell(events, true);
  std::vector<std::uint8_t> msi = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0};
  const auto result = install_update(update_for_install(events), msi, temp.path(), shell, std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "refused");
  EXPECT_TRUE(shell.installer_existed);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[1].starts_with("start msiexec.exe /i \"")) << events[1];
  // The work folder stays, empty.
  std::vector<fs::path> folders(fs::directory_iterator(temp.path()), fs::directory_iterator{});
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(folders[0].filename().wstring().starts_with(L"Mirva Rizi-0.2.3-updater-"));
  EXPECT_TRUE(fs::is_empty(folders[0]));
}

}  // namespace
}  // namespace update
