#!/usr/bin/env bash
# Runs bench_url_parse and Node's built-in URL over the same urltestdata.json inputs, in one
# run, and prints both throughputs and their ratio. Both sides do the same work per input: the
# base URL text is parsed on every call, then the input against it, and the href of each URL
# that parses is read (an input that does not parse is timed with URL.canParse on Node).
# usage: bench/url/compare_node.sh BUILD_DIR [TESTDATA_DIR]
set -euo pipefail
build=${1:?usage: compare_node.sh BUILD_DIR [TESTDATA_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
data=${2:-$here/../../../shared/testdata}/wpt/urltestdata.json
bench="$build/bench/url/bench_url_parse"
[ -x "$bench" ] || { echo "missing $bench (build target bench_url_parse)" >&2; exit 1; }

cpp_json=$("$bench" --benchmark_format=json --benchmark_min_time=1 2>/dev/null)

node_rate=$(node - "$data" <<'JS'
const fs = require("fs");
const cases = JSON.parse(fs.readFileSync(process.argv[2], "utf8")).filter(c => typeof c === "object");
// Inputs that fail are timed with URL.canParse, so that throwing does not count against Node.
const work = cases.map(c => {
  const base = c.base === null ? undefined : c.base;
  let ok = true;
  try { new URL(c.input, base); } catch { ok = false; }
  return { input: c.input, base, ok };
});
// The base, where there is one, is text: Node parses it on every call, as URL objects given as
// base are turned back into text.
function pass() {
  let sink = 0;
  for (const w of work) {
    if (w.ok) sink += new URL(w.input, w.base).href.length;
    else sink += URL.canParse(w.input, w.base) ? 1 : 0;
  }
  return sink;
}
for (let i = 0; i < 200; i++) pass();  // warm-up
let passes = 0;
const start = process.hrtime.bigint();
let elapsed = 0;
while (elapsed < 2e9) {
  pass();
  passes++;
  elapsed = Number(process.hrtime.bigint() - start);
}
console.log((passes * work.length) / (elapsed / 1e9));
JS
)

python3 - "$node_rate" "$(node --version)" <<PY
import json, sys
node = float(sys.argv[1])
rates = {b["name"]: b["items_per_second"] for b in json.loads('''$cpp_json''')["benchmarks"]}
print("work per input, both sides: base text parsed on every call, input parsed against it, href read")
print(f"node {sys.argv[2]} URL:              {node/1e6:8.2f} M URLs/s  (Debian's Node predates the test data:"
      " it refuses some inputs that the data expects to parse)")
r = rates["BM_UrlParseBaseTextAndHref"]
print(f"base::Url::parse + href         {r/1e6:8.2f} M URLs/s  ratio {r/node:5.2f}x")
r = rates["BM_UrlParse"]
print(f"base::Url::parse alone          {r/1e6:8.2f} M URLs/s  (base parsed once, no href: no Node counterpart)")
PY
