// UTF-16 at the edge of the Windows API, and the system's error texts.
#include <gtest/gtest.h>
#include <windows.h>

#include "base/win32_text.h"

namespace base {
namespace {

TEST(Win32Text, ConvertsBothWaysWithReplacementCharacters) {
  struct Case {
    std::wstring wide;
    std::string utf8;
  };
  const std::wstring lone_high(1, static_cast<wchar_t>(0xD83D));
  const std::wstring lone_low(1, static_cast<wchar_t>(0xDE00));
  const Case cases[] = {
      {L"", ""},
      {L"C:\\Program Files\\미르바", "C:\\Program Files\\\xeb\xaf\xb8\xeb\xa5\xb4\xeb\xb0\x94"},
      {L"\xD83D\xDE00", "\xf0\x9f\x98\x80"},              // a surrogate pair: one code point
      {L"a" + lone_high + L"b", "a\xef\xbf\xbd" "b"},     // unpaired: U+FFFD
      {lone_low + lone_high, "\xef\xbf\xbd\xef\xbf\xbd"},  // reversed pair: two
      {std::wstring(L"x\0y", 3), std::string("x\0y", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(from_wide(c.wide), c.utf8) << c.utf8;
  EXPECT_EQ(to_wide("C:\\Program Files\\\xeb\xaf\xb8\xeb\xa5\xb4\xeb\xb0\x94"), L"C:\\Program Files\\미르바");
  EXPECT_EQ(to_wide("bad\xff"), L"bad\xFFFD");
}

TEST(Win32Text, ErrorTextsAreTheSystemsMessageOnOneLineAndTheNumber) {
  for (const std::uint32_t error : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER}) {
    const std::string text = win32_error_text(error);
    const std::string number = " (os error " + std::to_string(error) + ")";
    ASSERT_TRUE(text.ends_with(number)) << text;
    const std::string message = text.substr(0, text.size() - number.size());
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message, "error " + std::to_string(error)) << "no system message";
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(message.back(), ' ');
  }
  // A code the system has no message for still gives a text.
  EXPECT_EQ(win32_error_text(0x7FFFFFF0), "error 2147483632 (os error 2147483632)");
}

}  // namespace
}  // namespace base
