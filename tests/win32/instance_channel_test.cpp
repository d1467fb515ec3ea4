// The Windows instance channel between real processes: the first and later
// starts, the bytes a later start hands over, the legacy form, the answer,
// the give-up after the window search and the clean-up.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/win32_text.h"
#include "win32_process.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using win32_test::ChildProcess;
using win32_test::quoted;

constexpr DWORD kFirstInstance = 3;
constexpr DWORD kDelivered = 10;
constexpr DWORD kNotFound = 11;
constexpr DWORD kNotSent = 12;

std::filesystem::path probe() { return win32_test::program_folder() / L"win32_instance_probe.exe"; }

std::string le32(std::uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

std::string utf8(const std::wstring& text) { return base::from_wide(text); }

// A first instance of `id` serving `count` messages into `folder`.
ChildProcess start_first(const std::wstring& id, const std::filesystem::path& folder, int count, int delay_ms = 0) {
  ChildProcess first = win32_test::start_process(
      probe(), quoted(probe().wstring()),
      {L"MIRVA_PROBE_ID=" + id, L"MIRVA_PROBE_SERVE=" + folder.wstring(), L"MIRVA_PROBE_COUNT=" + std::to_wstring(count),
       L"MIRVA_PROBE_DELAY_MS=" + std::to_wstring(delay_ms)});
  EXPECT_TRUE(first.process != nullptr);
  EXPECT_TRUE(win32_test::wait_for_file(folder / "ready", 20s)) << "the first instance did not start listening";
  return first;
}

std::optional<DWORD> run_start(const std::wstring& id, const std::wstring& command_line,
                               const std::optional<std::filesystem::path>& directory = std::nullopt) {
  ChildProcess start = win32_test::start_process(probe(), command_line, {L"MIRVA_PROBE_ID=" + id}, directory);
  if (start.process == nullptr) return std::nullopt;
  return start.wait(30s);
}

TEST(Win32InstanceChannel, LaterStartsHandTheirDirectoryAndCommandLineOverUntilTheClaimIsGivenUp) {
  const std::wstring id = L"desk.mirva.test.handover";
  win32_test::TempFolder folder(L"instance");
  // The later starts run in a folder whose name has spaces and non-ASCII letters.
  const std::filesystem::path directory = folder.path() / L"작업 폴더 é";
  std::filesystem::create_directories(directory);
  ChildProcess first = start_first(id, folder.path(), 2, 300);

  const std::wstring program = probe().wstring();
  const std::wstring link = L"dodovuzov://auth?code=a b&state=한글";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_start(id, quoted(program) + L" " + quoted(link), directory), kDelivered);
  // The answer comes only once the receiver has run (300 ms).
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  ASSERT_TRUE(std::filesystem::exists(folder.path() / "message-0.bin"));
  EXPECT_EQ(win32_test::read_file(folder.path() / "message-0.bin"),
            le32(1543) + utf8(directory.wstring()) + '\0' + utf8(program) + '\0' + utf8(link));

  // Entries as the system splits the command line; an unpaired surrogate
  // becomes U+FFFD; an empty entry stays.
  const std::wstring tricky = L"say \"hi\"";
  std::wstring lone = L"x";
  lone.push_back(static_cast<wchar_t>(0xD800));
  EXPECT_EQ(run_start(id, quoted(program) + L" \"say \\\"hi\\\"\" C:\\dir\\ \"\" " + lone, directory), kDelivered);
  EXPECT_EQ(win32_test::read_file(folder.path() / "message-1.bin"),
            le32(1543) + utf8(directory.wstring()) + '\0' + utf8(program) + '\0' + utf8(tricky) + '\0' + "C:\\dir\\" +
                '\0' + '\0' + "x\xef\xbf\xbd");

  // After the clean-up the instance window is gone and the next start is a
  // first instance, though the old one still runs.
  ASSERT_TRUE(win32_test::wait_for_file(folder.path() / "released", 10s));
  EXPECT_FALSE(first.wait(0ms).has_value());
  ChildProcess sender = win32_test::start_process(probe(), quoted(program), {L"MIRVA_PROBE_ID=" + id, L"MIRVA_PROBE_SEND=1543:"});
  EXPECT_EQ(sender.wait(30s), 100u) << "the instance window is still there";
  EXPECT_EQ(run_start(id, quoted(program)), kFirstInstance);
  std::ofstream(folder.path() / "quit").put('\n');
  EXPECT_EQ(first.wait(20s), 0u);
}

TEST(Win32InstanceChannel, AnyTagReachesTheReceiverWithItsBytesAndTheAnswerComesBack) {
  const std::wstring id = L"desk.mirva.test.legacy";
  win32_test::TempFolder folder(L"legacy");
  ChildProcess first = start_first(id, folder.path(), 3);
  struct Case {
    std::wstring spec;
    std::string expected;
  };
  const Case cases[] = {
      // The legacy form: "|" between the pieces, a NUL and more bytes after.
      {L"1542:2f777c70726f677c6c696e6b00787c79", le32(1542) + "/w|prog|link\0x|y"s},
      // No data at all.
      {L"1543:", le32(1543)},
      {L"77:0102", le32(77) + "\x01\x02"},
  };
  int index = 0;
  for (const Case& c : cases) {
    ChildProcess sender = win32_test::start_process(probe(), quoted(probe().wstring()),
                                                    {L"MIRVA_PROBE_ID=" + id, L"MIRVA_PROBE_SEND=" + c.spec});
    EXPECT_EQ(sender.wait(30s), 1u) << utf8(c.spec);  // TRUE
    EXPECT_EQ(win32_test::read_file(folder.path() / ("message-" + std::to_string(index++) + ".bin")), c.expected);
  }
  std::ofstream(folder.path() / "quit").put('\n');
  EXPECT_EQ(first.wait(20s), 0u);
}

TEST(Win32InstanceChannel, ALaterStartGivesUpAfterFortyLooksWhenTheFirstHasNoWindow) {
  const std::wstring id = L"desk.mirva.test.nowindow";
  win32_test::TempFolder folder(L"nowindow");
  ChildProcess holder = win32_test::start_process(
      probe(), quoted(probe().wstring()),
      {L"MIRVA_PROBE_ID=" + id, L"MIRVA_PROBE_SERVE=" + folder.path().wstring(), L"MIRVA_PROBE_CLAIM_ONLY=8000"});
  ASSERT_TRUE(win32_test::wait_for_file(folder.path() / "ready", 20s));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_start(id, quoted(probe().wstring())), kNotFound);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 975ms);  // 40 looks, 25 ms apart
  EXPECT_LT(took, 10s);
}

TEST(Win32InstanceChannel, ALaterStartStopsWaitingForAStalledFirstInstanceAfterTenSeconds) {
  const std::wstring id = L"desk.mirva.test.stalled";
  win32_test::TempFolder folder(L"stalled");
  ChildProcess first = start_first(id, folder.path(), 1, 14000);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_start(id, quoted(probe().wstring())), kNotSent);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 9900ms);
  EXPECT_LT(took, 13s);
}

}  // namespace
