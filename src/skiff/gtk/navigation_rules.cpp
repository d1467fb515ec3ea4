#include "skiff/gtk/navigation_rules.h"

#include <filesystem>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "skiff/gtk/glib_handles.h"

namespace skiff::gtk {
namespace {

// A literal inside a content-rule regular expression.
std::string regex_literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".*+?^$()[]{}|\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The URL as WebKit hands it to its rules: scheme, "://", optional user
// information, host, the port unless it is the default, path, then
// optional query and fragment.
std::string url_filter(const NavigationClaim& claim) {
  std::string port = claim.any_port ? "(:[0-9]+)?" : claim.port.empty() ? "" : ":" + regex_literal(claim.port);
  return "^" + regex_literal(claim.scheme) + "://([^/?#@]*@)?" + regex_literal(claim.host) + port +
         regex_literal(claim.path) + "([?#].*)?$";
}

struct Compilation {
  std::filesystem::path folder;
  std::function<void(Result<WebKitUserContentFilter*>)> done;
};

void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Compilation> compilation(static_cast<Compilation*>(data));
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  GErrorPtr owned(error);
  g_object_unref(store);
  // The compiled rules are mapped into memory; the file is not needed again.
  std::error_code ignored;
  std::filesystem::remove_all(compilation->folder, ignored);
  if (filter == nullptr) {
    compilation->done(std::unexpected(std::string("the navigation rules do not compile: ") +
                                      (owned ? owned->message : "unknown error")));
    return;
  }
  compilation->done(filter);
  webkit_user_content_filter_unref(filter);
}

}  // namespace

std::string navigation_rules_json(const std::vector<NavigationClaim>& claims) {
  auto rules = nlohmann::json::array();
  for (const auto& claim : claims) {
    rules.push_back({{"trigger",
                      {{"url-filter", url_filter(claim)},
                       {"url-filter-is-case-sensitive", true},
                       {"resource-type", {"document"}},
                       {"load-context", {"top-frame"}}}},
                     {"action", {{"type", "block"}}}});
  }
  return rules.dump();
}

void compile_navigation_rules(const std::vector<NavigationClaim>& claims,
                              std::function<void(Result<WebKitUserContentFilter*>)> done) {
  GError* error = nullptr;
  GCharPtr folder(g_dir_make_tmp("skiff-navigation-XXXXXX", &error));
  GErrorPtr owned(error);
  if (!folder) {
    done(std::unexpected(std::string("no folder for the navigation rules: ") + owned->message));
    return;
  }
  const std::string source = navigation_rules_json(claims);
  GBytesPtr bytes(g_bytes_new(source.data(), source.size()));
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.get());
  auto* compilation = new Compilation{folder.get(), std::move(done)};
  webkit_user_content_filter_store_save(store, "navigation", bytes.get(), nullptr, on_saved, compilation);
}

}  // namespace skiff::gtk
