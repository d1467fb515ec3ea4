#!/usr/bin/env bash
# Runs bench_url_parse and Node's built-in URL over the same urltestdata.json inputs and prints
# both throughputs and their ratio. Both sides do the same work per input: the base URL text is
# parsed on every call, then the input against it, and the href of each URL that parses is read
# (an input that does not parse is timed with URL.canParse on Node).
# The machine may be shared, so the two sides take turns for several rounds (ROUNDS, default 5)
# and the medians are compared; the spread of the per-round ratios is printed beside them. Each
# side warms up for half a second before it is timed.
# usage: bench/url/compare_node.sh BUILD_DIR [WPT_DATA_DIR]
set -euo pipefail
build=${1:?usage: compare_node.sh BUILD_DIR [WPT_DATA_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
data=${2:-$here/../../tests/base/wpt}/urltestdata.json
rounds=${ROUNDS:-5}
bench="$build/bench/url/bench_url_parse"
[ -x "$bench" ] || { echo "missing $bench (build target bench_url_parse)" >&2; exit 1; }

node_script=$(mktemp)
trap 'rm -f "$node_script"' EXIT
cat >"$node_script" <<'JS'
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
// Warm-up, as long as the C++ side's (--benchmark_min_warmup_time): the JIT settles and the
// processor leaves any idle clock before the timing starts.
const warm = process.hrtime.bigint();
while (Number(process.hrtime.bigint() - warm) < 0.5e9) pass();
let passes = 0;
const start = process.hrtime.bigint();
let elapsed = 0;
while (elapsed < 1e9) {
  pass();
  passes++;
  elapsed = Number(process.hrtime.bigint() - start);
}
console.log((passes * work.length) / (elapsed / 1e9));
JS

results=()
for ((round = 0; round < rounds; round++)); do
  cpp_json=$("$bench" --benchmark_format=json --benchmark_min_warmup_time=0.5 --benchmark_min_time=0.5 2>/dev/null)
  node_rate=$(node "$node_script" "$data")
  results+=("$(python3 -c 'import json, sys
rates = {b["name"]: b["items_per_second"] for b in json.load(sys.stdin)["benchmarks"]}
print(rates["BM_UrlParseBaseTextAndHref"], rates["BM_UrlParse"], sys.argv[1])' "$node_rate" <<<"$cpp_json")")
done

python3 - "$(node --version)" "${results[@]}" <<'PY'
import statistics, sys
rounds = [tuple(map(float, r.split())) for r in sys.argv[2:]]
href, alone, node = (statistics.median(column) for column in zip(*rounds))
ratios = sorted(r[0] / r[2] for r in rounds)
print(f"work per input, both sides: base text parsed on every call, input parsed against it, href read"
      f" (median of {len(rounds)} alternating rounds)")
label = f"node {sys.argv[1]} URL:"
print(f"{label:<32}{node/1e6:8.2f} M URLs/s  (Debian's Node predates the test data:"
      " it refuses some inputs that the data expects to parse)")
print(f"{'base::Url::parse + href':<32}{href/1e6:8.2f} M URLs/s  ratio {href/node:5.2f}x"
      f"  (per round {ratios[0]:.2f}x to {ratios[-1]:.2f}x)")
print(f"{'base::Url::parse alone':<32}{alone/1e6:8.2f} M URLs/s  (base parsed once, no href: no Node counterpart)")
PY
