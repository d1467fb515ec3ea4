// Runs the web-platform-tests URL data (urltestdata, toascii, percent-encoding) against base::Url.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/form_urlencoded.h"
#include "base/url.h"
#include "base/url_internal.h"
#include "wpt_expectations.h"

namespace {

using nlohmann::json;

// JavaScript hosts turn lone UTF-16 surrogates into U+FFFD before a URL parser sees them; the
// data files contain such escapes, which a strict JSON reader would refuse.
std::string replace_lone_surrogates(const std::string& text) {
  auto hex4 = [&text](size_t at, unsigned& value) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
    value = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
      const char c = text[i];
      unsigned digit;
      if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
      else return false;
      value = value * 16 + digit;
    }
    return true;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned value = 0;
    if (text[i] != '\\') {
      out.push_back(text[i++]);
      continue;
    }
    if (!hex4(i, value)) {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    unsigned low = 0;
    if (value >= 0xD800 && value <= 0xDBFF && hex4(i + 6, low) && low >= 0xDC00 && low <= 0xDFFF) {
      out.append(text, i, 12);
      i += 12;
    } else if (value >= 0xD800 && value <= 0xDFFF) {
      out.append("\\uFFFD");
      i += 6;
    } else {
      out.append(text, i, 6);
      i += 6;
    }
  }
  return out;
}

json load(const std::string& name) {
  std::ifstream file(std::string(MIRVA_WPT_DATA_DIR) + "/" + name);
  if (!file) return json::array();
  std::stringstream text;
  text << file.rdbuf();
  return json::parse(replace_lone_surrogates(text.str()));
}

struct WptCase {
  size_t index;
  json data;
};

void PrintTo(const WptCase& c, std::ostream* os) { *os << c.data.dump(); }

std::vector<WptCase> cases_of(const std::string& name) {
  std::vector<WptCase> cases;
  const json all = load(name);
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].is_object()) cases.push_back({i, all[i]});
  return cases;
}

// A test name from the case's index and its input, reduced to letters, digits and "_".
std::string case_name(const testing::TestParamInfo<WptCase>& info) {
  std::string name(1, 'c');
  name += std::to_string(info.param.index);
  const std::string input = info.param.data.value("input", "");
  std::string tail;
  for (char c : input) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum)
      tail.push_back(c);
    else if (!tail.empty() && tail.back() != '_')
      tail.push_back('_');
    if (tail.size() >= 40) break;
  }
  while (!tail.empty() && tail.back() == '_') tail.pop_back();
  if (!tail.empty()) name += "_" + tail;
  return name;
}

// The cases known to fail, by case_key. None are.
const wpt::Expectations& expected_failures() {
  static const wpt::Expectations none;
  return none;
}

// A case's identity within its data file: the file, its input and its base URL.
std::string case_key(const std::string& file, const json& data) {
  std::string key = file + " " + data.value("input", "");
  if (data.contains("base") && data["base"].is_string()) key += " against " + data["base"].get<std::string>();
  return key;
}

class UrlTestData : public testing::TestWithParam<WptCase> {};

void check_url_case(const json& c) {
  const std::string input = c["input"];
  std::optional<base::Url> base_url;
  if (!c["base"].is_null()) {
    auto parsed_base = base::Url::parse(c["base"].get<std::string>());
    ASSERT_TRUE(parsed_base) << "base: " << parsed_base.error();
    base_url = *parsed_base;
  }
  auto url = base::Url::parse(input, base_url ? &*base_url : nullptr);
  EXPECT_EQ(base::Url::can_parse(input, base_url ? &*base_url : nullptr), !c.value("failure", false));
  // The shortcut for plain URLs makes the very record the state machine makes.
  const auto by_state_machine = base::url_internal::parse_without_shortcut(input, base_url ? &*base_url : nullptr);
  EXPECT_EQ(by_state_machine.has_value(), url.has_value());
  if (by_state_machine && url) {
    EXPECT_TRUE(*by_state_machine == *url) << by_state_machine->href() << " vs " << url->href();
  }
  if (c.value("failure", false)) {
    EXPECT_FALSE(url) << "parsed as " << url->href();
    return;
  }
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->href(), c["href"].get<std::string>());
  if (c.contains("origin")) {
    EXPECT_EQ(url->origin(), c["origin"].get<std::string>());
  }
  EXPECT_EQ(url->protocol(), c["protocol"].get<std::string>());
  EXPECT_EQ(url->username(), c["username"].get<std::string>());
  EXPECT_EQ(url->password(), c["password"].get<std::string>());
  EXPECT_EQ(url->host(), c["host"].get<std::string>());
  EXPECT_EQ(url->hostname(), c["hostname"].get<std::string>());
  EXPECT_EQ(url->port(), c["port"].get<std::string>());
  EXPECT_EQ(url->pathname(), c["pathname"].get<std::string>());
  EXPECT_EQ(url->search(), c["search"].get<std::string>());
  EXPECT_EQ(url->hash(), c["hash"].get<std::string>());
  if (c.contains("searchParams")) {
    const std::string query = url->query().value_or("");
    EXPECT_EQ(base::form_urlencoded::serialize(base::form_urlencoded::parse(query)),
              c["searchParams"].get<std::string>());
  }
  // Serializing and parsing again changes nothing.
  auto reparsed = base::Url::parse(url->href());
  ASSERT_TRUE(reparsed) << reparsed.error();
  EXPECT_EQ(reparsed->href(), url->href());
}

TEST_P(UrlTestData, ParsesAsExpected) {
  const json& c = GetParam().data;
  wpt::run_case(expected_failures(), case_key("urltestdata.json", c), [&] { check_url_case(c); });
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, testing::ValuesIn(cases_of("urltestdata.json")), case_name);

class ToAsciiData : public testing::TestWithParam<WptCase> {};

void check_to_ascii_case(const json& c) {
  const std::string input = c["input"];
  const bool fails = c["output"].is_null();
  const std::string expected = fails ? "" : c["output"].get<std::string>();

  auto url = base::Url::parse("https://" + input + "/x");
  if (fails) {
    EXPECT_FALSE(url) << "parsed as " << url->href();
  } else {
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->host(), expected);
    EXPECT_EQ(url->hostname(), expected);
    EXPECT_EQ(url->pathname(), "/x");
    EXPECT_EQ(url->href(), "https://" + expected + "/x");
  }
  // The host and hostname setters keep the old host when the new one fails.
  for (auto setter : {&base::Url::set_host, &base::Url::set_hostname}) {
    auto target = base::Url::parse("https://x/x");
    ASSERT_TRUE(target);
    (void)((*target).*setter)(input);
    EXPECT_EQ(target->host(), fails ? "x" : expected);
    EXPECT_EQ(target->hostname(), fails ? "x" : expected);
  }
}

TEST_P(ToAsciiData, HostParsesAsExpected) {
  const json& c = GetParam().data;
  wpt::run_case(expected_failures(), case_key("toascii.json", c), [&] { check_to_ascii_case(c); });
}

INSTANTIATE_TEST_SUITE_P(Wpt, ToAsciiData, testing::ValuesIn(cases_of("toascii.json")), case_name);

class PercentEncodingData : public testing::TestWithParam<WptCase> {};

void check_percent_encoding_case(const json& c) {
  const std::string input = c["input"];
  const std::string expected = c["output"]["utf-8"];
  auto url = base::Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->search(), "?" + expected);
  EXPECT_EQ(url->hash(), "#" + expected);
}

TEST_P(PercentEncodingData, QueryAndFragmentEncodeUtf8) {
  const json& c = GetParam().data;
  wpt::run_case(expected_failures(), case_key("percent-encoding.json", c), [&] { check_percent_encoding_case(c); });
}

INSTANTIATE_TEST_SUITE_P(Wpt, PercentEncodingData, testing::ValuesIn(cases_of("percent-encoding.json")),
                         case_name);

TEST(WptData, EveryExpectedFailureNamesACase) {
  std::set<std::string> keys;
  for (const char* file : {"urltestdata.json", "toascii.json", "percent-encoding.json"})
    for (const WptCase& c : cases_of(file)) keys.insert(case_key(file, c.data));
  wpt::expect_all_listed_cases_exist(expected_failures(), keys);
}

TEST(WptData, FilesAreThere) {
  EXPECT_GT(cases_of("urltestdata.json").size(), 800u);
  EXPECT_GT(cases_of("toascii.json").size(), 50u);
  EXPECT_GT(cases_of("percent-encoding.json").size(), 3u);
}

}  // namespace
