// The local-content handler on a minimal Linux system.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "config/asset_table.h"

namespace config {
namespace {

// With no shared MIME database in reach (a minimal system) the placeholder
// is still HTML; a fresh process, so that no earlier lookup has loaded one.
TEST(ServeAppAssetDeath, PlaceholderIsHtmlWithoutAMimeDatabase) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::filesystem::path empty =
            std::filesystem::temp_directory_path() / ("mirva-no-mime-" + std::to_string(::getpid()));
        std::filesystem::create_directories(empty);
        ::setenv("XDG_DATA_DIRS", empty.c_str(), 1);
        ::setenv("XDG_DATA_HOME", empty.c_str(), 1);
        const AssetResponse r = serve_app_asset(make_asset_table(), "skiff://localhost/");
        std::filesystem::remove(empty);
        std::fprintf(stderr, "type %s\n", r.content_type.c_str());
        std::exit(r.content_type == "text/html" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "type text/html");
}

}  // namespace
}  // namespace config
