// Test program for the development variant: the flag is fixed before any test.
#include <gtest/gtest.h>

#include "shell/variant.h"

int main(int argc, char** argv) {
  shell::set_dev_variant(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
