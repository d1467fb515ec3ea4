// Runs the web-platform-tests URL Pattern data (urlpatterntestdata.json) against base::UrlPattern, one test per case.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/url.h"
#include "base/url_pattern.h"
#include "wpt_expectations.h"

namespace {

using nlohmann::json;

// The cases known to fail, by case_key. None are.
const wpt::Expectations& expected_failures() {
  static const wpt::Expectations none;
  return none;
}

// JavaScript hands lone UTF-16 surrogates to URLPattern as U+FFFD (USVString);
// the data file holds such escapes, which a strict JSON reader refuses.
std::string replace_lone_surrogates(const std::string& text) {
  const auto surrogate_at = [&text](std::size_t at, bool high) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
    const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 2])));
    const char e = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 3])));
    if (d != 'd') return false;
    return high ? (e >= '8' && e <= '9') || e == 'a' || e == 'b' : e >= 'c' && e <= 'f';
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (surrogate_at(i, true)) {
      if (surrogate_at(i + 6, false)) {
        out.append(text, i, 12);
        i += 11;
      } else {
        out += "\\ufffd";
        i += 5;
      }
      continue;
    }
    if (surrogate_at(i, false)) {
      out += "\\ufffd";
      i += 5;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

const json& test_data() {
  static const json data = [] {
    std::ifstream in(std::string(MIRVA_WPT_DATA_DIR) + "/urlpatterntestdata.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return json::parse(replace_lone_surrogates(ss.str()));
  }();
  return data;
}

const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

base::UrlPatternInit init_from_json(const json& j) {
  base::UrlPatternInit init;
  const auto member = [&j](const char* key) -> std::optional<std::string> {
    if (!j.contains(key)) return std::nullopt;
    return j[key].get<std::string>();
  };
  init.protocol = member("protocol");
  init.username = member("username");
  init.password = member("password");
  init.hostname = member("hostname");
  init.port = member("port");
  init.pathname = member("pathname");
  init.search = member("search");
  init.hash = member("hash");
  init.base_url = member("baseURL");
  return init;
}

std::optional<std::string> init_member(const base::UrlPatternInit& init, std::string_view component) {
  if (component == "protocol") return init.protocol;
  if (component == "username") return init.username;
  if (component == "password") return init.password;
  if (component == "hostname") return init.hostname;
  if (component == "port") return init.port;
  if (component == "pathname") return init.pathname;
  if (component == "search") return init.search;
  return init.hash;
}

const std::string& pattern_component(const base::UrlPattern& p, std::string_view component) {
  if (component == "protocol") return p.protocol();
  if (component == "username") return p.username();
  if (component == "password") return p.password();
  if (component == "hostname") return p.hostname();
  if (component == "port") return p.port();
  if (component == "pathname") return p.pathname();
  if (component == "search") return p.search();
  return p.hash();
}

const base::UrlPatternComponentResult& result_component(const base::UrlPatternResult& r, std::string_view c) {
  if (c == "protocol") return r.protocol;
  if (c == "username") return r.username;
  if (c == "password") return r.password;
  if (c == "hostname") return r.hostname;
  if (c == "port") return r.port;
  if (c == "pathname") return r.pathname;
  if (c == "search") return r.search;
  return r.hash;
}

// What the URL API's getter for `component` gives, without its separator.
std::string base_url_component(const base::Url& url, std::string_view component) {
  if (component == "protocol") return url.scheme();
  if (component == "hostname") return url.hostname();
  if (component == "port") return url.port();
  if (component == "pathname") return url.pathname();
  if (component == "search") return url.search().empty() ? "" : url.search().substr(1);
  if (component == "hash") return url.hash().empty() ? "" : url.hash().substr(1);
  return "";
}

// The components whose presence in a pattern dictionary stops `component`
// from being inherited from the base URL.
std::vector<std::string> earlier_components(std::string_view component) {
  if (component == "hostname") return {"protocol"};
  if (component == "port") return {"protocol", "hostname"};
  if (component == "pathname") return {"protocol", "hostname", "port"};
  if (component == "search") return {"protocol", "hostname", "port", "pathname"};
  if (component == "hash") return {"protocol", "hostname", "port", "pathname", "search"};
  return {};
}

struct Constructed {
  std::expected<base::UrlPattern, std::string> pattern;
  bool constructor_throws_by_signature = false;
};

std::expected<base::UrlPattern, std::string> construct(const json& args) {
  base::UrlPatternOptions options;
  std::vector<json> positional;
  for (const json& a : args) positional.push_back(a);
  // A trailing options dictionary.
  if (!positional.empty() && positional.back().is_object() && positional.back().contains("ignoreCase")) {
    options.ignore_case = positional.back()["ignoreCase"].get<bool>();
    positional.pop_back();
  }
  // An options dictionary in the base URL's place (with a third argument) is a TypeError.
  if (positional.size() > 2 && positional[1].is_object()) return std::unexpected("options in place of the base URL");
  if (positional.empty()) return base::UrlPattern::create({}, options);
  if (positional[0].is_string()) {
    std::optional<std::string> base;
    if (positional.size() > 1) base = positional[1].get<std::string>();
    return base::UrlPattern::parse(positional[0].get<std::string>(), base, options);
  }
  // A dictionary with a separate base URL argument is a TypeError.
  if (positional.size() > 1 && positional[1].is_string()) return std::unexpected("base URL given with a dictionary");
  return base::UrlPattern::create(init_from_json(positional[0]), options);
}

// A case's identity: its pattern arguments and its inputs.
std::string case_key(const json& entry) {
  return "pattern " + entry["pattern"].dump() + (entry.contains("inputs") ? " inputs " + entry["inputs"].dump() : "");
}

void check_case(const json& entry) {
  auto pattern = construct(entry["pattern"]);
  const json expected_obj = entry.value("expected_obj", json::object());
  if (expected_obj == "error") {
    EXPECT_FALSE(pattern.has_value()) << "constructed, expected an error";
    return;
  }
  ASSERT_TRUE(pattern.has_value()) << pattern.error();

  // The compiled pattern string of every component.
  const json& args = entry["pattern"];
  std::optional<base::Url> base_url;
  if (!args.empty() && args[0].is_object() && args[0].contains("baseURL")) {
    auto u = base::Url::parse(args[0]["baseURL"].get<std::string>());
    if (u) base_url = *u;
  } else if (args.size() > 1 && args[1].is_string()) {
    auto u = base::Url::parse(args[1].get<std::string>());
    if (u) base_url = *u;
  }
  for (const char* component : kComponents) {
    std::optional<std::string> expected;
    const std::vector<std::string> empty_components =
        entry.value("exactly_empty_components", std::vector<std::string>{});
    if (expected_obj.contains(component)) {
      expected = expected_obj[component].get<std::string>();
    } else if (std::find(empty_components.begin(), empty_components.end(), component) != empty_components.end()) {
      expected = "";
    } else if (!args.empty() && args[0].is_object()) {
      const json& dict = args[0];
      const auto earlier = earlier_components(component);
      const bool blocked =
          std::any_of(earlier.begin(), earlier.end(), [&dict](const std::string& c) { return dict.contains(c); });
      const bool inheritable = std::string_view(component) != "username" && std::string_view(component) != "password";
      if (dict.contains(component) && !dict[component].get<std::string>().empty()) {
        expected = dict[component].get<std::string>();
      } else if (base_url && inheritable && !blocked) {
        expected = base_url_component(*base_url, component);
      } else {
        expected = "*";
      }
    }
    if (expected) {
      EXPECT_EQ(pattern_component(*pattern, component), *expected) << "component " << component;
    }
  }

  if (!entry.contains("inputs")) return;
  const json& inputs = entry["inputs"];
  const json& expected_match = entry["expected_match"];
  const bool dict_with_base = !inputs.empty() && inputs[0].is_object() && inputs.size() > 1;
  if (expected_match == "error") {
    EXPECT_TRUE(dict_with_base) << "only a dictionary with a base URL throws here";
    return;
  }
  ASSERT_FALSE(dict_with_base);

  std::optional<base::UrlPatternResult> result;
  bool tested = false;
  if (inputs.empty()) {
    tested = pattern->test(base::UrlPatternInit{});
    result = pattern->exec(base::UrlPatternInit{});
  } else if (inputs[0].is_object()) {
    const auto init = init_from_json(inputs[0]);
    tested = pattern->test(init);
    result = pattern->exec(init);
  } else {
    std::optional<std::string> base;
    if (inputs.size() > 1) base = inputs[1].get<std::string>();
    const std::string url = inputs[0].get<std::string>();
    tested = pattern->test(url, base);
    result = pattern->exec(url, base);
  }
  EXPECT_EQ(tested, !expected_match.is_null()) << "test()";
  if (expected_match.is_null()) {
    EXPECT_FALSE(result.has_value()) << "exec() matched";
    return;
  }
  ASSERT_TRUE(result.has_value()) << "exec() did not match";

  // The inputs as given.
  const json& expected_inputs = expected_match.contains("inputs") ? expected_match["inputs"] : inputs;
  ASSERT_EQ(result->inputs.size(), std::max<std::size_t>(expected_inputs.size(), inputs.empty() ? 1 : 0));
  for (std::size_t i = 0; i < expected_inputs.size(); ++i) {
    const auto& got = result->inputs[i];
    if (expected_inputs[i].is_string()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(got));
      EXPECT_EQ(std::get<std::string>(got), expected_inputs[i].get<std::string>());
    } else {
      ASSERT_TRUE(std::holds_alternative<base::UrlPatternInit>(got));
      const auto want = init_from_json(expected_inputs[i]);
      for (const char* component : kComponents) {
        EXPECT_EQ(init_member(std::get<base::UrlPatternInit>(got), component), init_member(want, component));
      }
    }
  }

  // Each component's input and groups.
  const std::vector<std::string> exactly_empty =
      entry.value("exactly_empty_components", std::vector<std::string>{});
  for (const char* component : kComponents) {
    std::string want_input;
    std::map<std::string, std::optional<std::string>> want_groups;
    if (expected_match.contains(component)) {
      const json& c = expected_match[component];
      want_input = c["input"].get<std::string>();
      for (const auto& [name, value] : c["groups"].items()) {
        want_groups[name] = value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
      }
    } else if (std::find(exactly_empty.begin(), exactly_empty.end(), component) == exactly_empty.end()) {
      want_groups["0"] = "";
    }
    const auto& got = result_component(*result, component);
    EXPECT_EQ(got.input, want_input) << "exec() input of " << component;
    std::map<std::string, std::optional<std::string>> got_groups(got.groups.begin(), got.groups.end());
    EXPECT_EQ(got_groups, want_groups) << "exec() groups of " << component;
  }
}

class UrlPatternWpt : public testing::TestWithParam<int> {};

TEST_P(UrlPatternWpt, Case) {
  const json& entry = test_data()[static_cast<std::size_t>(GetParam())];
  const std::string key = case_key(entry);
  SCOPED_TRACE(key);
  wpt::run_case(expected_failures(), key, [&] { check_case(entry); });
}

TEST(UrlPatternWptData, EveryExpectedFailureNamesACase) {
  std::set<std::string> keys;
  for (const json& entry : test_data()) keys.insert(case_key(entry));
  wpt::expect_all_listed_cases_exist(expected_failures(), keys);
}

INSTANTIATE_TEST_SUITE_P(Data, UrlPatternWpt, testing::Range(0, static_cast<int>(test_data().size())),
                         [](const testing::TestParamInfo<int>& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Case%03d", info.param);
                           return std::string(name);
                         });

}  // namespace
