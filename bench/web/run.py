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

Then the table of studies, for files of --table-rows rows (an id, the six
entries varying and a column passed through, about 52 bytes a row): opened
and read in the page's worker (the counts, the first hundred rows and their
forest plot shown), and the CSV talvern-cli writes for it written again from
the file, each timed --table-runs times after one run to warm up, with the
longest task on the page's main thread, the largest gap between the ticks of
a 20 ms timer there, and the peak resident memory of the browser's renderer
processes (the page and its worker).
"""
import argparse
import gzip
import pathlib
import statistics
import sys
import tempfile
import time

from selenium.webdriver.common.by import By

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests/web"))
from page_tests import start_browser  # noqa: E402  (the tests' browser, same flags)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default="build/wasm/web/talvern.html")
    parser.add_argument("--loads", type=int, default=15)
    parser.add_argument("--table-rows", default="10000,1000000")
    parser.add_argument("--table-runs", type=int, default=3)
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

def study_file(rows, folder):
    """A file of `rows` comparisons in talvern-cli's columns, with an id and
    a column passed through (about 52 bytes a row)."""
    path = pathlib.Path(folder) / f"studies-{rows}.csv"
    with path.open("w", encoding="ascii", newline="\n") as out:
        out.write("id,m1,sd1,n1,m2,sd2,n2,arm\n")
        for i in range(rows):
            out.write(f"Study {i:07d} ({1970 + i % 50}),{100 + i % 13}.{i % 10},{10 + i % 7},{10 + i % 50},"
                      f"{98 + i % 17}.{i % 9},{9 + i % 11},{12 + i % 40},arm {'ABC'[i % 3]}\n")
    return path


def renderer_memory():
    """The resident memory of the browser's renderer processes (the page and its worker), in bytes."""
    total = 0
    for process in pathlib.Path("/proc").iterdir():
        try:
            if b"--type=renderer" not in (process / "cmdline").read_bytes():
                continue
            for line in (process / "status").read_text().splitlines():
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1]) * 1024
        except (OSError, ValueError):
            continue
    return total


def watch(driver, until, seconds):
    """Polls `until` (a script returning true when done) and the renderers'
    memory every 0.1 s; returns the largest memory seen."""
    peak = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        peak = max(peak, renderer_memory())
        if driver.execute_script(until):
            return peak
        time.sleep(0.1)
    raise TimeoutError(until)


MAIN_THREAD_WATCH = """
    window.benchLongest = 0;
    window.benchGap = 0;
    let last = performance.now();
    setInterval(() => { const now = performance.now(); benchGap = Math.max(benchGap, now - last); last = now; }, 20);
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) benchLongest = Math.max(benchLongest, entry.duration);
    }).observe({type: 'longtask'});
    window.benchStart = performance.now();
"""

DONE = "return studies.busy === '' && tableWorker.pending.size === 0 && studies.read !== null"


def time_table(driver, page, rows, runs):
    """A file of `rows` opened in the page: read in the worker with progress
    (the counts, the first hundred rows and their forest plot shown), then
    its CSV written again from the file; each timed from the page's side,
    with the longest task the main thread ran, the largest gap between two
    ticks of a 20 ms timer there, and the renderers' peak resident memory."""
    driver.set_script_timeout(1800)
    folder = tempfile.mkdtemp()
    path = study_file(rows, folder)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
    figures = {"read": [], "csv": []}
    for run in range(runs + 1):
        driver.get("about:blank")
        driver.get(page.as_uri())
        watch(driver, "return document.documentElement.dataset.tableReady === 'true'", 60)
        base = renderer_memory()
        driver.execute_script(MAIN_THREAD_WATCH)
        driver.find_element(By.ID, "table-file").send_keys(str(path))
        peak = watch(driver, DONE, 1800)
        read = driver.execute_script("return [performance.now() - benchStart, benchLongest, benchGap]")
        driver.execute_script(MAIN_THREAD_WATCH + """
            window.benchSaved = null;
            const made = URL.createObjectURL;
            URL.createObjectURL = (blob) => { benchSaved = performance.now() - benchStart; return made(blob); };
            document.getElementById('table-download').click();""")
        peak = max(peak, watch(driver, "return benchSaved !== null", 1800))
        csv = driver.execute_script("return [benchSaved, benchLongest, benchGap]")
        if run == 0:
            continue  # the first warms the browser's caches up
        figures["read"].append(read + [peak, base])
        figures["csv"].append(csv + [peak, base])
    size = path.stat().st_size / 1e6
    for name, values in figures.items():
        times = [v[0] for v in values]
        print(f"{rows:,} rows ({size:.1f} MB), {name}: median {statistics.median(times):.0f} ms"
              f" (from {min(times):.0f} to {max(times):.0f}), {len(values)} runs; longest main-thread task"
              f" {max(v[1] for v in values):.0f} ms, largest timer gap {max(v[2] for v in values):.0f} ms;"
              f" renderers' peak memory {max(v[3] for v in values) / 2**20:.0f} MiB"
              f" (at the start {min(v[4] for v in values) / 2**20:.0f} MiB)")


if __name__ == "__main__":
    main()
