#!/usr/bin/env python3
"""Prints the table of bench/run from Google Benchmark's JSON output of admin_cli_bench: the median
MB/s (10^6 bytes per second) of each decoder on each input, and ours/this, our speed divided by the
decoder's. A run without repetitions has no median; its single figure stands in."""
import json
import sys

DECODERS = ["ours", "nlohmann", "rapidjson", "simdjson", "boost_json", "memcpy", "copy_records"]
INPUTS = ["registry", "x1000"]


def main(path):
    with open(path) as f:
        data = json.load(f)
    rate = {}
    counters = {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            continue
        kind = b.get("aggregate_name", "") if b.get("run_type") == "aggregate" else "single"
        if kind not in ("median", "single"):
            continue
        _, decoder, input_ = b["run_name"].split("/")
        if kind == "single" and (decoder, input_) in rate:
            continue
        rate[decoder, input_] = b["bytes_per_second"] / 1e6
        counters[decoder, input_] = (b.get("allocs/record"), b.get("kept/record"))

    def cell(decoder, input_):
        value = rate.get((decoder, input_))
        ours = rate.get(("ours", input_))
        if value is None:
            return f"{'-':>10} {'-':>9}"
        ratio = f"{ours / value:9.2f}" if ours else f"{'-':>9}"
        return f"{value:10.1f} {ratio}"

    header = "".join(f" {i + ' MB/s':>10} {'ours/this':>9}" for i in INPUTS)
    print(f"{'decoder':<13}{header}   allocs/record (kept/record)")
    for decoder in DECODERS:
        allocs = counters.get((decoder, "registry"), (None, None))
        alloc_text = "" if allocs[0] is None else f"   {allocs[0]:.2f} ({allocs[1]:.2f})"
        row = "".join(" " + cell(decoder, i) for i in INPUTS)
        print(f"{decoder:<13}{row}{alloc_text}")
    # The targets: ours against the fastest peer of the same run, and against copying the records.
    peers = [d for d in DECODERS if d not in ("ours", "memcpy", "copy_records")]
    lines = []
    for input_, floor in (("registry", 1.2), ("x1000", 1.0)):
        ours = rate.get(("ours", input_))
        speeds = [(rate[p, input_], p) for p in peers if (p, input_) in rate]
        if ours and speeds:
            best, name = max(speeds)
            lines.append(f"{input_}: ours / fastest peer ({name}) {ours / best:.2f} (target at least {floor})")
    ours, copy = rate.get(("ours", "registry")), rate.get(("copy_records", "registry"))
    if ours and copy:
        lines.append(f"registry: ours / copy_records {100 * ours / copy:.0f} % (target at least 35 %)")
    if lines:
        print("\n" + "\n".join(lines))
    context = data.get("context", {})
    print(f"\n{context.get('date', '')}, {context.get('num_cpus', '?')} CPUs, "
          f"load average {context.get('load_avg', '?')}; medians of "
          f"{'repetitions' if any('aggregate_name' in b for b in data['benchmarks']) else 'one run each'} (CPU time)")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: bench/table.py BENCHMARK_JSON")
    main(sys.argv[1])
