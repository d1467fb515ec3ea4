// The system proxy resolver's answers in libcurl's terms.
#include "update/system_proxy.h"

#include <gtest/gtest.h>

namespace update {
namespace {

TEST(SystemProxy, FirstUsableAnswerWins) {
  const struct {
    std::vector<std::string> answers;
    std::optional<std::string> proxy;  // nothing: no usable answer
  } cases[] = {
      {{"direct://"}, ""},
      {{"http://proxy.example:3128", "direct://"}, "http://proxy.example:3128"},
      {{"https://u:p@proxy.example:443"}, "https://u:p@proxy.example:443"},
      // GIO's SOCKS 5 and generic SOCKS hand the host name to the proxy.
      {{"socks://proxy.example:1080"}, "socks5h://proxy.example:1080"},
      {{"socks5://proxy.example:1080"}, "socks5h://proxy.example:1080"},
      {{"socks4a://proxy.example:1080"}, "socks4a://proxy.example:1080"},
      {{"socks4://proxy.example:1080"}, "socks4://proxy.example:1080"},
      // Protocols libcurl cannot speak are passed over, in order.
      {{"rtsp://proxy.example:554", "pac+http://wpad/wpad.dat", "direct://", "http://late.example:1"}, ""},
      {{"http://", "junk", "http://proxy.example:8080"}, "http://proxy.example:8080"},
      // A direct connection only when the resolver offers one.
      {{"rtsp://proxy.example:554"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = curl_proxy_from(c.answers);
    const std::string what = c.answers.empty() ? "(none)" : c.answers.front();
    ASSERT_EQ(got.has_value(), c.proxy.has_value()) << what;
    if (c.proxy) {
      EXPECT_EQ(*got, *c.proxy) << what;
    }
  }
}

}  // namespace
}  // namespace update
