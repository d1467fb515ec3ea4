// What counts as a usable activation token: printable ASCII other than the
// space, 1 to 512 bytes.
#include "skiff/activation.h"

#include <gtest/gtest.h>

#include <string>

namespace skiff {
namespace {

TEST(ActivationToken, RefusesEveryByteOutsidePrintableAsciiAndTheSpace) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool printable = byte > 0x20 && byte < 0x7F;
    EXPECT_EQ(is_usable_activation_token(std::string("ab") + c + "cd"), printable) << "byte " << byte;
    EXPECT_EQ(is_usable_activation_token(std::string(1, c)), printable) << "byte " << byte;
  }
}

TEST(ActivationToken, HoldsOneTo512Bytes) {
  const struct {
    std::size_t length;
    bool usable;
  } cases[] = {{0, false}, {1, true}, {511, true}, {512, true}, {513, false}, {4096, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(is_usable_activation_token(std::string(c.length, 'x')), c.usable) << c.length;
  }
}

}  // namespace
}  // namespace skiff
