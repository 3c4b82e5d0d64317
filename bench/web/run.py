#!/usr/bin/env python3
"""The offline page's size and how fast it is ready, in headless Chromium
(Debian's, through Selenium), from disk with the network off:

  bench/web/run.py [--page build/wasm/web/talvern.html] [--loads 15]

Per load: first contentful paint, and ready to calculate (the module
compiled, the labels in place: the page's own "talvern-ready" mark), both
from the start of navigation; then one calculation through the page (the
entries read, the eight results, the intervals and the picture) timed in
the page. Prints the median and the range of each, and beside them, loaded
in turn with the page, the same figures for a bare page of one heading: on a
busy machine the difference says more than either.

Then the table of studies, for tables of --table-rows rows (six entries and
an id, means, SDs and sizes varying): pasted and read (talvern-cli's rows
with the extras, the first page of rows and its forest plot shown), and the
CSV talvern-cli writes for it, without and with the extras, each timed in
the page --table-runs times after one run to warm up.
"""
import argparse
import gzip
import pathlib
import statistics
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests/web"))
from page_tests import start_browser  # noqa: E402  (the tests' browser, same flags)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default="build/wasm/web/talvern.html")
    parser.add_argument("--loads", type=int, default=15)
    parser.add_argument("--table-rows", default="1000,10000")
    parser.add_argument("--table-runs", type=int, default=5)
    args = parser.parse_args()
    page = pathlib.Path(args.page).resolve()
    data = page.read_bytes()
    print(f"page: {len(data)} bytes ({len(data) / 1024:.0f} KiB), {len(gzip.compress(data, 9)) / 1024:.0f} KiB gzipped")

    bare = pathlib.Path(tempfile.mkdtemp()) / "bare.html"
    bare.write_text('<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Bare</title></head>'
                    '<body><h1>Bare</h1><script>performance.mark("talvern-ready")</script></body></html>')

    driver = start_browser()
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 1280, "height": 900, "deviceScaleFactor": 1, "mobile": False})
    names = ("first contentful paint", "ready to calculate", "one calculation")
    figures = {(target, name): [] for target in ("page", "bare page") for name in names}
    try:
        for _ in range(args.loads):
            for target, path in (("page", page), ("bare page", bare)):
                driver.get("about:blank")
                driver.get(path.as_uri())
                times = driver.execute_async_script("""
                    const done = arguments[arguments.length - 1];
                    const measure = () => {
                      const ready = performance.getEntriesByName('talvern-ready')[0];
                      const paint = performance.getEntriesByName('first-contentful-paint')[0];
                      if (!ready || !paint) return setTimeout(measure, 10);
                      const form = document.getElementById('entries');
                      if (!form) return done([paint.startTime, ready.startTime]);
                      const entries = ['100', '15', '20', '110', '15', '20'];
                      entries.forEach((v, i) => { document.getElementById('entry-' + i).value = v; });
                      const start = performance.now();
                      form.requestSubmit();
                      done([paint.startTime, ready.startTime, performance.now() - start]);
                    };
                    measure();""")
                for name, value in zip(names, times):
                    figures[(target, name)].append(value)
        for rows in (int(n) for n in args.table_rows.split(",")):
            time_table(driver, page, rows, args.table_runs)
    finally:
        driver.quit()
    for (target, name), values in figures.items():
        if values:
            print(f"{target}, {name}: median {statistics.median(values):.1f} ms"
                  f" (from {min(values):.1f} to {max(values):.1f}), {len(values)} loads")
    print(f"load average at the end: {pathlib.Path('/proc/loadavg').read_text().split()[0]}")

def study_table(rows):
    """A table of `rows` comparisons in talvern-cli's columns."""
    lines = ["id,m1,sd1,n1,m2,sd2,n2"]
    lines += [f"Study {i},{100 + i % 7},{15 + i % 5},{20 + i % 30},{110 - i % 11},{15 + i % 3},{20 + i % 17}"
              for i in range(rows)]
    return "\n".join(lines) + "\n"


def time_table(driver, page, rows, runs):
    driver.set_script_timeout(1800)
    driver.get(page.as_uri())
    times = driver.execute_async_script("""
        const [text, runs, done] = arguments;
        const wait = () => {
          if (document.documentElement.dataset.tableReady !== 'true') return setTimeout(wait, 10);
          const timed = (f) => { const start = performance.now(); f(); return performance.now() - start; };
          const options = (extras) => Object.assign(tableOptions(), {extras});
          const figures = {read: [], csv: [], 'csv with extras': []};
          for (let run = 0; run <= runs; ++run) {
            const read = timed(() => {
              document.getElementById('table-text').value = text;
              document.getElementById('table-read').click();
            });
            const csv = timed(() => calculator.module.tableCsv(text, options(false)));
            const extras = timed(() => calculator.module.tableCsv(text, options(true)));
            if (run === 0) continue;  // the first warms the WebAssembly up
            figures.read.push(read);
            figures.csv.push(csv);
            figures['csv with extras'].push(extras);
          }
          done(figures);
        };
        wait();""", study_table(rows), runs)
    for name, values in times.items():
        print(f"table of {rows} rows, {name}: median {statistics.median(values):.0f} ms"
              f" (from {min(values):.0f} to {max(values):.0f}), {len(values)} runs")


if __name__ == "__main__":
    main()
