// Throughput of base::Url::parse over every input of the web-platform-tests urltestdata.json.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/url.h"

namespace {

struct Input {
  std::string input;
  std::optional<std::string> base_text;
  std::optional<base::Url> base;
  bool parses = false;  // whether the input parses against its base
};

// The data holds lone UTF-16 surrogate escapes; a JavaScript host turns them into U+FFFD, and
// so does this.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto value_at = [&text](size_t i) -> long {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    return std::strtol(text.substr(i + 2, 4).c_str(), nullptr, 16);
  };
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out.push_back(text[i++]);
      continue;
    }
    const long v = value_at(i);
    if (v < 0) {
      out.append(text, i, 2);
      i += 2;
    } else if (v >= 0xD800 && v <= 0xDBFF && value_at(i + 6) >= 0xDC00 && value_at(i + 6) <= 0xDFFF) {
      out.append(text, i, 12);
      i += 12;
    } else {
      out.append(v >= 0xD800 && v <= 0xDFFF ? std::string("\\uFFFD") : text.substr(i, 6));
      i += 6;
    }
  }
  return out;
}

const std::vector<Input>& inputs() {
  static const std::vector<Input> all = [] {
    std::vector<Input> out;
    std::ifstream file(std::string(MIRVA_WPT_DATA_DIR) + "/urltestdata.json");
    std::stringstream text;
    text << file.rdbuf();
    for (const auto& c : nlohmann::json::parse(replace_lone_surrogates(text.str()))) {
      if (!c.is_object()) continue;
      Input in{c["input"].get<std::string>(), std::nullopt, std::nullopt};
      if (!c["base"].is_null()) {
        in.base_text = c["base"].get<std::string>();
        if (auto b = base::Url::parse(*in.base_text)) in.base = *b;
      }
      in.parses = (!in.base_text || in.base) && base::Url::parse(in.input, in.base ? &*in.base : nullptr);
      out.push_back(std::move(in));
    }
    return out;
  }();
  return all;
}

// Every input against its base, parsed once beforehand; the parser alone.
void BM_UrlParse(benchmark::State& state) {
  const auto& all = inputs();
  for (auto _ : state) {
    for (const Input& in : all) {
      auto url = base::Url::parse(in.input, in.base ? &*in.base : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_UrlParse);

// What compare_node.sh times on both sides: as `new URL(input, base).href` does it, the base
// text is parsed on every call, then the input against it, and the href of each URL that parses
// is read. Node's URL takes its base as text (a URL object given as base is turned back into
// text and parsed again), so this is the like-for-like figure. An input that does not parse is
// timed with can_parse, as the Node side times it with URL.canParse (so that neither side pays
// for making an error).
void BM_UrlParseBaseTextAndHref(benchmark::State& state) {
  const auto& all = inputs();
  for (auto _ : state) {
    std::size_t sink = 0;
    for (const Input& in : all) {
      const auto parse_and_read_href = [&](const base::Url* base) {
        if (!in.parses) {
          sink += base::Url::can_parse(in.input, base) ? 1 : 0;
        } else if (auto url = base::Url::parse(in.input, base)) {
          sink += url->href().size();
        }
      };
      if (!in.base_text) {
        parse_and_read_href(nullptr);
      } else if (auto parsed_base = base::Url::parse(*in.base_text)) {
        parse_and_read_href(&*parsed_base);
      }
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_UrlParseBaseTextAndHref);

}  // namespace

// The inputs are read before any benchmark runs, so that a profile of one benchmark (e.g.
// callgrind's --toggle-collect) holds only its own work.
int main(int argc, char** argv) {
  inputs();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
