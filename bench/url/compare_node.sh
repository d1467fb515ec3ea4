#!/usr/bin/env bash
# Runs bench_url_parse and Node's built-in URL over the same urltestdata.json inputs, in one
# run, and prints both throughputs and their ratio.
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

python3 - "$node_rate" <<PY
import json, sys
node = float(sys.argv[1])
rates = {b["name"]: b["items_per_second"] for b in json.loads('''$cpp_json''')["benchmarks"]}
print(f"node URL:                       {node/1e6:8.2f} M URLs/s")
for name, label in [("BM_UrlParse", "base::Url::parse"),
                    ("BM_UrlParseWithBaseText", "parse incl. base text"),
                    ("BM_UrlParseAndHref", "parse + href")]:
    r = rates[name]
    print(f"{label:31s} {r/1e6:8.2f} M URLs/s  ratio {r/node:5.2f}x")
PY
