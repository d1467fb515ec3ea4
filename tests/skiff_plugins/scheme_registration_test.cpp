// Scheme registration: the registry entries as data, the desktop entry and
// the mimeapps.list edit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "skiff/plugins/deep_link/scheme_registration.h"
#include "temp_folder.h"

namespace skiff::plugins::deep_link {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(RegistryEntries, AreTheFourValuesOfTheScheme) {
  const std::vector<RegistryEntry> expected{
      {R"(Software\Classes\dodovuzov)", "", "URL:com.mirva.desk protocol"},
      {R"(Software\Classes\dodovuzov)", "URL Protocol", ""},
      {R"(Software\Classes\dodovuzov\DefaultIcon)", "", R"(C:\Program Files\Mirva\mirva.exe,0)"},
      {R"(Software\Classes\dodovuzov\shell\open\command)", "", R"("C:\Program Files\Mirva\mirva.exe" "%1")"},
  };
  EXPECT_EQ(registry_entries("dodovuzov", "com.mirva.desk", R"(\\?\C:\Program Files\Mirva\mirva.exe)"), expected);
  EXPECT_EQ(registry_entries("dodovuzov", "com.mirva.desk", R"(C:\Program Files\Mirva\mirva.exe)"), expected);
}

TEST(RegistryEntries, KeepTheExtendedLengthPrefixUnlessThePathStaysValid) {
  const std::string long_path = R"(C:\)" + std::string(300, 'a') + R"(\m.exe)";
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {R"(\\?\C:\Apps\m.exe)", R"(C:\Apps\m.exe)"},
      {R"(\\?\d:\m.exe)", R"(d:\m.exe)"},
      {R"(\\?\UNC\server\share\m.exe)", R"(\\?\UNC\server\share\m.exe)"},
      {R"(\\?\)" + long_path, R"(\\?\)" + long_path},
      {R"(\\?\C:\Apps\..\m.exe)", R"(\\?\C:\Apps\..\m.exe)"},
      {R"(\\?\C:\Apps.\m.exe)", R"(\\?\C:\Apps.\m.exe)"},
      {R"(\\?\C:\A/B\m.exe)", R"(\\?\C:\A/B\m.exe)"},
      {R"(\\?\C:\A?\m.exe)", R"(\\?\C:\A?\m.exe)"},
      {R"(C:\Apps\m.exe)", R"(C:\Apps\m.exe)"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_extended_length_prefix(c.path), c.expected) << c.path;
}

TEST(DesktopEntry, QuotesTheExecutablePerTheExecKeyRules) {
  struct Case {
    std::string path;
    std::string exec;
  };
  const Case cases[] = {
      {"/opt/mirva/mirva-desk", R"("/opt/mirva/mirva-desk")"},
      {"/opt/my apps/m", R"("/opt/my apps/m")"},
      // Quoting escapes " ` $ \ with a backslash; the string escape then
      // doubles every backslash.
      {R"(/opt/a"b)", R"("/opt/a\\"b")"},
      {"/opt/$HOME`x`", R"("/opt/\\$HOME\\`x\\`")"},
      {R"(/opt/back\slash)", R"("/opt/back\\\\slash")"},
      {"/opt/100%", R"("/opt/100%%")"},
      {"/opt/new\nline", R"("/opt/new\nline")"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_exec_argument(c.path), c.exec) << c.path;
}

// One entry for the program: its file name is the windows' app_id, it names
// the icon installed beside it and opens every scheme registered so far.
TEST(DesktopEntry, IsTheApplicationOfTheWindowsAndTheSchemes) {
  const DesktopEntry entry{"com.mirva.desk", "Mirva Rizi", "/opt/mirva desk/mirva", {"dodovuzov", "dodovuzov-dev"}};
  EXPECT_EQ(desktop_entry_text(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Mirva Rizi\n"
            "Exec=\"/opt/mirva desk/mirva\" %u\n"
            "Icon=com.mirva.desk\n"
            "StartupWMClass=com.mirva.desk\n"
            "MimeType=x-scheme-handler/dodovuzov;x-scheme-handler/dodovuzov-dev;\n"
            "NoDisplay=true\n");
  EXPECT_EQ(desktop_entry_file_name("com.mirva.desk"), "com.mirva.desk.desktop");
  EXPECT_EQ(icon_file_path("/d", "com.mirva.desk", Image{{}, 32, 32}), "/d/icons/hicolor/32x32/apps/com.mirva.desk.png");
}

TEST(MimeappsList, SetsOnlyTheSchemesLineAndKeepsEveryOtherLine) {
  const std::string ours = "x-scheme-handler/dodovuzov=ours.desktop;";
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"empty file", "", "[Default Applications]\n" + ours + "\n"},
      {"no section",
       "[Added Associations]\ntext/plain=gedit.desktop;\n",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" + ours + "\n"},
      {"no final newline", "[Added Associations]\na=b", "[Added Associations]\na=b\n\n[Default Applications]\n" + ours + "\n"},
      {"replaces our line only",
       "# mine\n[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/dodovuzov = old.desktop;\n"
       "x-scheme-handler/dodovuzov-dev=dev.desktop;\n",
       "# mine\n[Default Applications]\ntext/html=firefox.desktop\n" + ours +
           "\nx-scheme-handler/dodovuzov-dev=dev.desktop;\n"},
      {"adds at the end of the section, before the next",
       "[Default Applications]\ntext/html=firefox.desktop\n\n[Removed Associations]\nx-scheme-handler/dodovuzov=ours.desktop;\n",
       "[Default Applications]\ntext/html=firefox.desktop\n" + ours +
           "\n\n[Removed Associations]\nx-scheme-handler/dodovuzov=ours.desktop;\n"},
      {"a commented line stays",
       "[Default Applications]\n#x-scheme-handler/dodovuzov=old.desktop;\n",
       "[Default Applications]\n#x-scheme-handler/dodovuzov=old.desktop;\n" + ours + "\n"},
      {"CRLF lines stay", "[Default Applications]\r\ntext/html=f.desktop\r\n",
       "[Default Applications]\r\ntext/html=f.desktop\r\n" + ours + "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set_default_scheme_handler(c.before, "dodovuzov", "ours.desktop"), c.after) << c.name;
  }
}

Image red_square(std::uint32_t side) {
  Image image{{}, side, side};
  for (std::uint32_t i = 0; i < side * side; ++i) image.rgba.insert(image.rgba.end(), {255, 0, 0, 255});
  return image;
}

TEST(DesktopRegistration, WritesTheEntryTheIconAndTheDefaultUnderTheGivenFolders) {
  test::TempFolder folder;
  const XdgFolders xdg{folder.path() / "data", folder.path() / "config"};
  std::filesystem::create_directories(xdg.config_home);
  std::filesystem::create_directories(xdg.data_home / "applications");
  write_text(xdg.config_home / "mimeapps.list", "[Default Applications]\ntext/html=firefox.desktop\n"
                                                "x-scheme-handler/dodovuzov=com.mirva.desk-handler-dodovuzov.desktop;\n");
  // What an earlier version wrote for the scheme goes.
  const auto former = xdg.data_home / "applications" / "com.mirva.desk-handler-dodovuzov.desktop";
  write_text(former, "[Desktop Entry]\n");

  const DesktopEntry entry{"com.mirva.desk", "Mirva Rizi", "/opt/m", {"dodovuzov"}};
  ASSERT_TRUE(register_desktop_scheme(xdg, entry, "dodovuzov", red_square(32)));
  const auto entry_file = xdg.data_home / "applications" / "com.mirva.desk.desktop";
  EXPECT_EQ(read_text(entry_file), desktop_entry_text(entry));
  EXPECT_FALSE(std::filesystem::exists(former));
  const std::string png = read_text(xdg.data_home / "icons/hicolor/32x32/apps/com.mirva.desk.png");
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(read_text(xdg.config_home / "mimeapps.list"),
            "[Default Applications]\ntext/html=firefox.desktop\n"
            "x-scheme-handler/dodovuzov=com.mirva.desk.desktop;\n");

  // A later start from another place rewrites both, and adds no second line.
  const DesktopEntry moved{"com.mirva.desk", "Mirva Rizi", "/usr/bin/m", {"dodovuzov"}};
  ASSERT_TRUE(register_desktop_scheme(xdg, moved, "dodovuzov", std::nullopt));
  EXPECT_EQ(read_text(entry_file), desktop_entry_text(moved));
  EXPECT_EQ(read_text(xdg.config_home / "mimeapps.list"),
            "[Default Applications]\ntext/html=firefox.desktop\n"
            "x-scheme-handler/dodovuzov=com.mirva.desk.desktop;\n");
  // No temporary file is left behind.
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(xdg.config_home)) files += item.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(DesktopRegistration, AnIconWhosePixelsDoNotMatchItsSizeFailsBeforeAnyWrite) {
  test::TempFolder folder;
  const XdgFolders xdg{folder.path() / "data", folder.path() / "config"};
  Image broken = red_square(32);
  broken.rgba.resize(10);
  EXPECT_FALSE(register_desktop_scheme(xdg, {"id", "n", "/m", {"dodovuzov"}}, "dodovuzov", broken).has_value());
  EXPECT_FALSE(std::filesystem::exists(xdg.data_home / "applications" / "id.desktop"));
}

TEST(DesktopRegistration, ALinkedMimeappsListIsWrittenThroughTheLink) {
  test::TempFolder folder;
  const XdgFolders xdg{folder.path() / "data", folder.path() / "config"};
  std::filesystem::create_directories(xdg.config_home);
  write_text(folder.path() / "dotfiles-mimeapps", "[Default Applications]\n");
  std::filesystem::create_symlink(folder.path() / "dotfiles-mimeapps", xdg.config_home / "mimeapps.list");
  ASSERT_TRUE(register_desktop_scheme(xdg, {"id", "n", "/m", {"dodovuzov"}}, "dodovuzov", std::nullopt));
  EXPECT_TRUE(std::filesystem::is_symlink(xdg.config_home / "mimeapps.list"));
  EXPECT_EQ(read_text(folder.path() / "dotfiles-mimeapps"),
            "[Default Applications]\nx-scheme-handler/dodovuzov=id.desktop;\n");
}

TEST(DesktopRegistration, FailsWhenAFolderCannotBeCreated) {
  test::TempFolder folder;
  write_text(folder.path() / "data", "a file, not a folder");
  const XdgFolders xdg{folder.path() / "data", folder.path() / "config"};
  EXPECT_FALSE(register_desktop_scheme(xdg, {"id", "n", "/m", {"dodovuzov"}}, "dodovuzov", std::nullopt).has_value());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "config" / "mimeapps.list"));
}

TEST(XdgFolders, FollowTheEnvironmentWithHomeFallbacks) {
  {
    test::EnvOverride data("XDG_DATA_HOME", "/x/data");
    test::EnvOverride config("XDG_CONFIG_HOME", "/x/config");
    auto folders = user_xdg_folders();
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->data_home, "/x/data");
    EXPECT_EQ(folders->config_home, "/x/config");
  }
  test::EnvOverride data("XDG_DATA_HOME", "relative/ignored");
  test::EnvOverride config("XDG_CONFIG_HOME", "");
  test::EnvOverride home("HOME", "/home/u");
  auto folders = user_xdg_folders();
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->data_home, "/home/u/.local/share");
  EXPECT_EQ(folders->config_home, "/home/u/.config");
}

}  // namespace
}  // namespace skiff::plugins::deep_link
