// The fifteen permission manifests: names, counts, the naming rule, default-set orders.
#include "config/permission_manifest.h"

#include <gtest/gtest.h>

#include <numeric>

#include "config/access_policy.h"

namespace config {
namespace {

const TextMap<PermissionManifest>& manifests() {
  static const TextMap<PermissionManifest> built = build_permission_manifests();
  return built;
}

std::vector<std::string> default_set(std::string_view name) {
  return manifests().at(std::string(name)).defaultSet->permissions;
}

TEST(PermissionManifests, FifteenNamesInByteOrder) {
  std::vector<std::string> names;
  for (const auto& [name, manifest] : manifests()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                             "core:resources", "core:tray", "core:webview", "core:window", "deep-link",
                                             "notification", "opener", "updater", "window-state"}));
}

TEST(PermissionManifests, EntryAndDefaultSetCounts) {
  struct Count {
    std::string_view name;
    std::size_t entries;
    std::size_t defaults;
  };
  const Count counts[] = {{"core", 0, 9},           {"core:app", 32, 8},     {"core:event", 8, 4},
                          {"core:image", 10, 5},    {"core:menu", 44, 22},   {"core:path", 16, 8},
                          {"core:resources", 2, 1}, {"core:tray", 24, 12},   {"core:webview", 36, 4},
                          {"core:window", 158, 28}, {"deep-link", 8, 1},     {"notification", 34, 17},
                          {"opener", 7, 3},         {"updater", 8, 4},       {"window-state", 6, 3}};
  std::size_t total = 0;
  for (const Count& c : counts) {
    const PermissionManifest& m = manifests().at(std::string(c.name));
    EXPECT_EQ(m.entries.size(), c.entries) << c.name;
    ASSERT_TRUE(m.defaultSet) << c.name;
    EXPECT_EQ(m.defaultSet->permissions.size(), c.defaults) << c.name;
    EXPECT_EQ(m.defaultSet->identifier, "default");
    EXPECT_EQ(m.defaultSet->description, "");
    EXPECT_TRUE(m.namedSets.empty());
    EXPECT_FALSE(m.globalScopeSchema);
    total += m.entries.size();
  }
  EXPECT_EQ(total, 393u);
}

TEST(PermissionManifests, EveryEntryButOneFollowsTheNamingRule) {
  for (const auto& [name, manifest] : manifests()) {
    for (const auto& [id, entry] : manifest.entries) {
      EXPECT_EQ(id, entry.identifier);
      EXPECT_FALSE(entry.description);
      EXPECT_FALSE(entry.platforms);
      EXPECT_FALSE(entry.version);
      EXPECT_FALSE(entry.scope.deny) << id;
      if (name == "opener" && id == "allow-default-urls") continue;
      EXPECT_FALSE(entry.scope.allow) << name << " " << id;
      const auto& allow = entry.commands.allow;
      const auto& deny = entry.commands.deny;
      ASSERT_EQ(allow.size() + deny.size(), 1u) << id;
      const std::string& command = allow.empty() ? deny[0] : allow[0];
      EXPECT_EQ(id, allow.empty() ? deny_identifier(command) : allow_identifier(command));
      // Its twin exists.
      EXPECT_TRUE(manifest.entries.contains(allow.empty() ? allow_identifier(command) : deny_identifier(command)));
    }
  }
}

TEST(PermissionManifests, NamingRuleTurnsEveryUnderscore) {
  EXPECT_EQ(allow_identifier("set_as_windows_menu_for_nsapp"), "allow-set-as-windows-menu-for-nsapp");
  EXPECT_EQ(deny_identifier("set_visible_on_all_workspaces"), "deny-set-visible-on-all-workspaces");
  const PermissionEntry& e = manifests().at("core:window").entries.at("allow-set-visible-on-all-workspaces");
  EXPECT_EQ(e.commands.allow, std::vector<std::string>{"set_visible_on_all_workspaces"});
  EXPECT_TRUE(e.commands.deny.empty());
  const PermissionEntry& d = manifests().at("core:window").entries.at("deny-start-dragging");
  EXPECT_TRUE(d.commands.allow.empty());
  EXPECT_EQ(d.commands.deny, std::vector<std::string>{"start_dragging"});
}

TEST(PermissionManifests, DefaultSetsKeepTheirStoredOrder) {
  EXPECT_EQ(default_set("core"),
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(default_set("core:app"),
            (std::vector<std::string>{"allow-version", "allow-name", "allow-skiff-version", "allow-identifier",
                                      "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                                      "allow-supports-multiple-windows"}));
  EXPECT_EQ(default_set("core:webview"),
            (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                                      "allow-internal-toggle-devtools"}));
  EXPECT_EQ(default_set("opener"),
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
  EXPECT_EQ(default_set("updater"),
            (std::vector<std::string>{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
  const auto path = default_set("core:path");
  EXPECT_EQ(path.front(), "allow-resolve-directory");
  EXPECT_EQ(path[6], "allow-basename");
  EXPECT_EQ(default_set("core:tray").front(), "allow-new");
  const auto window = default_set("core:window");
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window[17], "allow-title");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
  EXPECT_EQ(default_set("notification").front(), "allow-is-permission-granted");
  EXPECT_EQ(default_set("notification").back(), "allow-permission-state");
  EXPECT_EQ(default_set("deep-link"), std::vector<std::string>{"allow-get-current"});
  EXPECT_EQ(default_set("core:resources"), std::vector<std::string>{"allow-close"});
}

TEST(PermissionManifests, DefaultSetsOtherThanCoreNameAllowEntriesOfTheirManifest) {
  for (const auto& [name, manifest] : manifests()) {
    if (name == "core") continue;
    for (const std::string& ref : manifest.defaultSet->permissions) {
      EXPECT_TRUE(ref.starts_with("allow-")) << name << " " << ref;
      EXPECT_TRUE(manifest.entries.contains(ref)) << name << " " << ref;
    }
  }
}

TEST(PermissionManifests, EntriesWalkInByteOrder) {
  const auto& window = manifests().at("core:window").entries;
  auto pos = [&](std::string_view id) { return std::distance(window.begin(), window.find(id)); };
  EXPECT_LT(pos("allow-is-maximizable"), pos("allow-is-maximized"));
  EXPECT_LT(pos("allow-set-focus"), pos("allow-set-focusable"));
  EXPECT_LT(pos("allow-set-size"), pos("allow-set-size-constraints"));
  EXPECT_LT(pos("allow-set-size-constraints"), pos("allow-set-skip-taskbar"));
  EXPECT_EQ(pos("allow-unminimize") + 1, pos("deny-activity-name"));
  const auto& menu = manifests().at("core:menu").entries;
  EXPECT_EQ(std::next(menu.find("allow-remove"))->first, "allow-remove-at");
  EXPECT_EQ(menu.at("allow-remove").commands.allow, std::vector<std::string>{"remove"});
  EXPECT_LT(std::distance(menu.begin(), menu.find("allow-set-as-window-menu")),
            std::distance(menu.begin(), menu.find("allow-set-as-windows-menu-for-nsapp")));
  EXPECT_FALSE(window.contains("default"));
}

TEST(PermissionManifests, OpenerDefaultUrlsCarriesTheUrlScope) {
  const PermissionEntry& e = manifests().at("opener").entries.at("allow-default-urls");
  EXPECT_TRUE(e.commands.allow.empty());
  EXPECT_TRUE(e.commands.deny.empty());
  ASSERT_TRUE(e.scope.allow);
  EXPECT_EQ(nlohmann::json(*e.scope.allow).dump(),
            R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
  EXPECT_FALSE(e.scope.deny);
  EXPECT_EQ(manifests().at("opener").entries.begin()->first, "allow-default-urls");
  // The policy's global scope is the same list.
  EXPECT_EQ(nlohmann::json(build_access_policy()->globalScopes.at("opener").allow), nlohmann::json(*e.scope.allow));
}

TEST(PermissionManifests, NamesakesAreSeparateEntriesOfTheirOwnManifest) {
  for (std::string_view m : {"core:tray", "core:menu", "core:window"}) {
    EXPECT_TRUE(manifests().at(std::string(m)).entries.contains("allow-set-icon")) << m;
  }
  EXPECT_TRUE(manifests().at("notification").entries.contains("allow-show"));
  EXPECT_TRUE(manifests().at("core:window").entries.contains("allow-show"));
}

TEST(InsertReplacing, HandsBackTheReplacedValue) {
  TextMap<PermissionManifest> map;
  PermissionManifest first;
  first.entries.emplace("allow-a", allow_entry("a"));
  EXPECT_FALSE(insert_replacing(map, "core", std::move(first)));
  auto old = insert_replacing(map, "core", PermissionManifest{});
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->entries.contains("allow-a"));
  EXPECT_EQ(map.size(), 1u);
  EXPECT_TRUE(map.at("core").entries.empty());
}

}  // namespace
}  // namespace config
