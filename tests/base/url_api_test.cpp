// Our own cases for base::Url: origins, hosts as written, dot segments, failure texts, setters.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/percent_encoding.h"
#include "base/url.h"
#include "base/url_internal.h"

namespace {

using base::Url;

Url parse_ok(std::string_view input, const Url* base = nullptr) {
  auto url = Url::parse(input, base);
  EXPECT_TRUE(url) << input << ": " << url.error();
  return url ? *url : Url();
}

struct OriginCase {
  const char* input;
  const char* origin;
};

TEST(UrlOrigin, AsciiSerialization) {
  const OriginCase cases[] = {
      {"https://console.example.com:443/x?y#z", "https://console.example.com"},
      {"HTTPS://Console.Example.COM/", "https://console.example.com"},
      {"http://localhost:8080/a", "http://localhost:8080"},
      {"http://localhost:80/a", "http://localhost"},
      {"wss://[::1]:444/", "wss://[::1]:444"},
      {"file:///C:/Users/x", "null"},
      {"dodovuzov://auth?code=1", "null"},
      {"blob:https://example.com:443/uuid", "https://example.com"},
      {"blob:ftp://example.com/", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ok(c.input).origin(), c.origin) << c.input;
}

TEST(UrlCustomScheme, KeepsHostAndQueryAsWritten) {
  const Url url = parse_ok("dodovuzov://auth?code=AbC%2F1&state=x+y");
  EXPECT_EQ(url.href(), "dodovuzov://auth?code=AbC%2F1&state=x+y");
  EXPECT_EQ(url.scheme(), "dodovuzov");
  EXPECT_FALSE(url.is_special());
  EXPECT_TRUE(url.has_host());
  EXPECT_EQ(url.host_serialized(), "auth");
  EXPECT_EQ(url.pathname(), "");
  EXPECT_EQ(url.query(), "code=AbC%2F1&state=x+y");
  EXPECT_EQ(url.fragment(), std::nullopt);
  // Opaque hosts keep their case; special hosts are lower-cased.
  EXPECT_EQ(parse_ok("dodovuzov://Auth/").host(), "Auth");
  EXPECT_EQ(parse_ok("https://Auth/").host(), "auth");
}

TEST(UrlRawAccessors, TellAbsentFromEmpty) {
  const Url empty = parse_ok("https://a/?#");
  EXPECT_EQ(empty.query(), "");
  EXPECT_EQ(empty.fragment(), "");
  EXPECT_EQ(empty.search(), "");
  EXPECT_EQ(empty.hash(), "");
  const Url none = parse_ok("https://a/");
  EXPECT_EQ(none.query(), std::nullopt);
  EXPECT_EQ(none.fragment(), std::nullopt);
  EXPECT_EQ(parse_ok("https://a:8443/").port_number(), 8443);
  EXPECT_EQ(parse_ok("https://a:443/").port_number(), std::nullopt);
  EXPECT_TRUE(parse_ok("mailto:x@y").has_opaque_path());
  EXPECT_FALSE(parse_ok("mailto:x@y").has_host());
}

struct PathCase {
  const char* input;
  const char* base;
  const char* pathname;
};

TEST(UrlPath, DotSegmentsAndDriveLetters) {
  const PathCase cases[] = {
      {"https://a/b/./c/../d", nullptr, "/b/d"},
      {"https://a/b/c/..", nullptr, "/b/"},
      {"https://a/b/%2e%2E/c", nullptr, "/c"},
      {"https://a/../../x", nullptr, "/x"},
      {"https://a/b\\c", nullptr, "/b/c"},
      {"sc://h/a/../../b", nullptr, "/b"},
      {"../../up", "https://a/b/c/d", "/up"},
      {"./here", "https://a/b/c", "/b/here"},
      {"file:///C:/../x", nullptr, "/C:/x"},
      {"file:///c|/dir", nullptr, "/c:/dir"},
      {"/rooted", "file:///D:/dir/file", "/D:/rooted"},
      // After a file path's first segment the rest is read at once, unless it has dot segments
      // or backslashes; only the first segment may be a drive letter.
      {"file:///C:/a/c|/d", nullptr, "/C:/a/c|/d"},
      {"file:///a/C|/d", nullptr, "/a/C|/d"},
      {"file:///C|/a b/%7e", nullptr, "/C:/a%20b/%7e"},
      {"file:///C:/a/b/../c", nullptr, "/C:/a/c"},
      {"file:///C:/a/../../x", nullptr, "/C:/x"},
      {"file:///C:/a\\b?q", nullptr, "/C:/a/b"},
      {"file:///../C|/x", nullptr, "/C:/x"},
      {"file:///./c|", nullptr, "/c:"},
      {"file:///c|?q", nullptr, "/c:"},
      {"file:c|#f", nullptr, "/c:"},
      {"file:///ab|/c", nullptr, "/ab|/c"},
      {"file:///1:/c", nullptr, "/1:/c"},
  };
  for (const auto& c : cases) {
    std::optional<Url> base;
    if (c.base) base = parse_ok(c.base);
    EXPECT_EQ(parse_ok(c.input, base ? &*base : nullptr).pathname(), c.pathname) << c.input;
  }
}

struct FailureCase {
  const char* input;
  const char* base;
  const char* message;
};

TEST(UrlFailure, MessageNamesTheReason) {
  const FailureCase cases[] = {
      {"", nullptr, "relative URL without a base"},
      {"/path", nullptr, "relative URL without a base"},
      {"other", "mailto:x@y", "relative URL with a cannot-be-a-base base"},
      {"https://", nullptr, "empty host"},
      {"https://user:pass@/", nullptr, "empty host"},
      {"https://a:99999/", nullptr, "invalid port number"},
      {"https://a:8x/", nullptr, "invalid port number"},
      {"https://1.2.3.256/", nullptr, "invalid IPv4 address"},
      {"https://0x100000000/", nullptr, "invalid IPv4 address"},
      {"https://[::1/", nullptr, "invalid IPv6 address"},
      {"https://[1:2:3]/", nullptr, "invalid IPv6 address"},
      {"https://exa mple.com/", nullptr, "invalid domain character"},
      {"https://a%25b/", nullptr, "invalid domain character"},
      {"sc://a<b/", nullptr, "invalid domain character"},
      {"https://\xEF\xBF\xBD.com/", nullptr, "invalid international domain name"},
  };
  for (const auto& c : cases) {
    std::optional<Url> base;
    if (c.base) base = parse_ok(c.base);
    auto url = Url::parse(c.input, base ? &*base : nullptr);
    ASSERT_FALSE(url) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error(), c.message) << c.input;
  }
}

// Inputs at the edges of the parser's shortcut for plain absolute URLs, each also parsed by
// the state machine alone: the two make the same record or both fail.
TEST(UrlPlainShortcut, MatchesTheStateMachineAtItsEdges) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.example.com:8443/a/b.html?q=1&r=2#top", "https://www.example.com:8443/a/b.html?q=1&r=2#top"},
      {"HTTP://EXAMPLE.COM:80/A?B#C", "http://example.com/A?B#C"},
      {"http://EXAMPLE.com/", "http://example.com/"},
      {"ws://h:80", "ws://h/"},
      {"wss://h:80?", "wss://h:80/?"},
      {"ftp://h:/x", "ftp://h/x"},
      {"https://a.b.:443/", "https://a.b./"},
      {"http://0x/", "http://0.0.0.0/"},
      {"http://cafe/", "http://cafe/"},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      {"http://foo.0x./", nullptr},
      {"http://1.2.3.4.5/", nullptr},
      {"ws://h:65536/", nullptr},
      {"http://h/a/../b/./c", "http://h/b/c"},
      {"http://h/a b?c d#e f", "http://h/a%20b?c%20d#e%20f"},
      {"http://h/x?'#`", "http://h/x?%27#%60"},
      {"http://h/a\\b", "http://h/a/b"},
      {"http://h/x ", "http://h/x"},
      {"http://h/\tx\n", "http://h/x"},
      {"http://h///", "http://h///"},
      {"http:///h/", "http://h/"},
      {"http://h#", "http://h/#"},
      {"file://h/x", "file://h/x"},
      // Hosts read sixteen bytes at a time: an upper-case letter or a byte that ends the plain
      // run on either side of a sixteen-byte boundary.
      {"http://abcdefghijklmnopqrstuvwxyz.example/", "http://abcdefghijklmnopqrstuvwxyz.example/"},
      {"http://abcdefghijklmnoP.example/", "http://abcdefghijklmnop.example/"},
      {"http://abcdefghijklmnopQ.example/", "http://abcdefghijklmnopq.example/"},
      {"http://0123456789-.abcd:8080/", "http://0123456789-.abcd:8080/"},
      {"http://abcdefghijklmno@p.example/", "http://abcdefghijklmno@p.example/"},
      {"http://abcdefghijklmnop_q.example/", "http://abcdefghijklmnop_q.example/"},
      {"http://abcdefghijklmnop\xC3\xA9.example/", "http://xn--abcdefghijklmnop-qqb.example/"},
      {"http://abcdefghijklmn[]op.example/", nullptr},
      {"http://abcdefghijklmnopq.1/", nullptr},
  };
  const Url base = parse_ok("http://base/dir/file");
  for (const auto& [input, href] : cases) {
    for (const Url* against : {static_cast<const Url*>(nullptr), &base}) {
      auto url = Url::parse(input, against);
      auto by_state_machine = base::url_internal::parse_without_shortcut(input, against);
      ASSERT_EQ(url.has_value(), href != nullptr) << input;
      ASSERT_EQ(by_state_machine.has_value(), url.has_value()) << input;
      if (!url) continue;
      EXPECT_EQ(url->href(), href) << input;
      EXPECT_TRUE(*url == *by_state_machine) << input << ": " << by_state_machine->href();
    }
  }
}

TEST(UrlHosts, Ipv4AndIpv6Forms) {
  EXPECT_EQ(parse_ok("http://0x7f.1/").host(), "127.0.0.1");
  EXPECT_EQ(parse_ok("http://0177.0.0.1/").host(), "127.0.0.1");
  EXPECT_EQ(parse_ok("http://2130706433/").host(), "127.0.0.1");
  EXPECT_EQ(parse_ok("http://[0:0:0:0:0:ffff:192.168.0.1]/").host(), "[::ffff:c0a8:1]");
  EXPECT_EQ(parse_ok("http://[1:0:0:2:0:0:0:3]/").host(), "[1:0:0:2::3]");
  EXPECT_EQ(parse_ok("https://b\xC3\xBC" "cher.de/").host(), "xn--bcher-kva.de");
}

TEST(UrlSetters, ProtocolFollowsTheSchemeRules) {
  Url url = parse_ok("http://a:443/p");
  ASSERT_TRUE(url.set_protocol("https"));
  EXPECT_EQ(url.href(), "https://a/p");  // 443 is now the default
  ASSERT_TRUE(url.set_protocol("sc"));   // special to non-special is refused
  EXPECT_EQ(url.href(), "https://a/p");
  Url custom = parse_ok("sc://a/p");
  ASSERT_TRUE(custom.set_protocol("other+x:ignored"));
  EXPECT_EQ(custom.href(), "other+x://a/p");
}

TEST(UrlSetters, HostHostnameAndPort) {
  Url url = parse_ok("https://a/p");
  ASSERT_TRUE(url.set_host("B.example:8080"));
  EXPECT_EQ(url.href(), "https://b.example:8080/p");
  // A bad port after a good host: the host stays, as the standard's host setter does.
  auto bad_port = url.set_host("c.example:99999");
  ASSERT_FALSE(bad_port);
  EXPECT_EQ(bad_port.error(), "invalid port number");
  EXPECT_EQ(url.host(), "c.example:8080");
  EXPECT_FALSE(url.set_hostname("d.example:1"));
  EXPECT_EQ(url.hostname(), "c.example");
  EXPECT_FALSE(url.set_host(""));  // a special URL needs a host
  EXPECT_EQ(url.hostname(), "c.example");

  ASSERT_TRUE(url.set_port("9090stuff"));
  EXPECT_EQ(url.port(), "9090");
  ASSERT_TRUE(url.set_port("443"));
  EXPECT_EQ(url.port(), "");
  EXPECT_FALSE(url.set_port("x1"));
  ASSERT_TRUE(url.set_port(""));
  EXPECT_EQ(url.port_number(), std::nullopt);

  Url opaque = parse_ok("mailto:x@y");
  auto no_host = opaque.set_host("a");
  ASSERT_FALSE(no_host);
  EXPECT_EQ(no_host.error(), "a cannot-be-a-base URL doesn\u2019t have a host to set");
}

TEST(UrlSetters, CredentialsPathSearchHashHref) {
  Url url = parse_ok("https://a/p");
  ASSERT_TRUE(url.set_username("us er"));
  ASSERT_TRUE(url.set_password("p@ss:"));
  EXPECT_EQ(url.href(), "https://us%20er:p%40ss%3A@a/p");
  ASSERT_TRUE(url.set_pathname("x y/../z"));
  EXPECT_EQ(url.pathname(), "/z");
  ASSERT_TRUE(url.set_search("?q=a b#c"));
  EXPECT_EQ(url.search(), "?q=a%20b%23c");
  ASSERT_TRUE(url.set_hash("#f g"));
  EXPECT_EQ(url.hash(), "#f%20g");
  ASSERT_TRUE(url.set_search(""));
  ASSERT_TRUE(url.set_hash(""));
  EXPECT_EQ(url.href(), "https://us%20er:p%40ss%3A@a/z");

  Url file = parse_ok("file:///tmp/x");
  ASSERT_TRUE(file.set_username("u"));  // ignored: file URLs have no credentials
  EXPECT_EQ(file.href(), "file:///tmp/x");

  auto bad = url.set_href("no scheme");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "relative URL without a base");
  EXPECT_EQ(url.href(), "https://us%20er:p%40ss%3A@a/z");
  ASSERT_TRUE(url.set_href("sc:x ?q"));
  ASSERT_TRUE(url.set_search(""));
  EXPECT_EQ(url.href(), "sc:x%20");  // the space before "?" was encoded, so it survives
}

TEST(UrlOverride, NewRecordCanonicalizesComponents) {
  Url port;
  port.assign_scheme("https");
  ASSERT_TRUE(port.parse_with_override("443", Url::State::Port));
  EXPECT_EQ(port.port_number(), std::nullopt);
  Url hostname;
  ASSERT_TRUE(hostname.parse_with_override("Ex%41mple", Url::State::Hostname));
  EXPECT_EQ(hostname.hostname(), "Ex%41mple");
  Url path;
  ASSERT_TRUE(path.parse_with_override("/a/./b c/..", Url::State::PathStart));
  EXPECT_EQ(path.pathname(), "/a/");
}

TEST(PercentEncoding, ComponentSetMatchesEncodeUriComponent) {
  EXPECT_EQ(base::utf8_percent_encode("a b/\xC3\xA9?~!'()*;,", base::PercentEncodeSet::Component),
            "a%20b%2F%C3%A9%3F~!'()*%3B%2C");
  EXPECT_EQ(base::percent_decode("%41%4g%%2"), "A%4g%%2");
}

TEST(UrlSchemes, DefaultPortsAndSpecialSchemes) {
  EXPECT_EQ(base::default_port("https"), 443);
  EXPECT_EQ(base::default_port("wss"), 443);
  EXPECT_EQ(base::default_port("http"), 80);
  EXPECT_EQ(base::default_port("ftp"), 21);
  EXPECT_EQ(base::default_port("file"), std::nullopt);
  EXPECT_EQ(base::default_port("dodovuzov"), std::nullopt);
  EXPECT_TRUE(base::is_special_scheme("file"));
  EXPECT_FALSE(base::is_special_scheme("HTTP"));
}

}  // namespace
