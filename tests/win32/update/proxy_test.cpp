// The proxy environment variables as the Windows client reads them.
#include <gtest/gtest.h>

#include <map>

#include "update/win32_system_proxy.h"

namespace update {
namespace {

TEST(Win32NoProxy, NamesTheHostAndItsSubdomains) {
  const struct {
    const char* list;
    const char* host;
    bool names;
  } cases[] = {
      {"updates.test", "updates.test", true},
      {"updates.test", "UPDATES.test", true},
      {".test", "updates.test", true},
      {"test", "updates.test", true},
      {"test", "latest", false},
      {"dates.test", "updates.test", false},
      {"a.example, updates.test ,b", "updates.test", true},
      {"*", "anything", true},
      {"", "updates.test", false},
  };
  for (const auto& c : cases) EXPECT_EQ(no_proxy_names(c.list, c.host), c.names) << c.list << " " << c.host;
}

TEST(Win32EnvironmentProxy, UpperCaseFirstThenLowerThenAllProxy) {
  using Env = std::map<std::string, std::string>;
  const struct {
    Env env;
    const char* scheme;
    std::optional<std::wstring> proxy;  // nothing: the variables name none
  } cases[] = {
      {{}, "https", std::nullopt},
      {{{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", "http://lower:2"}}, "https", L"upper:1"},
      {{{"https_proxy", "http://lower:2/"}}, "https", L"lower:2"},
      {{{"HTTP_PROXY", "http://plain:3"}}, "https", std::nullopt},
      {{{"HTTP_PROXY", "plain:3"}}, "http", L"plain:3"},
      {{{"ALL_PROXY", "http://user:pw@all:4"}}, "https", L"all:4"},
      {{{"HTTPS_PROXY", "http://p:5"}, {"NO_PROXY", "updates.test"}}, "https", L""},
      {{{"HTTPS_PROXY", "http://p:5"}, {"no_proxy", ".test"}}, "https", L""},
  };
  for (const auto& c : cases) {
    const EnvironmentReader read = [&](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    const auto route = environment_proxy_route(c.scheme, "updates.test", read);
    ASSERT_EQ(route.has_value(), c.proxy.has_value());
    if (!route) continue;
    ASSERT_TRUE(*route);
    EXPECT_EQ((*route)->proxy, *c.proxy);
  }
  const EnvironmentReader socks = [](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "HTTPS_PROXY") return "socks5://s:1080";
    return std::nullopt;
  };
  const auto refused = environment_proxy_route("https", "updates.test", socks);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
}

}  // namespace
}  // namespace update
