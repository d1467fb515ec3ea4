// The install: resume record bytes, package kinds, installer command lines
// and escaping, ZIP unpacking, and the put-back after a failed start.
#include "update/install_operation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "signing.h"
#include "update/installer_command.h"
#include "update/resume_record.h"

namespace update {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::TempDir;
using testing::TestSigner;

TEST(ResumeRecord, ExactBytes) {
  EXPECT_EQ(resume_record_text(1700000000, "/"), R"({"at":1700000000,"path":"/"})");
  EXPECT_EQ(resume_record_text(1700000000, "/").size(), 28u);
  EXPECT_EQ(resume_record_text(0, "/a\"b\n\\c/\x7f\xed\x95\x9c"), "{\"at\":0,\"path\":\"/a\\\"b\\n\\\\c/\x7f\xed\x95\x9c\"}");

  TempDir dir;
  const auto path = dir.path() / "missing" / "parents" / "resume-after-update.json";
  write_resume_record(path, 1700000001, "/old");
  write_resume_record(path, 1700000002, "/");
  EXPECT_EQ(testing::read_text(path), R"({"at":1700000002,"path":"/"})");
  testing::write_text(dir.path() / "file", "x");
  write_resume_record(dir.path() / "file" / "r.json", 1, "/");  // failures are silent
}

// A return path that would make a record larger than the next start reads
// is not recorded, and an older record stays.
TEST(ResumeRecord, IsWrittenUpToTheSizeTheReaderTakes) {
  TempDir dir;
  const auto path = dir.path() / "resume-after-update.json";
  const std::size_t frame = resume_record_text(1700000000, "/").size() - 1;
  const std::string largest = "/" + std::string(kResumeRecordMaxBytes - frame - 1, 'a');
  write_resume_record(path, 1700000000, largest);
  EXPECT_EQ(fs::file_size(path), kResumeRecordMaxBytes);
  write_resume_record(path, 1700000001, "/old");
  write_resume_record(path, 1700000002, largest + "a");
  EXPECT_EQ(testing::read_text(path), R"({"at":1700000001,"path":"/old"})");
}

// A FIFO in the record's place used to hold the install thread for ever.
TEST(ResumeRecord, IsWrittenOnlyIntoARegularFile) {
  TempDir dir;
  const auto fifo = dir.path() / "resume-after-update.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  write_resume_record(fifo, 1, "/");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(PackageKind, FromFirstBytes) {
  const struct {
    std::string bytes;
    std::optional<PackageKind> kind;
  } cases[] = {
      {std::string("PK\x03\x04", 4), PackageKind::Zip}, {std::string("PK\x05\x06", 4), PackageKind::Zip},
      {std::string("PK\x07\x08", 4), PackageKind::Zip}, {std::string("PK00PK\x03\x04", 8), PackageKind::Zip},
      {"MZ", PackageKind::Nsis},                         {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"), PackageKind::Msi},
      {"M", std::nullopt},                               {"MX", std::nullopt},
      {"", std::nullopt},                                {std::string("PK\x03", 3), std::nullopt},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto bytes = testing::bytes_of(c.bytes);
    auto got = detect_package_kind(bytes);
    if (c.kind) {
      EXPECT_EQ(got.value(), *c.kind);
    } else {
      EXPECT_EQ(got.error(), "invalid updater binary format");
    }
  }
}

TEST(InstallerArguments, EscapingRules) {
  const struct {
    std::string arg, msi, nsis;
  } cases[] = {
      {"", R"("""")", R"("")"},
      {"dodovuzov://auth?code=1&state=2", "dodovuzov://auth?code=1&state=2", R"("dodovuzov://auth?code=1&state=2")"},
      {"--name=a b", R"(--name=""a b"")", R"("--name=a b")"},
      {"a b", R"(""a b"")", R"("a b")"},
      {"say \"hi\"", R"(""say """"hi"""""")", R"("say \"hi\"")"},
      {"C:\\dir with space\\", R"(""C:\dir with space\"")", R"("C:\dir with space\\")"},
      {"a\\\"b", R"(""a\""""b"")", R"(a\\\"b)"},
      {"plain\\", R"(plain\)", R"(plain\)"},
      {"bad\xff", "bad\xEF\xBF\xBD", "bad\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_msi_argument(c.arg), c.msi) << c.arg;
    EXPECT_EQ(escape_nsis_argument(c.arg), c.nsis) << c.arg;
  }
}

TEST(InstallerCommand, PerKindAndMode) {
  AvailableUpdate u;
  u.relaunch_args = {"/opt/mirva/mirva-desk"};
  const fs::path exe = "/tmp/w/Mirva Rizi-0.2.3-installer.exe";
  const fs::path msi = "/tmp/w/Mirva Rizi-0.2.3-installer.msi";
  EXPECT_EQ(build_installer_command(InstallerKind::Nsis, exe, u, std::nullopt).joined_parameters, "/P /UPDATE /R /ARGS");
  const auto m = build_installer_command(InstallerKind::Msi, msi, u, std::nullopt);
  EXPECT_EQ(m.file, "msiexec.exe");
  EXPECT_EQ(m.joined_parameters, "/i \"" + msi.string() + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
  EXPECT_EQ(build_installer_command(InstallerKind::Msi, msi, u, "C:\\Windows").file, "C:\\Windows\\System32\\msiexec.exe");

  u.relaunch_args = {"prog", "dodovuzov://auth?code=1", "--x=a b", ""};
  u.installer_args = {"/EXTRA"};
  const struct {
    InstallMode mode;
    std::string nsis, msi_tail;
    std::vector<std::string> nsis_switches;
  } cases[] = {
      {InstallMode::Passive, R"(/P /UPDATE /R /ARGS "dodovuzov://auth?code=1" "--x=a b" "" /EXTRA)", "/passive",
       {"/P", "/UPDATE", "/R"}},
      {InstallMode::Quiet, R"(/S /UPDATE /R /ARGS "dodovuzov://auth?code=1" "--x=a b" "" /EXTRA)", "/quiet",
       {"/S", "/UPDATE", "/R"}},
      {InstallMode::BasicUi, R"(/UPDATE /ARGS "dodovuzov://auth?code=1" "--x=a b" "" /EXTRA)", "/qb+", {"/UPDATE"}},
  };
  for (const auto& c : cases) {
    u.install_mode = c.mode;
    const auto nsis = build_installer_command(InstallerKind::Nsis, exe, u, std::nullopt);
    EXPECT_EQ(nsis.joined_parameters, c.nsis);
    // Handed over one by one, the relaunch arguments need no quoting.
    auto nsis_arguments = c.nsis_switches;
    nsis_arguments.insert(nsis_arguments.end(), {"/ARGS", "dodovuzov://auth?code=1", "--x=a b", "", "/EXTRA"});
    EXPECT_EQ(nsis.arguments, nsis_arguments);

    const auto m = build_installer_command(InstallerKind::Msi, msi, u, std::nullopt);
    EXPECT_EQ(m.joined_parameters,
              "/i \"" + msi.string() + "\" " + c.msi_tail +
                  R"( /promptrestart /EXTRA AUTOLAUNCHAPP=True LAUNCHAPPARGS="dodovuzov://auth?code=1 --x=""a b"" """"")");
    EXPECT_THAT(m.arguments, ElementsAre("/i", msi.string(), c.msi_tail, "/promptrestart", "/EXTRA", "AUTOLAUNCHAPP=True",
                                         R"(LAUNCHAPPARGS=dodovuzov://auth?code=1 --x="a b" "")"));
  }
}

TEST(ShellAnswers, PortableTexts) {
  EXPECT_EQ(shell_answer_text(0), "the system is out of memory or resources");
  // Windows words error numbers itself; here they read as it does in English.
  EXPECT_EQ(shell_answer_text(2), "The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(shell_answer_text(11), "An attempt was made to load a program with an incorrect format. (os error 11)");
  EXPECT_EQ(shell_answer_text(26), "a sharing violation occurred");
  EXPECT_EQ(shell_answer_text(31), "no application is associated with the installer");
  EXPECT_EQ(shell_answer_text(29), "the DDE transaction failed");
  EXPECT_EQ(shell_answer_text(32), "the specified DLL was not found");
  EXPECT_EQ(shell_answer_text(-7), "ShellExecuteW failed with code -7");
  EXPECT_EQ(shell_answer_text(12), "ShellExecuteW failed with code 12");
}

class RecordingShell : public ShellExecutor {
 public:
  std::vector<InstallerCommand> commands;
  std::vector<bool> file_existed;
  std::optional<std::string> refusal;
  std::expected<void, std::string> execute(const InstallerCommand& command) override {
    commands.push_back(command);
    if (refusal) return std::unexpected(*refusal);
    return {};
  }
};

class FakeInstallEnvironment : public InstallEnvironment {
 public:
  TempDir dir;
  RecordingShell recording;
  std::vector<std::string> lines;
  std::vector<int> exits;
  std::optional<fs::path> resume_record_path() override { return dir.path() / "config" / "resume-after-update.json"; }
  std::uint64_t unix_time_secs() override { return 1700000000; }
  std::expected<fs::path, std::string> temp_dir() override {
    fs::create_directories(dir.path() / "tmp");
    return dir.path() / "tmp";
  }
  ShellExecutor& shell() override { return recording; }
  std::optional<std::string> system_root() override { return std::nullopt; }
  void write_error_line(std::string_view line) override { lines.emplace_back(line); }
  void exit_process(int code) override { exits.push_back(code); }
  std::vector<fs::path> work_folders() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir.path() / "tmp", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      out.push_back(it->path());
    }
    return out;
  }
};

// Builds a ZIP archive with python's zipfile: entries as (name, data, mode),
// the mode as Unix modes (system 3) or as MS-DOS attributes (system 0, as
// archives made on Windows carry them).
std::string make_zip(const TempDir& dir, const std::string& entries_python, int create_system = 3) {
  const auto out = dir.path() / "pkg.zip";
  const auto script = dir.path() / "mkzip.py";
  testing::write_text(script, "import zipfile, sys\n"
                              "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                              "for name, data, mode in " + entries_python + ":\n"
                              "    i = zipfile.ZipInfo(name)\n"
                              "    i.create_system = " + std::to_string(create_system) + "\n"
                              "    i.external_attr = mode << 16 if i.create_system == 3 else mode\n"
                              "    z.writestr(i, data)\n"
                              "z.close()\n");
  EXPECT_EQ(testing::run("python3 " + script.string() + " " + out.string()), 0);
  return testing::read_text(out);
}

class Install : public ::testing::Test {
 protected:
  PendingPair pair_for(std::string package) {
    AvailableUpdate u;
    u.version = "0.2.3";
    u.pubkey = signer.pubkey();
    u.signature = signer.sign(package, "0.2.3");
    u.app_name = "Mirva Rizi";
    u.relaunch_args = {"/opt/mirva/mirva-desk"};
    u.before_exit = [this] {
      ++cleanups;
      // The installer file exists when the pre-exit hook runs.
      cleanup_saw_files = !env.work_folders().empty();
    };
    return PendingPair(std::move(u), testing::bytes_of(package));
  }

  TestSigner signer;
  FakeInstallEnvironment env;
  PendingUpdate pending;
  int cleanups = 0;
  bool cleanup_saw_files = false;
};

TEST_F(Install, NsisPackageStartsAndExits) {
  pending.store(pair_for("MZ nsis installer"));
  EXPECT_EQ(run_install(pending, "/projects/7", env), InstallOutcome::Started);
  EXPECT_THAT(env.exits, ::testing::ElementsAre(0));
  EXPECT_EQ(cleanups, 1);
  EXPECT_TRUE(env.lines.empty());
  EXPECT_FALSE(pending.has_update());
  EXPECT_EQ(testing::read_text(env.dir.path() / "config" / "resume-after-update.json"),
            R"({"at":1700000000,"path":"/projects/7"})");

  ASSERT_EQ(env.recording.commands.size(), 1u);
  const auto& cmd = env.recording.commands[0];
  const auto folders = env.work_folders();
  ASSERT_EQ(folders.size(), 1u);
  const std::string name = folders[0].filename().string();
  ASSERT_EQ(name.size(), std::string("Mirva Rizi-0.2.3-updater-").size() + 6);
  EXPECT_TRUE(name.starts_with("Mirva Rizi-0.2.3-updater-"));
  EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(cmd.file, (folders[0] / "Mirva Rizi-0.2.3-installer.exe").string());
  EXPECT_EQ(cmd.joined_parameters, "/P /UPDATE /R /ARGS");
  EXPECT_EQ(testing::read_text(cmd.file), "MZ nsis installer");
}

TEST_F(Install, FailedStartPutsTheUpdateBackAndDeletesTheInstaller) {
  env.recording.refusal = shell_answer_text(5);
  pending.store(pair_for(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi")));
  EXPECT_EQ(run_install(pending, "/", env), InstallOutcome::Failed);
  EXPECT_THAT(env.lines, ::testing::ElementsAre("[updater] 설치 실패: Access is denied. (os error 5)\n"));
  EXPECT_TRUE(env.exits.empty());
  EXPECT_EQ(cleanups, 1);
  EXPECT_TRUE(cleanup_saw_files);
  EXPECT_EQ(pending.pending_version(), "0.2.3");
  const auto folders = env.work_folders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(fs::is_empty(folders[0]));  // the installer file is gone, the folder stays
  EXPECT_TRUE(fs::exists(env.dir.path() / "config" / "resume-after-update.json"));

  // Two requests in a row: the first takes the pair, the second finds nothing.
  env.recording.refusal.reset();
  EXPECT_EQ(run_install(pending, "/", env), InstallOutcome::Started);
  EXPECT_EQ(run_install(pending, "/", env), InstallOutcome::NothingPending);
  EXPECT_EQ(env.recording.commands.back().file, "msiexec.exe");
}

TEST_F(Install, FailuresBeforeTheCleanUpLeaveTheProgramAsItWas) {
  const struct {
    const char* what;
    std::string package;
    bool break_signature;
    std::string error;
  } cases[] = {
      {"one byte", "M", false, "invalid updater binary format"},
      {"MX", "MX......", false, "invalid updater binary format"},
      {"signature", "MZ fine", true, "The signature verification failed"},
  };
  for (const auto& c : cases) {
    FakeInstallEnvironment fresh;
    PendingUpdate state;
    auto pair = pair_for(c.package);
    if (c.break_signature) pair.second.push_back('!');
    state.store(std::move(pair));
    EXPECT_EQ(run_install(state, "/", fresh), InstallOutcome::Failed) << c.what;
    EXPECT_THAT(fresh.lines, ::testing::ElementsAre("[updater] 설치 실패: " + c.error + "\n")) << c.what;
    EXPECT_TRUE(state.has_update()) << c.what;
    EXPECT_TRUE(fresh.recording.commands.empty()) << c.what;
  }
  EXPECT_EQ(cleanups, 0);
}

TEST_F(Install, NothingPendingWritesNothing) {
  EXPECT_EQ(run_install(pending, "/", env), InstallOutcome::NothingPending);
  EXPECT_FALSE(fs::exists(env.dir.path() / "config"));
  EXPECT_TRUE(env.lines.empty());
}

TEST_F(Install, ZipPackagesAreUnpackedAndSearchedAtTheTopLevel) {
  TempDir zips;
  const struct {
    const char* what;
    std::string entries;
    std::optional<std::string> error;  // nothing: started
  } cases[] = {
      {"installer at top", "[('setup.exe', '#!/bin/sh\\n', 0o755), ('sub/readme', 'x', 0o644)]", std::nullopt},
      {"upper-case extension", "[('SETUP.EXE', 'x', 0o755)]", "binary for the current target not found in the archive"},
      {"in a subfolder", "[('sub/setup.exe', 'x', 0o755)]", "binary for the current target not found in the archive"},
      {"parent path", "[('../evil.exe', 'x', 0o644)]", "the archive entry `../evil.exe` would be unpacked outside the target folder"},
      {"absolute path", "[('/tmp/evil.exe', 'x', 0o644)]", "the archive entry `/tmp/evil.exe` would be unpacked outside the target folder"},
      {"parent path with backslashes", "[('sub\\\\..\\\\..\\\\evil.exe', 'x', 0o644)]",
       "the archive entry `sub\\..\\..\\evil.exe` would be unpacked outside the target folder"},
      {"drive prefix", "[('C:evil.exe', 'x', 0o644)]", "the archive entry `C:evil.exe` would be unpacked outside the target folder"},
      {"link out with backslashes", "[('up', '..\\\\..', 0o120777), ('setup.exe', 'x', 0o755)]",
       "the archive entry `up` would be unpacked outside the target folder"},
      {"link out", "[('up', '../..', 0o120777), ('setup.exe', 'x', 0o755)]", "the archive entry `up` would be unpacked outside the target folder"},
      {"absolute link", "[('etc', '/etc', 0o120777)]", "the archive entry `etc` would be unpacked outside the target folder"},
  };
  for (const auto& c : cases) {
    FakeInstallEnvironment fresh;
    PendingUpdate state;
    state.store(pair_for(make_zip(zips, c.entries)));
    const auto outcome = run_install(state, "/", fresh);
    if (!c.error) {
      ASSERT_EQ(outcome, InstallOutcome::Started) << c.what << (fresh.lines.empty() ? "" : fresh.lines[0]);
      const auto& cmd = fresh.recording.commands.at(0);
      EXPECT_EQ(fs::path(cmd.file).filename(), "setup.exe");
      // The archive's file mode is kept, so the installer can be started here.
      EXPECT_EQ(fs::status(cmd.file).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
      EXPECT_TRUE(fs::exists(fs::path(cmd.file).parent_path() / "sub" / "readme"));
    } else {
      EXPECT_EQ(outcome, InstallOutcome::Failed) << c.what;
      EXPECT_THAT(fresh.lines, ::testing::ElementsAre("[updater] 설치 실패: " + *c.error + "\n")) << c.what;
      EXPECT_TRUE(state.has_update());
    }
  }
  EXPECT_FALSE(fs::exists(zips.path().parent_path() / "evil.exe"));

  // The extension is the text after the last dot, so ".msi" alone is an MSI package.
  FakeInstallEnvironment fresh;
  PendingUpdate state;
  state.store(pair_for(make_zip(zips, "[('.msi', 'x', 0o644)]")));
  ASSERT_EQ(run_install(state, "/", fresh), InstallOutcome::Started) << (fresh.lines.empty() ? "" : fresh.lines[0]);
  const auto& cmd = fresh.recording.commands.at(0);
  EXPECT_EQ(cmd.file, "msiexec.exe");
  EXPECT_EQ(cmd.parameters.at(1), "\"" + (fresh.work_folders().at(0) / ".msi").string() + "\"");
}

TEST_F(Install, InstallerFromAWindowsArchiveIsMadeExecutableByItsOwner) {
  TempDir zips;
  // 0x20: the MS-DOS "archive" attribute, no Unix modes at all.
  pending.store(pair_for(make_zip(zips, "[('setup.exe', '#!/bin/sh\\n', 0x20), ('readme.txt', 'x', 0x20)]", 0)));
  ASSERT_EQ(run_install(pending, "/", env), InstallOutcome::Started) << (env.lines.empty() ? "" : env.lines[0]);
  const fs::path installer = env.recording.commands.at(0).file;
  EXPECT_EQ(installer.filename(), "setup.exe");
  EXPECT_EQ(fs::status(installer).permissions() & fs::perms::all, static_cast<fs::perms>(0744));
  // Only the chosen installer.
  EXPECT_EQ(fs::status(installer.parent_path() / "readme.txt").permissions() & fs::perms::all,
            static_cast<fs::perms>(0644));
}

// The work folder and what a refused archive unpacked stay where they are,
// except a link, which the folder is never left holding.
TEST_F(Install, ARefusedArchiveLeavesItsWorkFolderWithWhatWasUnpackedButNoLink) {
  TempDir zips;
  const struct {
    const char* what;
    std::string entries;
    std::string refused;
    std::vector<std::string> left;  // at the work folder's top level
  } cases[] = {
      {"refused before anything is written", "[('setup.exe', 'x', 0o755), ('up', '/tmp', 0o120777), ('up/x', 'x', 0o644)]",
       "up/x", {}},
      {"a link refused after the files", "[('setup.exe', 'x', 0o755), ('lib/a', 'x', 0o644), ('out', '../..', 0o120777)]",
       "out", {"lib", "setup.exe"}},
      {"a climbing link that leaves through another",
       "[('setup.exe', 'x', 0o755), ('x/s', '.', 0o120777), ('out', 'x/s/../../escaped', 0o120777)]", "out",
       {"setup.exe", "x"}},
  };
  for (const auto& c : cases) {
    FakeInstallEnvironment fresh;
    PendingUpdate state;
    state.store(pair_for(make_zip(zips, c.entries)));
    EXPECT_EQ(run_install(state, "/", fresh), InstallOutcome::Failed) << c.what;
    EXPECT_THAT(fresh.lines, ElementsAre("[updater] 설치 실패: the archive entry `" + c.refused +
                                         "` would be unpacked outside the target folder\n"))
        << c.what;
    const auto folders = fresh.work_folders();
    ASSERT_EQ(folders.size(), 1u) << c.what;
    std::vector<std::string> left;
    for (auto it = fs::recursive_directory_iterator(folders[0]); it != fs::recursive_directory_iterator(); ++it) {
      EXPECT_FALSE(it->is_symlink()) << c.what << ": " << it->path();
      if (it.depth() == 0) left.push_back(it->path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left) << c.what;
    EXPECT_TRUE(fresh.recording.commands.empty()) << c.what;
  }
  EXPECT_EQ(cleanups, 0);
}

// Only a file can be the installer: a folder with the installer's ending is
// passed over, and with no file the archive is refused before the clean-up.
TEST_F(Install, AFolderNamedLikeAnInstallerIsNoCandidate) {
  TempDir zips;
  pending.store(pair_for(make_zip(zips, "[('setup.exe/', '', 0o40755), ('setup.exe/readme', 'x', 0o644)]")));
  EXPECT_EQ(run_install(pending, "/", env), InstallOutcome::Failed);
  EXPECT_THAT(env.lines, ElementsAre("[updater] 설치 실패: binary for the current target not found in the archive\n"));
  EXPECT_EQ(cleanups, 0);
  EXPECT_TRUE(env.recording.commands.empty());

  FakeInstallEnvironment fresh;
  PendingUpdate state;
  state.store(pair_for(make_zip(zips, "[('a.msi/', '', 0o40755), ('setup.exe/', '', 0o40755), ('z.exe', 'x', 0o644)]")));
  ASSERT_EQ(run_install(state, "/", fresh), InstallOutcome::Started) << (fresh.lines.empty() ? "" : fresh.lines[0]);
  EXPECT_EQ(fs::path(fresh.recording.commands.at(0).file).filename(), "z.exe");
}

TEST(SystemShell, StartsTheFileDirectlyWithEachArgumentAsItIsOrReportsTheSystemError) {
  TempDir dir;
  const auto script = dir.path() / "setup.exe";
  const auto out = dir.path() / "args";
  testing::write_text(script, "#!/bin/sh\nprintf '%s|' \"$@\" > " + out.string() + ".tmp; mv " + out.string() +
                                  ".tmp " + out.string() + "\n");
  fs::permissions(script, fs::perms::owner_all);
  AvailableUpdate u;
  u.relaunch_args = {"/opt/mirva/mirva-desk", "a b", "dodovuzov://auth?code=1&state=2", "", "say \"hi\"\\"};
  auto shell = make_system_shell_executor();
  ASSERT_TRUE(shell->execute(build_installer_command(InstallerKind::Nsis, script, u, std::nullopt)));
  for (int i = 0; i < 250 && !fs::exists(out); ++i) usleep(20000);
  EXPECT_EQ(testing::read_text(out), "/P|/UPDATE|/R|/ARGS|a b|dodovuzov://auth?code=1&state=2||say \"hi\"\\|");
  EXPECT_EQ(shell->execute(InstallerCommand{"msiexec.exe", {}, "", {}}).error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace update
