// Scheme registration in the registry under Wine: the values read back with
// the registry calls and with the system's reg tool, overwriting and keeping.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/win32_text.h"
#include "skiff/plugins/deep_link/win32_registry_registration.h"
#include "win32_process.h"

namespace skiff::plugins::deep_link {
namespace {

struct StoredValue {
  DWORD type = 0;
  std::wstring data;  // as stored, its terminating NUL included
};

std::optional<StoredValue> read_value(const std::wstring& key, const wchar_t* name) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return std::nullopt;
  StoredValue value;
  DWORD size = 0;
  LSTATUS status = ::RegQueryValueExW(opened, name, nullptr, &value.type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    value.data.resize(size / sizeof(wchar_t));
    status = ::RegQueryValueExW(opened, name, nullptr, &value.type, reinterpret_cast<BYTE*>(value.data.data()), &size);
  }
  ::RegCloseKey(opened);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value;
}

void delete_tree(const std::wstring& key) { ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str()); }

std::wstring with_nul(std::wstring text) {
  text.push_back(L'\0');
  return text;
}

// The output of `reg query <key> /s` through the system's reg tool, which
// gets 30 seconds.
std::string reg_query(const std::wstring& key, const std::filesystem::path& output_file) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = ::CreateFileW(output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) return {};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION info{};
  std::wstring command = L"reg.exe query \"HKEY_CURRENT_USER\\" + key + L"\" /s";
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
  ::CloseHandle(output);
  if (!started) return {};
  if (::WaitForSingleObject(info.hProcess, 30000) != WAIT_OBJECT_0) ::TerminateProcess(info.hProcess, 1);
  ::CloseHandle(info.hProcess);
  ::CloseHandle(info.hThread);
  return win32_test::read_file(output_file);
}

class RegistryRegistration : public ::testing::Test {
 protected:
  const std::wstring key_ = L"Software\\Classes\\mirva-test-scheme";
  void SetUp() override { delete_tree(key_); }
  void TearDown() override { delete_tree(key_); }
};

TEST_F(RegistryRegistration, WritesTheFourValuesAsTerminatedStringsForTheRunningProgram) {
  ASSERT_TRUE(register_registry_scheme("mirva-test-scheme", "desk.mirva.test"));
  const std::wstring exe = win32_test::program_folder() / L"win32_registry_tests.exe";
  ASSERT_EQ(base::to_wide(*win32_executable_path()), exe);

  struct Case {
    std::wstring key;
    const wchar_t* name;
    std::wstring data;
  };
  const Case cases[] = {
      {key_, nullptr, L"URL:desk.mirva.test protocol"},
      {key_, L"URL Protocol", L""},
      {key_ + L"\\DefaultIcon", nullptr, exe + L",0"},
      {key_ + L"\\shell\\open\\command", nullptr, L"\"" + exe + L"\" \"%1\""},
  };
  for (const Case& c : cases) {
    const auto value = read_value(c.key, c.name);
    ASSERT_TRUE(value) << base::from_wide(c.key);
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(value->data, with_nul(c.data)) << base::from_wide(c.key);
  }

  // The system's own tool sees the same values.
  win32_test::TempFolder folder(L"reg");
  const std::string listed = reg_query(key_, folder.path() / L"query.txt");
  EXPECT_NE(listed.find("URL:desk.mirva.test protocol"), std::string::npos) << listed;
  EXPECT_NE(listed.find("URL Protocol"), std::string::npos) << listed;
  EXPECT_NE(listed.find(base::from_wide(L"\"" + exe + L"\" \"%1\"")), std::string::npos) << listed;
}

TEST_F(RegistryRegistration, OverwritesOurValuesAndKeepsEveryOtherOne) {
  // A registration by the program at an older place, and a value of someone else.
  const std::vector<RegistryEntry> old = registry_entries("mirva-test-scheme", "desk.mirva.old", "C:\\old\\mirva.exe");
  ASSERT_TRUE(write_registry_entries(old));
  ASSERT_TRUE(write_registry_entries(std::vector<RegistryEntry>{
      {"Software\\Classes\\mirva-test-scheme\\shell", "Extra", "kept"}}));

  // Non-ASCII and the extended-length prefix go through as the entries say.
  const std::string moved = "\\\\?\\C:\\Program Files\\미르바\\mirva.exe";
  ASSERT_TRUE(write_registry_entries(registry_entries("mirva-test-scheme", "desk.mirva.test", moved)));

  EXPECT_EQ(read_value(key_, nullptr)->data, with_nul(L"URL:desk.mirva.test protocol"));
  EXPECT_EQ(read_value(key_ + L"\\DefaultIcon", nullptr)->data, with_nul(L"C:\\Program Files\\미르바\\mirva.exe,0"));
  EXPECT_EQ(read_value(key_ + L"\\shell\\open\\command", nullptr)->data,
            with_nul(L"\"C:\\Program Files\\미르바\\mirva.exe\" \"%1\""));
  EXPECT_EQ(read_value(key_ + L"\\shell", L"Extra")->data, with_nul(L"kept"));
}

TEST_F(RegistryRegistration, TheFirstFailureStopsTheWritingAndNamesTheKey) {
  // A key name the registry refuses (too long for a key name).
  const std::string refused = "Software\\Classes\\" + std::string(300, 'k');
  const std::vector<RegistryEntry> entries{
      {"Software\\Classes\\mirva-test-scheme", "", "first"},
      {refused, "", "never"},
      {"Software\\Classes\\mirva-test-scheme", "After", "never"},
  };
  auto written = write_registry_entries(entries);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("RegCreateKeyExW HKEY_CURRENT_USER\\" + refused), std::string::npos) << written.error();
  EXPECT_NE(written.error().find("(os error "), std::string::npos) << written.error();
  EXPECT_EQ(read_value(key_, nullptr)->data, with_nul(L"first"));
  EXPECT_FALSE(read_value(key_, L"After"));
}

}  // namespace
}  // namespace skiff::plugins::deep_link
