#!/usr/bin/env python3
"""The offline page in a real browser: Debian's Chromium, headless, driven by
Selenium through chromium-driver, with the network switched off.

  page_tests.py --page build/wasm/web/talvern.html --cli build/dev/cli/talvern-cli \
      --screenshots build/wasm/web/screenshots

The page is the third party of the window's comparison with talvern-cli: the
rows of tests/number_text/same_text_rows.tsv typed into the page give talvern-cli's texts
under --window-rules, refusals included; the number text rows of
tests/number_text/tie_rows.tsv come out of the page's module as they do natively.
The table of studies: each fixture file talvern-cli's tests read, opened or
pasted into the page with the same options, gives a download of the same
bytes as talvern-cli's output, the same rows and the same refusals. Then the
keyboard, the screen reader's view, the colour schemes and zoom, and
axe-core's accessibility rules.
"""
import argparse
import base64
import csv
import io
import json
import math
import pathlib
import re
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ROOT = pathlib.Path(__file__).resolve().parents[2]
ARGS = argparse.Namespace()
ENTRY_OPTIONS = ["--m1", "--sd1", "--n1", "--m2", "--sd2", "--n2"]
WORKED_EXAMPLE = ["100", "15", "20", "110", "15", "20"]
TABLE_DATA = ROOT / "tests/cli/data"
MAPPED = "id=study,m1=mean_c,sd1=sd_c,n1=n_c,m2=mean_t,sd2=sd_t,n2=n_t"
# The fixtures of talvern-cli's own tests (tests/cli), each with the options
# of those tests (and a few more), and how the page takes it in. Every
# download is talvern-cli's output byte for byte, the extras too: the
# statistics compute the same bits in WebAssembly as natively
# (stats/portable_math, stats/student_t.h; tools/same_bits shows it function by
# function).
TABLE_CASES = [
    ("studies.csv", [], "open"),
    ("studies.csv", ["-x", "--ci", "normal", "--correction", "exact", "--level", "90"], "open"),
    ("studies.csv", ["--window-rules", "-x"], "open"),
    ("studies.csv", ["--window-rules", "-x", "--correction", "exact", "--ci", "none"], "open"),
    ("studies.csv", ["-x", "--correction", "table"], "paste"),
    ("studies.csv", [], "paste"),
    ("studies.csv", ["--spreadsheet-safe", "-x"], "open"),
    ("mixed_sources.csv", ["-x", "--correction", "exact"], "open"),
    ("mixed_sources.csv", ["--mean-ci-level", "90"], "open"),   # the means' intervals turned into SDs
    ("control_byte.csv", [], "open"),
    ("not_utf8.csv", [], "open"),
    ("mapped.tsv", ["--map", MAPPED], "open"),
    ("mapped.tsv", ["--map", MAPPED, "-x"], "paste"),  
    ("three.lf.csv", [], "open"),
    ("three.crlf.csv", [], "open"),
    ("three.cr.csv", [], "open"),
    ("three.utf16le.txt", [], "open"),
    ("three.utf16be.txt", [], "open"),
    ("three.rownames.csv", [], "open"),
    ("three.semicolon.csv", ["--decimal-comma"], "open"),
    ("three.semicolon.csv", ["--delimiter", "semicolon", "--decimal-comma"], "open"),
    ("three.semicolon.csv", [], "open"),                  # a refused row
    ("three.semicolon.csv", ["-d", "comma"], "open"),     # a header without the columns
    ("unclosed_quote.csv", [], "open"),                   # reading stops after a row
    ("three.utf32le.txt", [], "open"),
    ("three.utf16le-nobom.txt", [], "open"),
    ("studies.csv", ["--map", "m2=m1"], "open"),          # a column to two keys
    ("mapped.tsv", ["--map", "m1=mean_c,m2=mean_c"], "open"),
]
DELIMITERS = {"auto": "", "comma": ",", ",": ",", "tab": "\t", "semicolon": ";", ";": ";"}


def shared_rows():
    """(name, six entries) from tests/number_text/same_text_rows.tsv."""
    rows = []
    for line in (ROOT / "tests/number_text/same_text_rows.tsv").read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        assert len(fields) == 7, line
        rows.append((fields[0], fields[1:]))
    return rows


def tie_rows():
    """(value, mask, text) from tests/number_text/tie_rows.tsv, as number_text_tests reads them."""
    rows = []
    for line in (ROOT / "tests/number_text/tie_rows.tsv").read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            value, mask, text = line.split("\t")
            rows.append((float(value), mask, text))
    assert rows, "no rows found in tests/number_text/tie_rows.tsv"
    return rows


def cli(entries, *options):
    """talvern-cli's exit status and text for one comparison under the window's rules: its
    results, or when it refuses, its message (which it writes on standard error)."""
    args = [ARGS.cli, "--window-rules", *options]
    args += [f"{option}={text}" for option, text in zip(ENTRY_OPTIONS, entries)]
    run = subprocess.run(args, capture_output=True, text=True, encoding="utf-8", check=False)
    return run.returncode, run.stdout if run.returncode == 0 else run.stderr


def cli_value(text, label):
    """The value on talvern-cli's line labelled `label`, or None."""
    for line in text.splitlines():
        if line.startswith(label + " "):
            return line[len(label):].strip()
    return None


def page_table_options(args):
    """The page's table options for talvern-cli's `args`."""
    options = {"delimiter": "", "decimalComma": False, "windowRules": False, "extras": False, "ci": "noncentral-t",
               "correction": "", "level": "95", "meanCiLevel": "95", "map": [], "spreadsheetSafe": False}
    args = list(args)
    while args:
        arg = args.pop(0)
        if arg in ("-x", "--extras"):
            options["extras"] = True
        elif arg == "--window-rules":
            options["windowRules"] = True
        elif arg == "--decimal-comma":
            options["decimalComma"] = True
        elif arg == "--spreadsheet-safe":
            options["spreadsheetSafe"] = True
        elif arg in ("-d", "--delimiter"):
            options["delimiter"] = DELIMITERS[args.pop(0)]
        elif arg == "--level":
            options["level"] = args.pop(0)
        elif arg == "--mean-ci-level":
            options["meanCiLevel"] = args.pop(0)
        elif arg == "--ci":
            options["ci"] = args.pop(0)
        elif arg == "--correction":
            options["correction"] = args.pop(0)
        elif arg == "--map":
            options["map"] += [item.split("=") for item in args.pop(0).split(",")]
        else:
            raise ValueError(arg)
    return options


# talvern-cli's words for its options, and the page's for its controls: the
# same refusal names the control the page has.
PAGE_WORDS = [
    ("name the columns to use with --map", "choose the columns to use under Columns of the table"),
    ("option --map", "Columns of the table"),
    ("give --delimiter", "choose the Delimiter"),
    ("(and --decimal-comma", "(and tick Decimal comma"),
    ("give --decimal-comma", "tick Decimal comma"),
    ("With --decimal-comma", "With Decimal comma ticked"),
]


def page_words(message):
    """talvern-cli's message as the page words it."""
    for cli_words, page in PAGE_WORDS:
        message = message.replace(cli_words, page)
    return message


def cli_table(args, data):
    """talvern-cli's exit status, output bytes and message (without its name) for a table."""
    run = subprocess.run([ARGS.cli, *args, "-"], input=data, capture_output=True, check=False)
    err = run.stderr.decode("utf-8")
    return run.returncode, run.stdout, err.removeprefix("talvern-cli: ").rstrip("\n")


def jsonl_rows(data):
    """The rows of talvern-cli's JSON Lines."""
    return [json.loads(line) for line in data.decode("utf-8").splitlines() if line]


def csv_rows(data):
    """The rows of talvern-cli's CSV, as dictionaries."""
    return list(csv.DictReader(io.StringIO(data.decode("utf-8", errors="replace"), newline="")))


def twenty_studies():
    """A table of twenty studies: one refused, one with its pooled SD only."""
    lines = ["id,m1,sd1,n1,m2,sd2,n2"]
    for i in range(20):
        m1, m2 = ("", "") if i == 7 else ("100", f"{100 + (i * 7) % 23 - 6:.1f}")
        n1 = "-4" if i == 12 else str(12 + (i * 5) % 40)
        lines.append(f"Study {i + 1:02d} ({2000 + i}),{m1},15,{n1},{m2},{14 + i % 4},{15 + (i * 3) % 35}")
    return ("\n".join(lines) + "\n").encode("utf-8")


def start_browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-extensions", "--hide-scrollbars", "--force-color-profile=srgb",
                     "--user-data-dir=" + tempfile.mkdtemp(prefix="talvern-chromium-")):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                           {"offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
    return driver


class PageTest(unittest.TestCase):
    driver = None

    @classmethod
    def setUpClass(cls):
        cls.driver = start_browser()
        cls.url = pathlib.Path(ARGS.page).resolve().as_uri()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        self.set_view(1280, 900, 1, "light")
        self.driver.get(self.url)
        WebDriverWait(self.driver, 10).until(
            lambda d: d.execute_script("return document.documentElement.dataset.ready === 'true'"))

    # --- driving the page ---------------------------------------------------

    def set_view(self, width, height, scale, scheme, media=""):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"media": media, "features": [{"name": "prefers-color-scheme", "value": scheme}]})

    def field(self, i):
        return self.driver.find_element(By.ID, f"entry-{i}")

    def enter(self, entries):
        """Clears the page, fills the entries and calculates, in one step
        (test_keyboard_alone types and presses the keys)."""
        self.driver.execute_script("""
            document.getElementById('clear').click();
            arguments[0].forEach((text, i) => {
              const field = document.getElementById('entry-' + i);
              field.value = text;
              field.dispatchEvent(new Event('input', {bubbles: true}));
            });
            document.getElementById('entries').requestSubmit();""", entries)

    def page_state(self):
        return self.driver.execute_script("""
            const text = (selector) => Array.from(document.querySelectorAll(selector), (e) => e.textContent);
            const refusal = document.getElementById('refusal');
            const focused = document.activeElement;
            const label = focused && focused.id ? document.querySelector(`label[for="${focused.id}"]`) : null;
            return {
              labels: text('#results dt'), results: text('#results dd'),
              refusal: refusal.hidden ? null : refusal.textContent,
              focusedLabel: label ? label.textContent : null,
              invalid: Array.from(document.querySelectorAll('[aria-invalid="true"]'), (e) => e.id),
              intervals: Object.fromEntries(Array.from(document.querySelectorAll('#intervals td[data-field]'),
                                                       (e) => [e.dataset.field, e.textContent])),
              heading: document.getElementById('interval-heading').textContent,
              report: document.getElementById('report').textContent,
              method: document.getElementById('method').textContent,
            };""")

    # --- the calculator -----------------------------------------------------

    def test_shared_rows_as_talvern_cli_writes_them(self):
        for name, entries in shared_rows():
            with self.subTest(name):
                self.enter(entries)
                page = self.page_state()
                status, text = cli(entries, "--extras")
                if status != 0:
                    message = page["refusal"]
                    self.assertTrue(message, "the page computed what talvern-cli refused")
                    cli_message = text.strip()
                    self.assertTrue(cli_message == message or cli_message.endswith(": " + message),
                                    f"{cli_message!r} | {message!r}")
                    # The entry at fault is named first in the message, focused and marked.
                    self.assertTrue(page["focusedLabel"] and message.startswith(page["focusedLabel"] + " "),
                                    f"focus on {page['focusedLabel']!r} for {message!r}")
                    self.assertEqual(len(page["invalid"]), 1)
                    self.assertEqual(page["results"], [""] * 8)
                    self.assertEqual(page["report"], "")
                    continue
                self.assertIsNone(page["refusal"])
                for label, shown in zip(page["labels"], page["results"]):
                    self.assertEqual(shown, cli_value(text, label) or "", label)
                complete = all(page["results"])
                self.assertEqual(page["intervals"]["cohenDInterval"], cli_value(text, "Cohen's d 95% CI") or "")
                self.assertEqual(page["intervals"]["unbiasedDInterval"],
                                 cli_value(text, "Unbiased d 95% CI") or "")
                self.assertEqual(page["intervals"]["u3"], cli_value(text, "Cohen's U3") or "")
                self.assertEqual(page["intervals"]["overlap"], cli_value(text, "Overlap") or "")
                if complete:
                    self.assertEqual(page["method"], cli_value(text, "CI method"))
                else:
                    # No interval: "CI method:" says why rather than standing empty.
                    self.assertTrue(page["method"].startswith("none: "), page["method"])
                if complete:
                    self.assert_report(page["report"], "95", text, "Cohen's d 95% CI")
                else:
                    self.assertEqual(page["report"], "")

    def assert_report(self, report, level, text, interval_label):
        match = re.fullmatch(r"d = (-?\d+\.\d\d), " + re.escape(level) + r"% CI \[(-?\d+\.\d\d), (-?\d+\.\d\d)\]",
                             report)
        self.assertTrue(match, report)
        # Two decimals of the same numbers talvern-cli writes with three.
        lower, upper = re.findall(r"[-+]?\d+\.\d+", cli_value(text, interval_label))
        for shown, precise in zip(match.groups(), (cli_value(text, "Cohen's d"), lower, upper)):
            self.assertLessEqual(abs(float(shown) - float(precise)), 0.0051, report)

    def test_level_chosen(self):
        self.enter(WORKED_EXAMPLE)
        for level in ("90", "99.9", "80"):
            with self.subTest(level):
                self.driver.find_element(By.CSS_SELECTOR, f'#level option[value="{level}"]').click()
                page = self.page_state()
                _, text = cli(WORKED_EXAMPLE, "--extras", "--level", level)
                self.assertEqual(page["heading"], f"{level}% CI")
                self.assertEqual(page["intervals"]["cohenDInterval"], cli_value(text, f"Cohen's d {level}% CI"))
                self.assertEqual(page["intervals"]["unbiasedDInterval"], cli_value(text, f"Unbiased d {level}% CI"))
                self.assert_report(page["report"], level, text, f"Cohen's d {level}% CI")

    def test_copy_report(self):
        self.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": self.url, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        self.enter(WORKED_EXAMPLE)
        self.driver.find_element(By.ID, "copy").click()
        WebDriverWait(self.driver, 5).until(lambda d: "Report copied" in d.execute_script(
            "return document.getElementById('status').textContent"))
        copied = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1]; navigator.clipboard.readText().then(done, (e) => done(String(e)));")
        self.assertEqual(copied, self.page_state()["report"])

    def test_number_text_rows(self):
        for value, mask, expected in tie_rows():
            with self.subTest(value=value, mask=mask):
                shown = self.driver.execute_script("return calculator.module.format(arguments[0], arguments[1])",
                                                   value, mask)
                self.assertEqual(shown, expected)

    def test_changed_entries_clear_the_results(self):
        # "CI method:" says there is nothing yet, before and after results.
        self.assertTrue(self.page_state()["method"].startswith("none: "))
        self.enter(WORKED_EXAMPLE)
        self.assertTrue(all(self.page_state()["results"]))
        self.field(2).send_keys("1")
        page = self.page_state()
        self.assertEqual(page["results"], [""] * 8)
        self.assertEqual(page["report"], "")
        self.assertTrue(page["method"].startswith("none: "), page["method"])
        # A refusal goes as soon as the entry at fault changes.
        self.enter(["x"] + WORKED_EXAMPLE[1:])
        self.assertIsNotNone(self.page_state()["refusal"])
        self.field(0).send_keys(Keys.BACKSPACE)
        page = self.page_state()
        self.assertIsNone(page["refusal"])
        self.assertEqual(page["invalid"], [])

    # --- the picture ------------------------------------------------------------

    def picture_state(self):
        return self.driver.execute_script("""
            const svg = document.querySelector('#picture-frame svg');
            const text = pictureText();
            const parsed = text ? new DOMParser().parseFromString(text, 'image/svg+xml') : null;
            return {
              present: svg !== null,
              texts: svg ? Array.from(svg.querySelectorAll('text'), (e) => e.textContent) : [],
              desc: svg ? svg.querySelector('desc').textContent : null,
              labelledBy: svg ? svg.getAttribute('aria-labelledby') : null,
              caption: document.getElementById('picture-description').textContent,
              download: !document.getElementById('download-picture').disabled,
              fileParses: parsed !== null && parsed.querySelector('parsererror') === null
                          && parsed.documentElement.localName === 'svg'
                          && !text.includes('var('),
            };""")

    def test_picture_follows_the_results(self):
        for name, entries in [("worked example", WORKED_EXAMPLE),
                              ("negative difference", ["24.1", "6.2", "35", "21.8", "5.9", "33"])]:
            with self.subTest(name):
                self.enter(entries)
                picture = self.picture_state()
                _, text = cli(entries, "--extras")
                self.assertTrue(picture["present"] and picture["download"] and picture["fileParses"])
                # Written on it: talvern-cli's texts for the same comparison; where
                # the SDs differ, U3, the overlap and the CLES are the curves' as
                # drawn instead (test_overlap_of_the_curves_drawn).
                equal_sds = entries[1] == entries[4]
                for label, written in (("Cohen's d", "d"), ("Cohen's U3", "U3"), ("Overlap", "Overlap"),
                                       ("CLES", "CLES")):
                    if written == "d" or equal_sds:
                        self.assertIn(f"{written} = {cli_value(text, label)}", picture["texts"])
                # Described in words, for screen readers and in the caption.
                self.assertEqual(picture["desc"], picture["caption"])
                d = cli_value(text, "Cohen's d")
                self.assertIn(f"Cohen's d is {d}", picture["desc"])
                self.assertIn("below" if d.startswith("-") else "above", picture["desc"])
                self.assertEqual(picture["labelledBy"].split(), ["picture-svg-title", "picture-svg-desc"])
        # No picture beside changed entries, nor for a partial outcome.
        self.field(0).send_keys("1")
        self.assertFalse(self.picture_state()["present"])
        self.enter(["", "10", "20", "", "12", "25"])
        picture = self.picture_state()
        self.assertFalse(picture["present"] or picture["download"])
        self.assertEqual(picture["caption"], "")

    # --- the table of studies ---------------------------------------------------

    def open_table(self, data, args, how="open"):
        """Sets the page's options for talvern-cli's `args`, then opens `data`
        as a file or pastes it, and maps the columns --map names."""
        options = page_table_options(args)
        self.driver.execute_script("""
            const o = arguments[0];
            const set = (id, property, value) => {
              const control = document.getElementById(id);
              control[property] = value;
              if (control[property] !== value) throw new Error(id + ' has no ' + value);
              control.dispatchEvent(new Event('change'));
            };
            studies.input = null;
            const correction = document.getElementById('table-correction');
            delete correction.dataset.chosen;
            set('table-delimiter', 'value', o.delimiter);
            set('table-decimal-comma', 'checked', o.decimalComma);
            set('table-window-rules', 'checked', o.windowRules);
            set('table-extras', 'checked', o.extras);
            set('table-ci', 'value', o.ci);
            if (o.correction !== '') set('table-correction', 'value', o.correction);
            set('table-level', 'value', o.level);
            set('table-mean-ci-level', 'value', o.meanCiLevel);
            set('table-spreadsheet-safe', 'checked', o.spreadsheetSafe);
            for (const select of document.querySelectorAll('#table-map select')) select.value = '';""", options)
        if how == "paste":
            self.driver.execute_script("""
                document.getElementById('table-text').value = arguments[0];
                document.getElementById('table-read').click();""", data.decode("utf-8"))
        else:
            path = pathlib.Path(self.tmp) / "table.csv"
            path.write_bytes(data)
            chooser = self.driver.find_element(By.ID, "table-file")
            self.driver.execute_script("arguments[0].value = ''", chooser)
            chooser.send_keys(str(path))
        self.wait_table()
        for key, column in options["map"]:
            self.driver.execute_script("""
                const select = document.getElementById('map-' + arguments[0]);
                select.value = arguments[1];
                select.dispatchEvent(new Event('change'));""", key, column)
            self.wait_table()

    def wait_table(self, seconds=20):
        """Waits for the table's worker to be done: the table read and its rows shown."""
        WebDriverWait(self.driver, seconds).until(lambda d: d.execute_script(
            "return studies.input !== null && studies.busy === '' && tableWorker.pending.size === 0"))

    def table_state(self):
        return self.driver.execute_script("""
            const error = document.getElementById('table-error');
            return {
              error: error.hidden ? null : error.textContent,
              download: !document.getElementById('table-download').disabled,
              head: Array.from(document.querySelectorAll('#table-results thead th'), (e) => e.textContent),
              rows: Array.from(document.querySelectorAll('#table-results tbody tr'), (tr) => ({
                fault: tr.classList.contains('fault'),
                mark: tr.querySelector('.fault-mark') ? tr.querySelector('.fault-mark').textContent : null,
                cells: Array.from(tr.children, (c) => c.textContent)})),
              forest: document.querySelector('#forest-frame svg') !== null,
            };""")

    def download_csv(self, seconds=20, button="table-download"):
        """Clicks Download CSV (or `button`) and returns the file's bytes."""
        folder = pathlib.Path(tempfile.mkdtemp(dir=self.tmp))
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(folder)})
        self.driver.find_element(By.ID, button).click()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            done = [f for f in folder.iterdir() if not f.name.endswith(".crdownload")]
            if done:
                time.sleep(0.2)
                return done[0].read_bytes()
            time.sleep(0.1)
        self.fail("no download")

    def setup_tmp(self):
        self.tmp = tempfile.mkdtemp(prefix="talvern-table-")

    def test_table_as_talvern_cli(self):
        """Each fixture: the download is talvern-cli's output, byte for
        byte; the rows shown are its
        rows (a refused row marked, with its message); a table it cannot read
        is the same refusal."""
        self.setup_tmp()
        for name, args, how in TABLE_CASES:
            with self.subTest(file=name, args=args, how=how):
                data = (TABLE_DATA / name).read_bytes()
                status, out, message = cli_table(args, data)
                self.open_table(data, args, how)
                page = self.table_state()
                if status == 2:  # talvern-cli refuses the table or stops reading it
                    self.assertEqual(page["error"], page_words(message))
                    self.assertNotIn("--", page["error"])
                    self.assertFalse(page["download"])
                else:
                    self.assertIsNone(page["error"])
                    download = self.download_csv()
                    self.assertEqual(download, out)
                # The rows shown: talvern-cli's own, as its JSON Lines give them.
                expected = jsonl_rows(cli_table([*args, "-f", "jsonl"], data)[1])
                self.assertEqual(len(page["rows"]), len(expected))
                d_column = page["head"].index("Cohen's d")
                for shown, row in zip(page["rows"], expected):
                    cells = shown["cells"]
                    self.assertEqual(cells[:5], [str(row["line"]), row["id"] or "",
                                                 ("\u26a0 " if row["kind"] == "Rejected" else "") + row["kind"],
                                                 page_words(row["message"] or ""), row["source"] or ""])
                    self.assertNotIn("--", cells[3])
                    # A refused row is marked by more than colour: a sign, its kind, its message.
                    self.assertEqual(shown["fault"], row["kind"] == "Rejected")
                    self.assertEqual(shown["mark"] is not None, row["kind"] == "Rejected")
                    if row["cohen_d"] is None:
                        self.assertEqual(cells[d_column], "")
                    else:
                        self.assertLessEqual(abs(float(cells[d_column]) - row["cohen_d"]), 0.0005)
                self.assertEqual(page["forest"], bool(expected))

    def test_table_columns_mapped_by_choice(self):
        """A header with other names: refused, the columns' choice opened;
        each key's select offers the header's columns; once chosen, the rows."""
        self.setup_tmp()
        data = (TABLE_DATA / "mapped.tsv").read_bytes()
        self.open_table(data, [])
        _, _, message = cli_table([], data)
        state = self.driver.execute_script("""
            return {open: document.getElementById('table-columns').open,
                    error: document.getElementById('table-error').textContent,
                    choices: Array.from(document.getElementById('map-m1').options, (o) => o.value)};""")
        self.assertTrue(state["open"])
        self.assertEqual(state["error"], page_words(message))
        self.assertEqual(state["choices"], ["", "study", "mean_c", "sd_c", "n_c", "mean_t", "sd_t", "n_t"])
        self.open_table(data, ["--map", MAPPED])
        self.assertIsNone(self.table_state()["error"])
        self.assertEqual(self.download_csv(), cli_table(["--map", MAPPED], data)[1])

    def test_table_options_that_cannot_apply(self):
        """The extras' method and correction are disabled without the extras,
        the means' level under the window's rules; the correction shows
        talvern-cli's default for the rules until one is chosen, then keeps it."""
        def state():
            return self.driver.execute_script("""
                const o = (id) => document.getElementById(id);
                return {ci: o('table-ci').disabled, correction: o('table-correction').disabled,
                        meanLevel: o('table-mean-ci-level').disabled, shown: o('table-correction').value,
                        ciChoices: Array.from(o('table-ci').options, (e) => e.textContent),
                        correctionChoices: Array.from(o('table-correction').options, (e) => e.textContent)};""")
        self.setup_tmp()
        data = (TABLE_DATA / "studies.csv").read_bytes()
        self.open_table(data, [])
        self.assertEqual(state(), {"ci": True, "correction": True, "meanLevel": False, "shown": "exact",
                                   "ciChoices": ["noncentral-t (default)", "normal", "none"],
                                   "correctionChoices": ["table", "exact (default)"]})
        self.driver.find_element(By.ID, "table-extras").click()
        self.driver.find_element(By.ID, "table-window-rules").click()
        self.wait_table()
        self.assertEqual({k: v for k, v in state().items() if k not in ("ciChoices",)},
                         {"ci": False, "correction": False, "meanLevel": True, "shown": "table",
                          "correctionChoices": ["table (default)", "exact"]})
        self.assertEqual(self.download_csv(), cli_table(["--window-rules", "-x"], data)[1])
        # Chosen, it stays when the rules change.
        self.driver.execute_script("""
            const select = document.getElementById('table-correction');
            select.value = 'exact';
            select.dispatchEvent(new Event('change'));""")
        self.driver.find_element(By.ID, "table-window-rules").click()
        self.driver.find_element(By.ID, "table-window-rules").click()
        self.wait_table()
        self.assertEqual(state()["shown"], "exact")
        self.assertEqual(self.download_csv(), cli_table(["--window-rules", "-x", "--correction", "exact"], data)[1])

    def test_table_file_dropped(self):
        """A file dropped on the table's input, or on its file control, is
        read as a file opened, its bytes as they are (UTF-16 here); the place
        is marked while a file is over it; dropped text and a file dropped
        elsewhere leave the table alone."""
        self.setup_tmp()
        data = (TABLE_DATA / "three.utf16le.txt").read_bytes()
        _, out, _ = cli_table([], data)
        self.open_table((TABLE_DATA / "studies.csv").read_bytes(), [])
        for target in ("table-drop", "table-file"):
            with self.subTest(target=target):
                self.driver.execute_script("studies.input = null")
                marked = self.driver.execute_script("""
                    const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));
                    const files = new DataTransfer();
                    files.items.add(new File([bytes], 'three.utf16le.txt', {type: 'text/plain'}));
                    const target = document.getElementById(arguments[0]);
                    const zone = document.getElementById('table-drop');
                    const event = (type, data) => new DragEvent(type, {bubbles: true, cancelable: true, dataTransfer: data});
                    const marks = [];
                    const entered = event('dragenter', files);
                    target.dispatchEvent(entered);
                    marks.push(zone.classList.contains('drop-target'), entered.defaultPrevented);
                    target.dispatchEvent(event('dragleave', files));
                    marks.push(zone.classList.contains('drop-target'));
                    target.dispatchEvent(event('dragover', files));
                    const dropped = event('drop', files);
                    target.dispatchEvent(dropped);
                    marks.push(zone.classList.contains('drop-target'), dropped.defaultPrevented);
                    return marks;""", target, base64.b64encode(data).decode("ascii"))
                self.assertEqual(marked, [True, True, False, False, True])
                self.wait_table()
                state = self.driver.execute_script("""
                    return {name: studies.name, file: document.getElementById('table-file').files[0].name,
                            source: document.getElementById('table-source').textContent};""")
                self.assertEqual(state, {"name": "three.utf16le.txt", "file": "three.utf16le.txt",
                                         "source": "The file three.utf16le.txt, read in this page."})
                self.assertEqual(self.download_csv(), out)
        # Text dragged into the text area is the text area's; a file dropped
        # elsewhere is refused, not opened by the browser in the page's place.
        left = self.driver.execute_script("""
            const text = new DataTransfer();
            text.setData('text/plain', 'm1,sd1');
            const files = new DataTransfer();
            files.items.add(new File(['m1'], 'x.csv'));
            const drop = (target, data) => {
              const event = new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: data});
              target.dispatchEvent(event);
              return event.defaultPrevented;
            };
            return [drop(document.getElementById('table-text'), text), drop(document.querySelector('h1'), files),
                    studies.name];""")
        self.assertEqual(left, [False, True, "three.utf16le.txt"])

    def forest_state(self):
        return self.driver.execute_script("""
            const svg = document.querySelector('#forest-frame svg');
            const text = svgFileText(svg);
            const parsed = new DOMParser().parseFromString(text, 'image/svg+xml');
            return {desc: svg.querySelector('desc').textContent,
                    title: svg.querySelector('title').textContent,
                    labelledBy: svg.getAttribute('aria-labelledby'),
                    axis: svg.lastElementChild.textContent,
                    caption: document.getElementById('forest-description').textContent,
                    marks: svg.querySelectorAll('rect').length - 1,
                    sides: Array.from(svg.querySelectorAll('rect')).slice(1).map((r) => Number(r.getAttribute('width'))),
                    download: !document.getElementById('download-forest').disabled,
                    fileParses: parsed.querySelector('parsererror') === null && !text.includes('var(')};""")

    def assert_forest_rows(self, forest, rows, level, measure="SMD"):
        """Each row in the plot's description: the CSV's yi and its interval
        as the report line gives them, or why it has none."""
        for row in rows:
            if row["yi"]:
                lower, upper = (("yi_ci_lower", "yi_ci_upper") if "yi_ci_lower" in row
                                else ("unbiased_d_ci_lower", "unbiased_d_ci_upper"))
                found = re.search(re.escape(row["id"]) + ": " + measure + r" = (-?\d+\.\d\d), " + level +
                                  r"% CI \[(-?\d+\.\d\d), (-?\d+\.\d\d)\]", forest["desc"])
                self.assertTrue(found, row["id"])
                for shown, precise in zip(found.groups(), (row["yi"], row[lower], row[upper])):
                    self.assertLessEqual(abs(float(shown) - float(precise)), 0.0051)
            else:
                self.assertIn(f"{row['id']}: no yi ({row['kind']})", forest["desc"])

    def test_forest_plot(self):
        """The plot shows the CSV's yi with its interval, at the level and
        correction chosen, the axis naming the measure; squares by weight."""
        self.setup_tmp()
        data = (TABLE_DATA / "studies.csv").read_bytes()
        for args in (["--level", "95"], ["--level", "90", "-x", "--correction", "table"]):
            with self.subTest(args=args):
                self.open_table(data, args)
                level = args[1]
                _, out, _ = cli_table([*args, "-x"], data)
                forest = self.forest_state()
                self.assertTrue(forest["download"] and forest["fileParses"])
                self.assertEqual(forest["labelledBy"].split(), ["forest-svg-title", "forest-svg-desc"])
                self.assertIn(f"{level}% confidence intervals", forest["title"])
                self.assertTrue(forest["axis"].startswith("yi: SMD, Hedges"), forest["axis"])
                self.assertIn("rows 1 to", forest["caption"])
                rows = csv_rows(out)
                self.assertEqual(forest["marks"], sum(1 for row in rows if row["yi"]))
                self.assertGreater(max(forest["sides"]), min(forest["sides"]))
                self.assert_forest_rows(forest, rows, level)

    def test_forest_plot_of_every_row(self):
        """A table of more rows than a page: the plot shows the rows in view,
        says which, and the others a page on; a table with the designs' columns
        plots their yi, each row's measure named."""
        self.setup_tmp()
        lines = ["id,m1,sd1,n1,m2,sd2,n2"] + [f"S{i},{100 + i % 7},15,{20 + i % 9},{104 + i % 5},14,{22 + i % 4}"
                                              for i in range(102)]
        data = ("\n".join(lines) + "\n").encode()
        self.open_table(data, [])
        _, out, _ = cli_table(["-x"], data)
        rows = csv_rows(out)
        first = self.forest_state()
        self.assertEqual(first["marks"], 100)
        self.assertIn("rows 1 to 100 of 102", first["title"])
        self.assertIn("Next rows", first["caption"])
        self.driver.find_element(By.ID, "table-next").click()
        self.wait_table()
        second = self.forest_state()
        self.assertEqual(second["marks"], 2)
        self.assertIn("rows 101 to 102 of 102", second["title"])
        self.assert_forest_rows(first, rows[:100], "95")
        self.assert_forest_rows(second, rows[100:], "95")
        # A table with the designs' columns: yi and its interval are theirs.
        designs = (TABLE_DATA / "designs.csv").read_bytes()
        self.open_table(designs, [])
        _, out, _ = cli_table(["-x"], designs)
        forest = self.forest_state()
        for row in csv_rows(out):
            if row["yi"]:
                self.assertIn(row["id"] + ": " + row["measure"] + " = ", forest["desc"])

    def test_table_of_metafor_names(self):
        """A header of metafor's names is refused as talvern-cli refuses it,
        and the page asks which group is the control in words: each answer
        reads the table as talvern-cli's --map for it."""
        self.setup_tmp()
        data = b"study,m1i,sd1i,n1i,m2i,sd2i,n2i\nA,110,15,20,100,15,20\nB,12.5,3,30,11,3.5,28\n"
        _, _, message = cli_table([], data)
        said = message[:message.index("; talvern-cli")]
        for button, mapping in (("table-m1i-treatment", "m2=m1i,sd2=sd1i,n2=n1i,m1=m2i,sd1=sd2i,n1=n2i"),
                                ("table-m1i-control", "m1=m1i,sd1=sd1i,n1=n1i,m2=m2i,sd2=sd2i,n2=n2i")):
            with self.subTest(button=button):
                self.open_table(data, [])
                page = self.table_state()
                self.assertTrue(page["error"].startswith(said[0].upper() + said[1:] + ". Which group is the control?"))
                self.assertEqual(page["rows"], [])
                shown = "return document.getElementById('table-direction').getClientRects().length > 0"
                self.assertTrue(self.driver.execute_script(shown))
                self.driver.find_element(By.ID, button).click()
                self.wait_table()
                self.assertIsNone(self.table_state()["error"])
                self.assertFalse(self.driver.execute_script(shown))
                self.assertEqual(self.download_csv(), cli_table(["--map", mapping], data)[1])

    def test_groups_swapped(self):
        """Swap the groups: each key of one group reads what the other's
        read, as talvern-cli's --map for it; twice, as it was."""
        self.setup_tmp()
        data = (TABLE_DATA / "mapped.tsv").read_bytes()
        self.open_table(data, ["--map", MAPPED])
        self.driver.find_element(By.ID, "table-columns").click()
        swapped = {key: column for key, column in (item.split("=") for item in MAPPED.split(","))}
        for one, two in (("m1", "m2"), ("sd1", "sd2"), ("n1", "n2")):
            swapped[one], swapped[two] = swapped[two], swapped[one]
        self.driver.find_element(By.ID, "table-swap-groups").click()
        self.wait_table()
        mapping = ",".join(f"{key}={column}" for key, column in swapped.items())
        self.assertEqual(self.download_csv(), cli_table(["--map", mapping], data)[1])
        self.driver.find_element(By.ID, "table-swap-groups").click()
        self.wait_table()
        self.assertEqual(self.download_csv(), cli_table(["--map", MAPPED], data)[1])

    def test_encoding_and_decimal_comma_suggested(self):
        """Text that is not UTF-8 suggests saving the file as UTF-8; a file
        separated by semicolons with refused rows suggests the decimal comma;
        one row is "1 row"."""
        self.setup_tmp()
        self.open_table("id,m1,sd1,n1,m2,sd2,n2\nM\u00fcller,1,1,3,2,1,3\n".encode("cp1252"), [])
        summary = lambda: self.driver.execute_script("return document.getElementById('table-summary').textContent")
        self.assertTrue(summary().startswith("1 row, "), summary())
        self.assertIn("1 row holds text that is not UTF-8", summary())
        self.assertIn("save it as CSV UTF-8", summary())
        # Its row has a message, which says so, among the rows with a message.
        self.driver.find_element(By.ID, "table-only-messages").click()
        self.wait_table()
        rows = self.table_state()["rows"]
        self.assertEqual(len(rows), 1)
        self.assertIn("Invalid UTF-8", rows[0]["cells"][3])
        self.open_table(b"id;m1;sd1;n1;m2;sd2;n2\nA;1,5;1;3;2;1;3\nB;1;1;3;2;1;3\n", [])
        self.assertTrue(summary().startswith("2 rows, "), summary())
        self.assertIn("tick Decimal comma", summary())
        self.assertNotIn("UTF-8", summary())
        self.open_table(b"id;m1;sd1;n1;m2;sd2;n2\nA;1,5;1;3;2;1;3\n", ["--decimal-comma"])
        self.assertNotIn("tick Decimal comma", summary())

    # --- tables of any size, and any cell --------------------------------------

    def test_hostile_cells(self):
        """Cells a spreadsheet would run are written as text by default (the
        download equals talvern-cli --spreadsheet-safe), numbers untouched;
        unticked, the cells as read; HTML in cells is shown as text."""
        self.assertTrue(self.driver.execute_script("return document.getElementById('table-spreadsheet-safe').checked"))
        self.setup_tmp()
        ids = ['=HYPERLINK("http://example.invalid","Click")', "+cmd|' /C calc'!A0", "=1+1", "@SUM(1,1)",
               '<img src=x id="injected">', "<b>bold</b>", "-7"]
        lines = ["id,m1,sd1,n1,m2,sd2,n2,=note,change"]
        for i, cell in enumerate(ids):
            quoted = '"' + cell.replace('"', '""') + '"'
            lines.append(f"{quoted},100,15,20,{104 + i},15,20,=2+{i},-{i}.5")
        data = ("\n".join(lines) + "\n").encode()
        self.open_table(data, ["--spreadsheet-safe"])
        _, safe, _ = cli_table(["--spreadsheet-safe"], data)
        download = self.download_csv()
        self.assertEqual(download, safe)
        # Opened as a spreadsheet would: no cell starts a formula, the numbers are numbers.
        cells = list(csv.reader(io.StringIO(download.decode("utf-8"), newline="")))
        for cell in (c for row in cells for c in row):
            if cell[:1] in ("=", "+", "@", "\t", "\r"):
                self.fail(cell)
            if cell.startswith("-"):
                float(cell)
        self.assertEqual([row[-1] for row in cells[1:]], [f"-{i}.5" for i in range(len(ids))])
        self.assertIn("'=note", cells[0])
        # HTML is text on the page, in the table and the plot.
        shown = self.driver.execute_script("""
            return {ids: Array.from(document.querySelectorAll('#table-results tbody tr'), (tr) => tr.children[1].textContent),
                    injected: document.getElementById('injected') !== null,
                    bold: document.querySelector('#table-results b, #forest-frame b') !== null,
                    desc: document.querySelector('#forest-frame desc').textContent};""")
        self.assertEqual(shown["ids"], ids)
        self.assertFalse(shown["injected"] or shown["bold"])
        self.assertIn("<b>bold</b>: SMD = ", shown["desc"])
        # Unticked, the cells as read: talvern-cli's bytes without the option.
        self.driver.find_element(By.ID, "table-spreadsheet-safe").click()
        self.assertEqual(self.download_csv(), cli_table([], data)[1])

    def progress_texts(self):
        """Records each text of the progress line from now on, in window.progressSeen."""
        self.driver.execute_script("""
            window.progressSeen = [];
            const line = document.getElementById('table-progress-text');
            new MutationObserver(() => window.progressSeen.push(line.textContent))
              .observe(line, {childList: true, characterData: true, subtree: true});""")

    def test_failed_read_clears_the_table(self):
        """A table that fails, whatever the failure, leaves no table behind:
        its message, no rows, no summary, no download."""
        self.setup_tmp()
        good = (TABLE_DATA / "studies.csv").read_bytes()
        cases = {
            # The file is gone when the table is read again (moved, or deleted, since it was opened).
            "gone": None,
            # A header without a source's columns.
            "no columns": b"a,b\n1,2\n",
            # A quote never closed, on the first row.
            "unclosed": b'id,m1,sd1,n1,m2,sd2,n2\n"A,1,1,3,1,1,3\n',
        }
        for name, bad in cases.items():
            with self.subTest(case=name):
                self.open_table(good, [])
                self.assertTrue(self.table_state()["rows"])
                if bad is None:
                    (pathlib.Path(self.tmp) / "table.csv").unlink()
                    self.driver.find_element(By.ID, "table-decimal-comma").click()
                    self.wait_table()
                    self.driver.find_element(By.ID, "table-decimal-comma").click()
                    self.wait_table()
                else:
                    self.open_table(bad, [])
                page = self.table_state()
                self.assertTrue(page["error"], name)
                self.assertEqual((page["rows"], page["forest"], page["download"]), ([], False, False))
                self.assertEqual(self.driver.execute_script(
                    "return document.getElementById('table-summary').textContent"), "")
                if bad is None:
                    self.assertIn("could not be read", page["error"])

    def test_a_million_rows(self):
        """1,000,000 rows (about 50 MB) read in the worker with progress; a
        Cancel leaves no table; read again, the summary counts every row and
        the download is talvern-cli's, byte for byte."""
        self.setup_tmp()
        path = pathlib.Path(self.tmp) / "million.csv"
        with path.open("w", encoding="ascii", newline="\n") as out:
            out.write("id,m1,sd1,n1,m2,sd2,n2,arm\n")
            for i in range(1_000_000):
                out.write(f"Study {i:07d} ({1970 + i % 50}),{100 + i % 13}.{i % 10},{10 + i % 7},{10 + i % 50},"
                          f"{98 + i % 17}.{i % 9},{9 + i % 11},{12 + i % 40},arm {'ABC'[i % 3]}\n")
        self.assertGreater(path.stat().st_size, 45_000_000)
        run = subprocess.run([ARGS.cli, str(path)], capture_output=True, check=False)
        chooser = self.driver.find_element(By.ID, "table-file")
        # Cancelled while reading, as soon as the first megabytes are told: no table.
        self.driver.execute_script("""
            window.cancelledAt = null;
            const line = document.getElementById('table-progress-text');
            const observer = new MutationObserver(() => {
              if (!/ MB of 5\\d\\.\\d MB/.test(line.textContent) || line.textContent.includes(': 0.0 MB')) return;
              observer.disconnect();
              window.cancelledAt = line.textContent;
              document.getElementById('table-cancel').click();
            });
            observer.observe(line, {childList: true, characterData: true, subtree: true});""")
        self.driver.execute_script("studies.input = null")
        chooser.send_keys(str(path))
        WebDriverWait(self.driver, 60).until(lambda d: d.execute_script("return window.cancelledAt !== null"))
        self.wait_table()
        page = self.table_state()
        self.assertEqual(page["error"], "Reading was cancelled: no table is shown.")
        self.assertEqual((page["rows"], page["download"]), ([], False))
        # Read whole, with progress to the end.
        self.progress_texts()
        self.driver.find_element(By.ID, "table-window-rules").click()
        self.driver.find_element(By.ID, "table-window-rules").click()
        self.wait_table(300)
        seen = self.driver.execute_script("return window.progressSeen")
        self.assertTrue(any(re.search(r"rows\u2026$", t) and " 1,000,000 rows" not in t for t in seen), seen[:5])
        summary = self.driver.execute_script("return document.getElementById('table-summary').textContent")
        self.assertTrue(summary.startswith("1,000,000 rows"), summary)
        self.assertEqual(len(self.table_state()["rows"]), 100)
        self.driver.execute_script("document.getElementById('table-spreadsheet-safe').checked = false")
        download = self.download_csv(300)
        self.assertEqual(len(download), len(run.stdout))
        self.assertTrue(download == run.stdout)

    # --- as people meet it ----------------------------------------------------

    def test_keyboard_alone(self):
        body = self.driver.find_element(By.TAG_NAME, "body")
        body.send_keys(Keys.TAB)
        # The design, then the rules (one stop for the radio group), then the entries.
        for expected in ("design", "rules-window"):
            self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), expected)
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
        for i, text in enumerate(WORKED_EXAMPLE):
            self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), f"entry-{i}")
            # Enter in the last entry calculates.
            self.driver.switch_to.active_element.send_keys(text, Keys.ENTER if i == 5 else Keys.TAB)
        self.assertEqual(self.page_state()["results"][3], "+0.667")
        # The live region says what came out.
        WebDriverWait(self.driver, 5).until(lambda d: "Cohen's d +0.667" in d.execute_script(
            "return document.getElementById('status').textContent"))
        for expected in ("calculate", "clear"):
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
            self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), expected)
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "entry-0")
        self.assertEqual(self.page_state()["results"], [""] * 8)
        self.assertEqual([self.field(i).get_attribute("value") for i in range(6)], [""] * 6)
        # A refusal by keyboard: the message, and the focus on the entry at fault.
        self.driver.switch_to.active_element.send_keys("-5", Keys.ENTER)
        page = self.page_state()
        self.assertTrue(page["refusal"].startswith("Mean of Control Group "), page["refusal"])
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "entry-0")

    def test_labels_for_screen_readers(self):
        names = self.driver.execute_script("""
            return Array.from(document.querySelectorAll('input, select, button, output'), (e) =>
              [e.id, e.labels && e.labels.length ? e.labels[0].textContent : e.textContent]);""")
        for element, name in names:
            self.assertTrue(name.strip(), f"{element} has no name")
        labels = [name for element, name in names if element.startswith("entry-")]
        self.assertEqual(labels[0], "Mean of Control Group")
        self.assertEqual(len(set(labels)), 6)

    def test_offline_no_request_no_cookie(self):
        self.enter(WORKED_EXAMPLE)
        requests = [json.loads(entry["message"])["message"] for entry in self.driver.get_log("performance")]
        # The requests the page's document made (the browser's own tabs make theirs).
        urls = {m["params"]["request"]["url"] for m in requests
                if m["method"] == "Network.requestWillBeSent" and m["params"].get("documentURL") == self.url}
        self.assertEqual(urls, {self.url})
        self.assertEqual(self.driver.execute_script("return document.cookie"), "")
        self.assertEqual(self.driver.execute_script("return localStorage.length + sessionStorage.length"), 0)
        errors = [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    def test_views_and_screenshots(self):
        """Light and dark, 100% and 200% zoom and a phone's width: the page
        fits its width, the scheme is followed; a screenshot of each."""
        out = pathlib.Path(ARGS.screenshots)
        out.mkdir(parents=True, exist_ok=True)
        self.setup_tmp()
        self.open_table(twenty_studies(), [])
        views = [("100", 1280, 1), ("200", 640, 2), ("phone", 360, 2)]
        for scheme in ("light", "dark"):
            for name, width, scale in views:
                with self.subTest(scheme=scheme, view=name):
                    self.set_view(width, 900, scale, scheme)
                    self.enter(WORKED_EXAMPLE)
                    state = self.driver.execute_script("""
                        const style = getComputedStyle(document.body);
                        return {overflow: document.documentElement.scrollWidth - window.innerWidth,
                                background: style.backgroundColor, height: document.documentElement.scrollHeight};""")
                    self.assertLessEqual(state["overflow"], 0, "wider than the window")
                    channels = [int(c) for c in re.findall(r"\d+", state["background"])[:3]]
                    self.assertEqual(sum(channels) / 3 > 128, scheme == "light", state["background"])
                    self.set_view(width, state["height"], scale, scheme)
                    shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
                    (out / f"talvern-{scheme}-{name}.png").write_bytes(base64.b64decode(shot["data"]))

    def test_print(self):
        """On paper: the results, the intervals and the picture, no buttons, dark text on white."""
        self.set_view(800, 1100, 1, "dark", media="print")
        self.enter(WORKED_EXAMPLE)
        state = self.driver.execute_script("""
            const shown = (selector) => Array.from(document.querySelectorAll(selector))
              .some((e) => e.getClientRects().length > 0);
            return {buttons: shown('button'), picture: shown('#picture-frame svg'), results: shown('#results dd'),
                    background: getComputedStyle(document.body).backgroundColor,
                    height: document.documentElement.scrollHeight};""")
        self.assertFalse(state["buttons"])
        self.assertTrue(state["picture"] and state["results"])
        self.assertEqual(state["background"], "rgb(255, 255, 255)")
        self.set_view(800, state["height"], 1, "dark", media="print")
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
        pathlib.Path(ARGS.screenshots).mkdir(parents=True, exist_ok=True)
        (pathlib.Path(ARGS.screenshots) / "talvern-print.png").write_bytes(base64.b64decode(shot["data"]))

    def test_accessibility_rules(self):
        axe = (ROOT / "tests/web/node_modules/axe-core/axe.min.js").read_text(encoding="utf-8")
        self.setup_tmp()
        states = {"empty": None, "results": WORKED_EXAMPLE, "refusal": ["1/2"] + WORKED_EXAMPLE[1:], "table": "table"}
        for scheme in ("light", "dark"):
            for name, entries in states.items():
                with self.subTest(scheme=scheme, state=name):
                    self.set_view(1280, 900, 1, scheme)
                    if entries == "table":
                        self.open_table(twenty_studies(), [])
                        self.driver.execute_script("document.getElementById('table-columns').open = true")
                    elif entries:
                        self.enter(entries)
                    self.driver.execute_script(axe)
                    violations = self.driver.execute_async_script("""
                        const done = arguments[arguments.length - 1];
                        axe.run(document, {runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice']})
                          .then((r) => done(r.violations.map((v) => [v.id, v.nodes.map((n) => n.target.join(' '))])));""")
                    self.assertEqual(violations, [])


    # --- the picture as drawn, every design, the rules, the help ---------------

    def drawn_curves(self):
        """The picture's curves as drawn: each curve's points (x, height above
        the axis) in the SVG's units, the control mean's x, and the numbers
        written on it."""
        return self.driver.execute_script("""
            const svg = document.querySelector('#picture-frame svg');
            const points = (name) => Array.from(
              svg.querySelector(`[data-curve="${name}"]`).getAttribute('d').matchAll(/[ML]([-\\d.]+) ([-\\d.]+)/g),
              (m) => [Number(m[1]), Number(m[2])]);
            return {control: points('control'), experimental: points('experimental'), shared: points('shared'),
                    mean1: Number(svg.querySelector('[data-mean="control"]').getAttribute('x1')),
                    texts: Array.from(svg.querySelectorAll('text'), (e) => e.textContent),
                    desc: svg.querySelector('desc').textContent};""")

    def test_overlap_of_the_curves_drawn(self):
        """The overlap, U3 and CLES written on the picture are those of the two
        curves it draws, integrated here from the drawn points; where the SDs
        differ the picture says that d assumes one pooled SD."""
        cases = [["100", "5", "20", "100", "30", "20"], ["100", "30", "20", "100", "5", "20"],
                 ["24.1", "6.2", "35", "21.8", "5.9", "33"], ["50", "10", "40", "62", "20", "40"],
                 WORKED_EXAMPLE]
        for entries in cases:
            with self.subTest(entries=entries):
                self.enter(entries)
                drawn = self.drawn_curves()
                base = drawn["shared"][0][1]  # the shared area starts on the axis

                def heights(points):
                    return [(x, base - y) for x, y in points]

                control, experimental = heights(drawn["control"]), heights(drawn["experimental"])
                xs = [x for x, _ in control]
                self.assertEqual(xs, [x for x, _ in experimental])

                def area(ys, lo=None):
                    total = 0.0
                    for i in range(1, len(xs)):
                        a, b = xs[i - 1], xs[i]
                        ya, yb = ys[i - 1], ys[i]
                        if lo is not None:
                            if b <= lo:
                                continue
                            if a < lo:  # the part of the step right of lo, the line interpolated
                                ya = ya + (yb - ya) * (lo - a) / (b - a)
                                a = lo
                        total += (b - a) * (ya + yb) / 2
                    return total

                h1 = [h for _, h in control]
                h2 = [h for _, h in experimental]
                overlap = area([min(a, b) for a, b in zip(h1, h2)]) / area(h1)
                u3 = area(h2, drawn["mean1"]) / area(h2)
                # CLES: the chance that a draw from the higher curve beats one from the other.
                cumulative, running = [0.0], 0.0
                low_curve, high_curve = (h1, h2) if float(entries[3]) >= float(entries[0]) else (h2, h1)
                for i in range(1, len(xs)):
                    running += (xs[i] - xs[i - 1]) * (low_curve[i - 1] + low_curve[i]) / 2
                    cumulative.append(running)
                total_low = cumulative[-1]
                cles = area([f * c / total_low for f, c in zip(high_curve, cumulative)]) / area(high_curve)
                written = {t.split(" = ")[0]: float(t.split(" = ")[1]) for t in drawn["texts"] if " = " in t}
                self.assertAlmostEqual(written["Overlap"], overlap, delta=0.003)
                self.assertAlmostEqual(written["U3"], u3, delta=0.003)
                self.assertAlmostEqual(written["CLES"], cles, delta=0.003)
                unequal = entries[1] != entries[4]
                self.assertEqual("assumes one pooled SD" in " ".join(drawn["texts"]), unequal)
                self.assertEqual("each curve is drawn with its own" in drawn["desc"], unequal)
        # The case that once read "Overlap = 1.000": the curves share about 0.31 of their area.
        self.enter(cases[0])
        self.assertIn("Overlap = 0.306", self.drawn_curves()["texts"])

    def test_picture_text_readable_at_a_phone_width_and_zoomed(self):
        """The picture is laid out for its frame: its text as large as 11 CSS
        pixels at 375 px wide, and larger on screen at 200% than at 100%."""
        sizes = {}
        for name, width, scale in (("100", 1280, 1), ("200", 640, 2), ("phone", 375, 2)):
            with self.subTest(view=name):
                self.set_view(width, 900, scale, "light")
                self.enter(["100", "5", "20", "100", "30", "20"])
                state = self.driver.execute_script("""
                    const svg = document.querySelector('#picture-frame svg');
                    const heights = Array.from(svg.querySelectorAll('text'), (t) => t.getBoundingClientRect().height);
                    return {smallest: Math.min(...heights), right: svg.getBoundingClientRect().right,
                            inner: window.innerWidth};""")
                self.assertLessEqual(state["right"], state["inner"])
                self.assertGreaterEqual(state["smallest"], 11, name)
                sizes[name] = state["smallest"] * scale  # device pixels
        self.assertGreater(sizes["200"], sizes["100"] * 1.5)

    def test_plot_text_grows_with_the_zoom(self):
        """The overlap picture's and the forest plot's text at 200% is twice
        its size at 100% on screen, and never below 11 CSS pixels."""
        self.setup_tmp()
        sizes = {}
        for name, width, scale in (("100", 1280, 1), ("200", 640, 2)):
            self.set_view(width, 900, scale, "light")
            self.open_table(twenty_studies(), [])
            self.enter(WORKED_EXAMPLE)
            sizes[name] = self.driver.execute_script("""
                const smallest = (selector) => Math.min(...Array.from(document.querySelectorAll(selector),
                  (t) => t.getBoundingClientRect().height));
                return {picture: smallest('#picture-frame svg text'), forest: smallest('#forest-frame svg text')};""")
        for plot in ("picture", "forest"):
            self.assertGreaterEqual(sizes["200"][plot], 11, plot)
            self.assertGreater(sizes["200"][plot] * 2, sizes["100"][plot] * 1.8, plot)

    def choose_design(self, design, cells, measure="", level="95"):
        """Chooses a design, fills its cells by key and calculates; returns what the page shows."""
        return self.driver.execute_script("""
            const [design, cells, measure, level] = arguments;
            const select = document.getElementById('design');
            select.value = design;
            select.dispatchEvent(new Event('change'));
            for (const [key, text] of Object.entries(cells)) {
              const input = document.getElementById('design-' + key);
              input.value = text;
              input.dispatchEvent(new Event('input', {bubbles: true}));
            }
            document.getElementById('design-measure').value = measure;
            document.getElementById('design-level').value = level;
            document.getElementById('design-entries').requestSubmit();
            const refusal = document.getElementById('design-refusal');
            return {
              refusal: refusal.hidden ? null : refusal.textContent,
              focused: document.activeElement ? document.activeElement.id : null,
              rows: Array.from(document.querySelectorAll('#design-results tbody tr'), (tr) =>
                [tr.dataset.column, tr.children[0].textContent, tr.children[1].textContent,
                 tr.children[2].textContent]),
              summary: document.getElementById('design-summary').textContent,
              message: document.getElementById('design-message').textContent,
              report: document.getElementById('design-report').textContent,
              groupsHidden: document.getElementById('groups-calculator').hidden,
            };""", design, cells, measure, level)

    def assert_near_text(self, shown, precise, what):
        """A number shown with a display form against talvern-cli's full one."""
        decimals = len(shown.split(".")[1]) if "." in shown else 0
        self.assertLessEqual(abs(float(shown) - float(precise)), 0.5 * 10 ** -decimals + 1e-12, what)

    def test_designs_in_the_calculator_as_talvern_cli(self):
        """A paired comparison, a two-by-two table and a point-biserial r typed
        into the calculator show talvern-cli's numbers for the same row: each
        statistic with its interval, the measure's yi and vi, the report line;
        a two-by-two table's odds ratio, risk ratio and risk difference as
        --measure OR, RR and RD give them; a refusal names the cell at fault."""
        interval_columns = {"cohen_d": "d", "unbiased_d": None, "pooled_sd": None, "unbiased_d_sd": None}
        cases = [
            ("paired", {"m1": "24.1", "sd1": "6.2", "m2": "21.8", "sd2": "5.9", "n": "30", "r": "0.7"}, "", "95",
             ["d_z", "g_z", "d_rm", "g_rm", "d_av", "g_av", "mean_diff"]),
            ("paired", {"mean_diff": "1.4", "sd_diff": "2.1", "n": "25"}, "SMCC", "90", ["d_z", "g_z"]),
            ("two_by_two", {"events1": "12", "n1": "40", "events2": "20", "n2": "38"}, "", "95", ["OR", "RR", "RD"]),
            ("two_by_two", {"events1": "0", "n1": "10", "events2": "4", "n2": "12"}, "OR", "99", ["OR", "RR", "RD"]),
            ("two_by_two", {"cpos": "11", "cneg": "128", "tpos": "4", "tneg": "119"}, "RR", "95", ["OR", "RR", "RD"]),
            ("pretest_posttest", {"m1_pre": "30.6", "sd1_pre": "15", "m1_post": "38.5", "sd1_post": "11.6", "n1": "20",
                                  "m2_pre": "23.1", "sd2_pre": "13.8", "m2_post": "19.7", "sd2_post": "14.8", "n2": "20",
                                  "r": "0.47"}, "", "95", ["cohen_d", "unbiased_d", "mean_diff", "yi"]),
            ("point_biserial", {"r_pb": "0.31", "n1": "30", "n2": "25"}, "", "95", ["cohen_d"]),
            ("point_biserial", {"r_pb": "-0.18", "n": "41"}, "", "80", ["cohen_d"]),
            ("reported", {"m1": "24.1", "se1": "1.1", "n1": "30", "m2": "27.5", "se2": "1.3", "n2": "28"}, "SMDH",
             "95", ["cohen_d", "r_besd", "cles", "mean_diff", "glass_delta"]),
        ]
        for design, cells, measure, level, required in cases:
            with self.subTest(design=design, cells=cells, measure=measure):
                page = self.choose_design(design, cells, measure, level)
                self.assertTrue(page["groupsHidden"])
                self.assertIsNone(page["refusal"])
                data = (",".join(cells) + "\n" + ",".join(cells.values()) + "\n").encode()
                args = ["-x", "--report", "apa", "--level", level] + (["--measure", measure] if measure else [])
                status, out, _ = cli_table(args, data)
                self.assertEqual(status, 0)
                row = csv_rows(out)[0]
                self.assertEqual(page["report"], row["report"])
                self.assertIn(f"Design: {row['design']}", page["summary"])
                self.assertEqual(page["message"], row["message"])
                shown = {column: (label, value, interval) for column, label, value, interval in page["rows"]}
                for column in required:
                    self.assertIn(column, shown)
                for column, (label, value, interval) in shown.items():
                    if column in ("OR", "RR", "RD"):
                        _, ratio_out, _ = cli_table(["--level", level, "--measure", column], data)
                        ratio = csv_rows(ratio_out)[0]
                        convert = (lambda v: v) if column == "RD" else math.exp
                        precise = [convert(float(ratio[k])) for k in ("yi", "yi_ci_lower", "yi_ci_upper")]
                    elif column in ("yi", "vi"):
                        precise = [row[column]] + ([row["yi_ci_lower"], row["yi_ci_upper"]] if column == "yi" else [])
                    elif column == "mean_diff_welch_ci_lower":
                        precise = [row["mean_diff"], row["mean_diff_welch_ci_lower"], row["mean_diff_welch_ci_upper"]]
                    else:
                        base = interval_columns.get(column, column)
                        precise = [row[column]]
                        if column == "unbiased_d":
                            precise += [row["unbiased_d_ci_lower"], row["unbiased_d_ci_upper"]]
                        elif base is not None:
                            precise += [row[f"{base}_ci_lower"], row[f"{base}_ci_upper"]]
                    self.assert_near_text(value, precise[0], f"{label} ({column})")
                    bounds = re.findall(r"[-+]?\d+\.\d+", interval)
                    self.assertEqual(len(bounds), 2 if len(precise) == 3 and precise[1] != "" else 0, label)
                    for bound, exact in zip(bounds, precise[1:]):
                        self.assert_near_text(bound, exact, f"{label} interval")
        # A refusal: talvern-cli's message, the cell at fault focused.
        page = self.choose_design("paired", {"t_paired": "1.9"})
        self.assertEqual(page["rows"], [])
        _, out, _ = cli_table([], b"t_paired,n\n1.9,\n")
        self.assertEqual(page["refusal"], csv_rows(out)[0]["message"].split(": ", 1)[1])
        page = self.choose_design("point_biserial", {"r_pb": "1.5", "n1": "30", "n2": "25"})
        _, out, _ = cli_table([], b"r_pb,n1,n2\n1.5,30,25\n")
        self.assertTrue(csv_rows(out)[0]["message"].endswith(": " + page["refusal"]), page["refusal"])
        self.assertEqual(page["focused"], "design-r_pb")

    def test_table_rows_show_their_designs(self):
        """A table of every design: each row's design, measure, yi with its
        interval and vi, and its design's statistics with their intervals;
        the measure chosen as --measure, the download talvern-cli's."""
        self.setup_tmp()
        data = (TABLE_DATA / "designs.csv").read_bytes()
        for measure in ("", "OR"):
            with self.subTest(measure=measure):
                self.open_table(data, [])
                self.driver.execute_script("""
                    const select = document.getElementById('table-measure');
                    select.value = arguments[0];
                    select.dispatchEvent(new Event('change'));""", measure)
                self.wait_table()
                args = ["--measure", measure] if measure else []
                _, out, _ = cli_table(args + ["--format", "jsonl"], data)
                expected = jsonl_rows(out)
                state = self.table_state()
                heading = state["head"].index("Design, measure and the design's statistics")
                for row, shown in zip(expected, state["rows"]):
                    text = shown["cells"][heading]
                    if row["kind"] == "Rejected":
                        continue
                    self.assertTrue(text.startswith(row["design"]), text)
                    checks = [(f"{row['measure']} yi", "yi", "yi_ci_lower", "yi_ci_upper")] if row["measure"] else []
                    checks += [("d_z", "d_z", "d_z_ci_lower", "d_z_ci_upper"),
                               ("d_rm", "d_rm", "d_rm_ci_lower", "d_rm_ci_upper"),
                               ("d_av", "d_av", "d_av_ci_lower", "d_av_ci_upper"),
                               ("d", "cohen_d", "d_ci_lower", "d_ci_upper")]
                    for label, column, lower, upper in checks:
                        if row.get(column) is None:
                            continue
                        match = re.search(re.escape(label) + r" ([-+]?\d+\.\d+)(?: \[([-+]?\d+\.\d+), ([-+]?\d+\.\d+)\])?",
                                          text)
                        self.assertTrue(match, f"{label} in {text!r}")
                        self.assert_near_text(match.group(1), row[column], label)
                        if row.get(lower) is not None:
                            self.assert_near_text(match.group(2), row[lower], label)
                            self.assert_near_text(match.group(3), row[upper], label)
                    if row["measure"]:
                        vi = re.search(r"vi (\d+\.\d+)", text)
                        self.assert_near_text(vi.group(1), row["vi"], "vi")
                self.assertEqual(self.download_csv(), cli_table(args, data)[1])

    def calculator_state(self):
        state = self.page_state()
        state["note"] = self.driver.execute_script("return document.getElementById('outcome-note').textContent")
        return state

    def test_rules_chosen_and_what_they_left_out(self):
        """The window's rules leave statistics out and the page says which and
        why; the research rules (talvern-cli's default) compute them, their
        texts talvern-cli's, r (BESD) and the SDs without a sign."""
        cases = [(["-5", "2", "20", "-3", "2", "20"], "the pooled SD alone", "both means are 0 or below"),
                 (["100", "15", "2", "110", "15", "20"], "the mean difference and Glass's \u2206 alone",
                  "the control group has fewer than 3 subjects")]
        for entries, left, why in cases:
            with self.subTest(entries=entries):
                self.driver.find_element(By.ID, "rules-window").click()
                self.enter(entries)
                page = self.calculator_state()
                self.assertIn(left, page["note"])
                self.assertIn(why, page["note"])
                self.assertTrue(page["method"].startswith("none: "), page["method"])
                self.driver.find_element(By.ID, "rules-research").click()
                page = self.calculator_state()
                run = subprocess.run([ARGS.cli, "-x"] + [f"{o}={t}" for o, t in zip(ENTRY_OPTIONS, entries)],
                                     capture_output=True, text=True, encoding="utf-8", check=True)
                for label, shown in zip(page["labels"], page["results"]):
                    self.assertEqual(shown, cli_value(run.stdout, label), label)
                self.assertFalse(page["results"][4].startswith("+"))  # r (BESD)
                self.assertEqual(page["intervals"]["cohenDInterval"], cli_value(run.stdout, "Cohen's d 95% CI"))
                self.assertEqual(page["intervals"]["unbiasedDInterval"], cli_value(run.stdout, "Unbiased d 95% CI"))
                self.assertEqual(page["method"], cli_value(run.stdout, "CI method"))
                self.assertEqual(page["note"], "")
        # A partial outcome of the research rules says what is missing.
        self.enter(["100", "15", "20", "110", "", "20"])
        page = self.calculator_state()
        self.assertIn("Standard Deviation of Experimental Group is missing", page["note"])

    def test_help_and_example_table(self):
        """The formulas and references are in the page; the example table
        loads and reads as talvern-cli reads it."""
        self.setup_tmp()
        help_text = self.driver.execute_script("return document.getElementById('help-formulas').textContent")
        for expected in ("pooled SD = ", "Hedges", "Morris SB, DeShon RP (2002)", "Woolf B (1955)",
                         "d_rm", "OR2DL", "power.t.test(strict = TRUE)", "Furukawa (1999)"):
            self.assertIn(expected, help_text)
        self.driver.find_element(By.ID, "table-example").click()
        WebDriverWait(self.driver, 20).until(lambda d: d.execute_script("return studies.rows.length > 0"))
        example = self.driver.execute_script(
            "return document.getElementById('example-table').content.textContent").encode("utf-8")
        self.assertEqual(example, (ROOT / "web/src/example-studies.csv").read_bytes())
        state = self.table_state()
        self.assertEqual(len(state["rows"]), len(csv_rows(cli_table([], example)[1])))
        self.assertFalse(any(row["fault"] for row in state["rows"]))
        self.assertEqual(self.download_csv(), cli_table([], example)[1])

    def test_designs_views_and_screenshots(self):
        """The calculator's other designs, the picture of unequal SDs and the
        help at 375 px, 100% and 200%, light and dark: nothing wider than the
        window; a screenshot of each, and axe-core's rules without a violation."""
        out = pathlib.Path(ARGS.screenshots)
        out.mkdir(parents=True, exist_ok=True)
        axe = (ROOT / "tests/web/node_modules/axe-core/axe.min.js").read_text(encoding="utf-8")
        views = [("100", 1280, 1), ("200", 640, 2), ("375", 375, 2)]
        for scheme in ("light", "dark"):
            for name, width, scale in views:
                for what in ("picture", "paired", "refused", "help"):
                    with self.subTest(scheme=scheme, view=name, what=what):
                        self.set_view(width, 900, scale, scheme)
                        self.driver.get(self.url)
                        WebDriverWait(self.driver, 10).until(
                            lambda d: d.execute_script("return document.documentElement.dataset.ready === 'true'"))
                        if what == "picture":
                            self.enter(["100", "5", "20", "100", "30", "20"])
                            anchor = "picture"
                        elif what == "help":
                            self.driver.execute_script("document.getElementById('help-formulas').open = true")
                            anchor = "help"
                        else:
                            cells = {"m1": "24.1", "sd1": "6.2", "m2": "21.8", "sd2": "5.9", "n": "30", "r": "0.7"}
                            self.choose_design("paired", cells if what == "paired" else {"t_paired": "1.9"})
                            anchor = "calculator"
                        state = self.driver.execute_script("""
                            document.getElementById(arguments[0]).scrollIntoView();
                            return {overflow: document.documentElement.scrollWidth - window.innerWidth};""", anchor)
                        self.assertLessEqual(state["overflow"], 0, "wider than the window")
                        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
                        (out / f"talvern-{what}-{scheme}-{name}.png").write_bytes(base64.b64decode(shot["data"]))
                        if name == "100":
                            self.driver.execute_script(axe)
                            violations = self.driver.execute_async_script("""
                                const done = arguments[arguments.length - 1];
                                axe.run(document, {runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa',
                                                             'best-practice']})
                                  .then((r) => done(r.violations.map((v) => [v.id,
                                    v.nodes.map((n) => n.target.join(' '))])));""")
                            self.assertEqual(violations, [])


    # --- numbers needed to treat --------------------------------------------

    def nnt_lines(self, cer, level="95"):
        return self.driver.execute_script("""
            const cer = document.getElementById('cer');
            cer.value = arguments[0];
            cer.dispatchEvent(new Event('input', {bubbles: true}));
            const level = document.getElementById('level');
            level.value = arguments[1];
            level.dispatchEvent(new Event('change', {bubbles: true}));
            const refusal = document.getElementById('nnt-refusal');
            const terms = Array.from(document.querySelectorAll('#nnt dt'), (e) => e.textContent);
            const values = Array.from(document.querySelectorAll('#nnt dd'), (e) => e.textContent);
            return {lines: terms.map((t, i) => [t, values[i]]), refusal: refusal.hidden ? null : refusal.textContent};""",
            cer, level)

    def test_nnt_as_talvern_cli(self):
        """Beside the results, the numbers needed to treat with their intervals as talvern-cli's
        --nnt and --cer text says them: a d whose interval spans 0 (through infinity), one in harm's
        direction, another level; no CER, Kraemer & Kupfer's alone; a CER that is not a rate refused."""
        cases = [
            (["100", "15", "20", "104", "15", "20"], "0.2", "95"),
            (["100", "15", "40", "92", "12", "35"], "0.35", "90"),
            (WORKED_EXAMPLE, "", "99"),
        ]
        for entries, cer, level in cases:
            with self.subTest(entries=entries, cer=cer, level=level):
                options = ["--nnt", "--level", level] + (["--cer", cer] if cer else [])
                status, text = cli(entries, *options)
                self.assertEqual(status, 0, text)
                expected = []
                for line in text[text.index("NNT ("):].splitlines():
                    label, value = re.split(r"\s{2,}", line.strip(), maxsplit=1)
                    expected.append([label, value])
                self.enter(entries)
                page = self.nnt_lines(cer, level)
                self.assertIsNone(page["refusal"])
                self.assertEqual(page["lines"], expected)
                self.assertEqual(any("Furukawa" in label for label, _ in page["lines"]), cer != "")
        self.enter(WORKED_EXAMPLE)
        page = self.nnt_lines("1.5")
        self.assertIsNotNone(page["refusal"])
        self.assertEqual(page["lines"], [])
        # New entries take the numbers away with the results.
        self.nnt_lines("0.2")
        self.field(0).send_keys("1")
        self.assertEqual(self.nnt_lines("0.2")["lines"], [])

    # --- arms combined into a group -----------------------------------------

    def combine_arms(self, arms, group):
        return self.driver.execute_script("""
            document.getElementById('arms').open = true;
            const [arms, group] = arguments;
            while (document.querySelectorAll('#arms-table tbody tr').length < arms.length)
              document.getElementById('arms-add').click();
            document.querySelectorAll('#arms-table tbody tr').forEach((row, a) => {
              row.querySelectorAll('input').forEach((input, i) => {
                input.value = a < arms.length ? arms[a][i] : '';
                input.dispatchEvent(new Event('input', {bubbles: true}));
              });
            });
            document.getElementById('arms-group').value = group;
            document.getElementById('arms-entries').requestSubmit();
            const refusal = document.getElementById('arms-refusal');
            return {refusal: refusal.hidden ? null : refusal.textContent,
                    entries: Array.from({length: 6}, (_, i) => document.getElementById('entry-' + i).value),
                    invalid: Array.from(document.querySelectorAll('#arms-table [aria-invalid="true"]'), (e) => e.id)};""",
            arms, group)

    def test_arms_combined_into_a_group_as_talvern_cli(self):
        """Arms combined fill the group chosen with talvern-cli's --arm numbers; a refusal is its message."""
        cases = [
            ([["10", "2", "20"], ["12", "2.5", "25"]], "0"),
            ([["100", "15", "18"], ["104.5", "12", "22"], ["98", "16", "30"], ["110", "14.2", "9"]], "3"),
        ]
        for arms, group in cases:
            with self.subTest(arms=arms):
                status, text = self.cli_plan(*[f"--arm={','.join(arm)}" for arm in arms])
                self.assertEqual(status, 0, text)
                combined = dict(line.split(": ", 1) for line in text.splitlines())
                self.enter(["", "", "", "", "", ""])
                page = self.combine_arms(arms, group)
                self.assertIsNone(page["refusal"])
                start = int(group)
                self.assertEqual(page["entries"][start:start + 3], [combined["m"], combined["sd"], combined["n"]])
                self.assertEqual(page["entries"][3 - start:6 - start], ["", "", ""])
        status, text = self.cli_plan("--arm", "10,-2,20", "--arm", "12,2,20")
        self.assertNotEqual(status, 0)
        page = self.combine_arms([["10", "-2", "20"], ["12", "2", "20"]], "0")
        self.assertEqual(page["refusal"], text.strip().removeprefix("talvern-cli: "))
        page = self.combine_arms([["10", "2", "20.5"], ["12", "2", "20"]], "0")
        self.assertIsNotNone(page["refusal"])
        self.assertEqual(page["invalid"], ["arm-0-2"])
        # Combined, then calculated: the calculator's results of the group.
        self.enter(["", "", "", "", "", ""])
        self.combine_arms(cases[0][0], "0")
        self.combine_arms([["11", "3", "30"], ["13", "3", "10"]], "3")
        self.driver.execute_script("document.getElementById('entries').requestSubmit()")
        status, text = cli(self.page_state_entries(), "--extras")
        self.assertEqual(status, 0, text)
        self.assertEqual(self.page_state()["results"][3], cli_value(text, "Cohen's d"))

    def page_state_entries(self):
        return [self.field(i).get_attribute("value") for i in range(6)]

    # --- planning a study ---------------------------------------------------

    def plan(self, fields):
        """Asks the planning section's question of `fields` (the choices and
        entries by their data-field names); returns the answer's lines as
        talvern-cli writes them, the refusal and the fields marked invalid."""
        return self.driver.execute_script("""
            const fields = arguments[0];
            for (const id of ['question', 'design', 'sides']) {
              if (fields[id] === undefined) continue;
              const select = document.getElementById('plan-' + id);
              select.value = fields[id];
              select.dispatchEvent(new Event('change', {bubbles: true}));
            }
            for (const input of document.querySelectorAll('#plan-entries input[data-field]')) {
              if (fields[input.dataset.field] === undefined) continue;
              input.value = fields[input.dataset.field];
              input.dispatchEvent(new Event('input', {bubbles: true}));
            }
            document.getElementById('plan-entries').requestSubmit();
            const refusal = document.getElementById('plan-refusal');
            const terms = Array.from(document.querySelectorAll('#plan-results dt'), (e) => e.textContent);
            const values = Array.from(document.querySelectorAll('#plan-results dd'), (e) => e.textContent);
            return {lines: terms.map((t, i) => t + ': ' + values[i]), refusal: refusal.hidden ? null : refusal.textContent,
                    invalid: Array.from(document.querySelectorAll('#plan-entries [aria-invalid="true"]'), (e) => e.id),
                    shown: Array.from(document.querySelectorAll('#plan-entries input'))
                      .filter((e) => e.getClientRects().length > 0).map((e) => e.dataset.field),
                    readout: document.getElementById('plan-readout').textContent,
                    curveShown: !document.getElementById('plan-figure').hidden};""", fields)

    def cli_plan(self, *options):
        run = subprocess.run([ARGS.cli, *options], capture_output=True, text=True, encoding="utf-8", check=False)
        return run.returncode, run.stdout if run.returncode == 0 else run.stderr

    def test_plan_answers_as_talvern_cli(self):
        """Each question of the planning section gives talvern-cli's --plan answer, line for line."""
        cases = [
            ({"question": "n", "design": "two_groups", "sides": "2", "d": "0.5", "power": "0.9", "ratio": "1",
              "alpha": "0.05"}, ["--plan", "n", "--d", "0.5", "--power", "0.9"]),
            ({"question": "n", "design": "two_groups", "sides": "1", "d": "0.3", "power": "0.8", "ratio": "1.5",
              "alpha": "0.01"}, ["--plan", "n", "--d", "0.3", "--power", "0.8", "--ratio", "1.5", "--sides", "1",
                                 "--alpha", "0.01"]),
            ({"question": "power", "design": "two_groups", "sides": "1", "d": "0.5", "n1": "40", "n2": "60",
              "alpha": "0.05"}, ["--plan", "power", "--d", "0.5", "--n1", "40", "--n2", "60", "--sides", "1"]),
            ({"question": "d", "design": "two_groups", "sides": "2", "power": "0.8", "n1": "40", "n2": "40",
              "alpha": "0.05"}, ["--plan", "d", "--n1", "40", "--n2", "40", "--power", "0.8"]),
            ({"question": "power", "design": "paired", "sides": "2", "d": "-0.4", "n1": "25", "alpha": "0.1"},
             ["--plan", "power", "--paired", "--d", "-0.4", "--n1", "25", "--alpha", "0.1"]),
            ({"question": "d", "design": "paired", "sides": "2", "power": "0.95", "n1": "12", "alpha": "0.05"},
             ["--plan", "d", "--paired", "--n1", "12", "--power", "0.95"]),
        ]
        for fields, options in cases:
            with self.subTest(" ".join(options)):
                status, text = self.cli_plan(*options)
                self.assertEqual(status, 0, text)
                page = self.plan(fields)
                self.assertIsNone(page["refusal"])
                self.assertEqual(page["lines"], text.splitlines())
                self.assertTrue(page["curveShown"])
                # Only the fields the question reads are shown.
                asked = {"n": {"d", "power", "ratio"}, "power": {"d", "n1", "n2"}, "d": {"power", "n1", "n2"}}
                expected = asked[fields["question"]] | {"alpha"}
                if fields["design"] == "paired":
                    expected -= {"ratio", "n2"}
                self.assertEqual(set(page["shown"]), expected)
        # The worked example: 86 a group, power 0.9032.
        page = self.plan(cases[0][0])
        answer = dict(line.split(": ", 1) for line in page["lines"])
        self.assertEqual((answer["n1"], answer["n2"]), ("86", "86"))
        self.assertAlmostEqual(float(answer["power"]), 0.9032, places=4)

    def test_plan_refusals(self):
        """The library's refusal is talvern-cli's message; a field that is not a number is marked."""
        status, text = self.cli_plan("--plan", "n", "--d", "0", "--power", "0.9")
        self.assertNotEqual(status, 0)
        page = self.plan({"question": "n", "design": "two_groups", "d": "0", "power": "0.9", "ratio": "1",
                          "alpha": "0.05"})
        self.assertEqual(page["refusal"], text.strip().removeprefix("talvern-cli: "))
        self.assertEqual(page["lines"], [])
        self.assertFalse(page["curveShown"])
        status, text = self.cli_plan("--plan", "power", "--d", "0.5", "--n1", "1", "--n2", "40")
        page = self.plan({"question": "power", "design": "two_groups", "d": "0.5", "n1": "1", "n2": "40",
                          "alpha": "0.05"})
        self.assertNotEqual(status, 0)
        self.assertEqual(page["refusal"], text.strip().removeprefix("talvern-cli: "))
        page = self.plan({"question": "power", "design": "two_groups", "d": "0.5", "n1": "4o", "n2": "40",
                          "alpha": "0.05"})
        self.assertIsNotNone(page["refusal"])
        self.assertEqual(page["invalid"], ["plan-n1"])
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "plan-n1")

    def test_power_curve_read_by_keyboard_and_pointer(self):
        """The marker starts on the answer; the arrow keys and the pointer move it, and the readout
        says the power there, as talvern-cli's --plan power gives it."""
        page = self.plan({"question": "n", "design": "two_groups", "sides": "2", "d": "0.5", "power": "0.9",
                          "ratio": "2", "alpha": "0.05"})
        answer = dict(line.split(": ", 1) for line in page["lines"])
        pattern = re.compile(r"n1 = (\d+), n2 = (\d+): power (\d\.\d{4})$")

        def check(readout):
            match = pattern.match(readout)
            self.assertIsNotNone(match, readout)
            n1, n2, power = match.groups()
            status, text = self.cli_plan("--plan", "power", "--d", "0.5", "--n1", n1, "--n2", n2, "-f", "csv")
            self.assertEqual(status, 0, text)
            self.assertEqual(power, f"{float(list(csv.DictReader(io.StringIO(text)))[0]['power']):.4f}")
            return int(n1)

        self.assertEqual(check(page["readout"]), int(answer["n1"]))
        frame = self.driver.find_element(By.ID, "plan-frame")
        frame.send_keys(Keys.ARROW_LEFT, Keys.ARROW_LEFT)
        readout = self.driver.find_element(By.ID, "plan-readout").text
        self.assertLess(check(readout), int(answer["n1"]))
        self.assertEqual(frame.get_attribute("aria-valuetext"), readout)
        frame.send_keys(Keys.HOME)
        self.assertEqual(check(self.driver.find_element(By.ID, "plan-readout").text), 2)
        # The pointer at the right edge of the plot reads the largest size drawn.
        self.driver.execute_script("""
            const svg = document.querySelector('#plan-frame svg');
            const box = svg.getBoundingClientRect();
            document.getElementById('plan-frame').dispatchEvent(new PointerEvent('pointermove',
              {bubbles: true, clientX: box.right - 1, clientY: box.top + box.height / 2}));""")
        self.assertEqual(check(self.driver.find_element(By.ID, "plan-readout").text),
                         int(frame.get_attribute("aria-valuemax")))
        svg = self.driver.execute_script("return svgFileText(document.querySelector('#plan-frame svg'))")
        self.assertTrue(svg.startswith('<?xml'), svg[:80])
        self.assertIn("Power over the first group", svg)
        self.assertNotIn("var(--", svg)

    def test_plan_views_and_screenshots(self):
        """The planning section with its curve, the numbers needed to treat beside the results and
        the arms combined, at 375 px and 1280 px, light and dark: nothing wider than the window, a screenshot of each,
        and axe-core's rules without a violation."""
        out = pathlib.Path(ARGS.screenshots)
        out.mkdir(parents=True, exist_ok=True)
        axe = (ROOT / "tests/web/node_modules/axe-core/axe.min.js").read_text(encoding="utf-8")
        for scheme in ("light", "dark"):
            for name, width, scale in (("100", 1280, 1), ("375", 375, 2)):
                with self.subTest(scheme=scheme, view=name):
                    self.set_view(width, 900, scale, scheme)
                    self.driver.get(self.url)
                    WebDriverWait(self.driver, 10).until(
                        lambda d: d.execute_script("return document.documentElement.dataset.ready === 'true'"))
                    self.plan({"question": "n", "design": "two_groups", "sides": "2", "d": "0.5", "power": "0.9",
                               "ratio": "1", "alpha": "0.05"})
                    state = self.driver.execute_script("""
                        document.getElementById('plan-results').scrollIntoView();
                        return {overflow: document.documentElement.scrollWidth - window.innerWidth};""")
                    self.assertLessEqual(state["overflow"], 0, "wider than the window")
                    shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
                    (out / f"talvern-plan-{scheme}-{name}.png").write_bytes(base64.b64decode(shot["data"]))
                    self.enter(WORKED_EXAMPLE)
                    self.assertTrue(self.nnt_lines("0.2")["lines"])
                    state = self.driver.execute_script("""
                        document.getElementById('intervals-title').scrollIntoView();
                        return {overflow: document.documentElement.scrollWidth - window.innerWidth};""")
                    self.assertLessEqual(state["overflow"], 0, "wider than the window")
                    shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
                    (out / f"talvern-nnt-{scheme}-{name}.png").write_bytes(base64.b64decode(shot["data"]))
                    self.assertIsNone(self.combine_arms([["10", "2", "20"], ["12", "2.5", "25"]], "3")["refusal"])
                    self.driver.execute_script("document.getElementById('arms').scrollIntoView()")
                    shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
                    (out / f"talvern-arms-{scheme}-{name}.png").write_bytes(base64.b64decode(shot["data"]))
                    self.driver.execute_script(axe)
                    violations = self.driver.execute_async_script("""
                        const done = arguments[arguments.length - 1];
                        axe.run(document, {runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice']})
                          .then((r) => done(r.violations.map((v) => [v.id, v.nodes.map((n) => n.target.join(' '))])));""")
                    self.assertEqual(violations, [])
    # --- the studies pooled -------------------------------------------------------

    def choose_pooling(self, model, test, subgroup):
        """Chooses the pooling's model, test and subgroup column, as a user
        would, and waits for the worker to pool again."""
        self.driver.execute_script("""
            for (const [id, value] of [['pool-model', arguments[0]], ['pool-test', arguments[1]],
                                       ['pool-subgroup', arguments[2]]]) {
              const select = document.getElementById(id);
              select.value = value;
              if (select.value !== value) throw new Error(id + ' has no ' + value);
              select.dispatchEvent(new Event('change'));
            }""", model, test, subgroup)
        self.wait_table()
        WebDriverWait(self.driver, 20).until(lambda d: d.execute_script("return !pooling.busy"))

    def pooled_state(self):
        return self.driver.execute_script("""
            const error = document.getElementById('pool-error');
            return {
              shown: !document.getElementById('pool').hidden,
              error: error.hidden ? null : error.textContent,
              apa: document.getElementById('pool-apa').textContent,
              text: document.getElementById('pool-text').textContent,
              notes: Array.from(document.querySelectorAll('#pool-notes li'), (e) => e.textContent),
              download: !document.getElementById('pool-download').disabled,
            };""")

    def assert_same_pooled_csv(self, page, cli_bytes):
        """The page's pooled CSV is talvern-cli's: the same lines, cells and
        text, each number written the same but for a p-value or an upper bound
        of tau2's (and so I2's) interval, which go through Boost.Math's
        incomplete gamma and t functions and so through the platform's libm:
        those may differ in their last bits between WebAssembly and the native
        build, and nowhere beyond 1e-14 relative."""
        page_lines, cli_lines = page.split(b"\n"), cli_bytes.split(b"\n")
        self.assertEqual(len(page_lines), len(cli_lines))
        header = cli_lines[0].split(b",")
        for page_line, cli_line in zip(page_lines, cli_lines):
            page_cells, cli_cells = page_line.split(b","), cli_line.split(b",")
            self.assertEqual(len(page_cells), len(cli_cells))
            for name, a, b in zip(header, page_cells, cli_cells):
                if a == b:
                    continue
                self.assertRegex(name.decode(), r"pval$|^tau2_ci_ub$|^I2_ci_ub$", (page_line, cli_line))
                self.assertLessEqual(abs(float(a) - float(b)), 1e-14 * abs(float(b)), (name, a, b))

    def test_pooled_as_talvern_cli(self):
        """The table's studies pooled under each choice, changed on the table
        already open: the CSV downloaded is talvern-cli's --pool output byte
        for byte, the line shown its --report apa text, the text its --format
        text and the notes what it says on standard error."""
        self.setup_tmp()
        cases = [
            ((TABLE_DATA / "studies.csv").read_bytes(), [], [
                ("REML", "knha", "design"), ("FE", "z", ""), ("PM", "adhoc", "design"), ("DL", "z", "id")]),
            ((TABLE_DATA / "studies.csv").read_bytes(), ["--level", "90", "-x"], [("REML", "knha", "design")]),
            (twenty_studies(), [], [("REML", "knha", ""), ("REML", "z", ""), ("DL", "z", ""), ("ML", "z", ""),
                                    ("HE", "knha", ""), ("FE", "z", ""), ("PM", "z", "")]),
            ((TABLE_DATA / "designs.csv").read_bytes(), [], [("REML", "z", ""), ("SJ", "knha", "note")]),
        ]
        for data, args, choices in cases:
            self.open_table(data, args)
            for model, test, subgroup in choices:
                with self.subTest(args=args, model=model, test=test, subgroup=subgroup, data=data[:20]):
                    self.choose_pooling(model, test, subgroup)
                    pool = ["--pool", model, "--pool-test", test, *(["--subgroup", subgroup] if subgroup else [])]
                    # The extras are the rows' CSV's, never the pooled records'.
                    pool = [*[a for a in args if a != "-x"], *pool]
                    status, out, message = cli_table(pool, data)
                    page = self.pooled_state()
                    self.assertTrue(page["shown"])
                    if status == 2:
                        self.assertEqual(page["error"], message)
                        self.assertFalse(page["download"])
                        continue
                    self.assertIsNone(page["error"])
                    self.assertEqual(page["notes"], [line.removeprefix("talvern-cli: ")
                                                     for line in message.splitlines() if line])
                    self.assert_same_pooled_csv(self.download_csv(button="pool-download"), out)
                    apa = cli_table([*pool, "--report", "apa"], data)[1].decode("utf-8")
                    self.assertNotEqual(apa.strip(), "")
                    self.assertEqual(page["apa"], apa.rstrip())
                    text = cli_table([*pool, "--format", "text"], data)[1].decode("utf-8")
                    self.assertEqual(page["text"], text.rstrip())

    def test_pooled_forest_plot(self):
        """Under the studies, a diamond per subgroup and one for the whole
        table, each with talvern-cli's interval, the prediction interval and
        talvern-cli's heterogeneity; screenshots light and dark."""
        self.setup_tmp()
        data = (TABLE_DATA / "studies.csv").read_bytes()
        self.open_table(data, [])
        out = pathlib.Path(ARGS.screenshots)
        out.mkdir(parents=True, exist_ok=True)
        for model, test, subgroup in [("REML", "knha", "design"), ("DL", "z", "")]:
            with self.subTest(model=model, test=test, subgroup=subgroup):
                self.choose_pooling(model, test, subgroup)
                pool = ["--pool", model, "--pool-test", test, *(["--subgroup", subgroup] if subgroup else [])]
                records = jsonl_rows(cli_table([*pool, "-f", "jsonl"], data)[1])
                text = cli_table([*pool, "--format", "text"], data)[1].decode("utf-8")
                plot = self.driver.execute_script("""
                    const svg = document.querySelector('#forest-frame svg');
                    return {
                      diamonds: Array.from(svg.querySelectorAll('polygon.diamond'), (p) => p.getAttribute('points')),
                      texts: Array.from(svg.querySelectorAll('text'), (t) => t.textContent),
                      prediction: Array.from(svg.querySelectorAll('line.prediction-interval'),
                                             (l) => [Number(l.getAttribute('x1')), Number(l.getAttribute('x2'))]),
                      heterogeneity: svg.querySelector('text.heterogeneity')?.textContent ?? null,
                      desc: svg.querySelector('desc').textContent,
                    };""")
                pooled = [r for r in records if r["estimate"] is not None]
                self.assertEqual(len(plot["diamonds"]), len(pooled))
                whole = records[0]
                line = next(t for t in plot["texts"] if t.startswith(f"Pooled ({model}, k = {whole['k']})"))
                self.assertIn(line, plot["texts"])
                interval = re.search(r"CI \[[^\]]*\]", text.splitlines()[0]).group(0)
                self.assertTrue(any(interval in t for t in plot["texts"]), (interval, plot["texts"]))
                # The whole table's diamond spans its interval; the prediction interval is wider still.
                xs = [float(point.split(",")[0]) for point in plot["diamonds"][-1].split()]
                self.assertEqual(len(plot["prediction"]), 1)
                self.assertLess(plot["prediction"][0][0], min(xs))
                self.assertGreater(plot["prediction"][0][1], max(xs))
                spread = re.search(r"tau² = [^;]*", text.splitlines()[0]).group(0)
                q = re.search(r"Q\(\d+\) = [^;]*", text.splitlines()[1]).group(0)
                self.assertEqual(plot["heterogeneity"], f"Heterogeneity: {spread}; {q}")
                self.assertIn(spread, plot["desc"])
                for scheme in ("light", "dark"):
                    self.set_view(1280, 900, 1, scheme)
                    frame = self.driver.find_element(By.ID, "forest-frame")
                    frame.screenshot(str(out / f"talvern-pooled-forest-{model}-{scheme}.png"))
                self.set_view(1280, 900, 1, "light")

    def test_funnel_plot_and_leave_one_out(self):
        """Small studies with large effects: the funnel plot has a point per
        study pooled, trim-and-fill's filled studies hollow, the three
        regions and Egger's test as talvern-cli says it; the leave-one-out
        table is talvern-cli's --leave-one-out; screenshots light and dark."""
        self.setup_tmp()
        rows = ["id,m1,sd1,n1,m2,sd2,n2"]
        for i, (n, d) in enumerate([(200, 0.1), (150, 0.15), (120, 0.12), (80, 0.3), (60, 0.35), (40, 0.5),
                                    (30, 0.6), (20, 0.8), (15, 0.9), (12, 1.1), (10, 1.2)]):
            rows.append(f"S{i + 1},10,2,{n},{10 + 2 * d:.2f},2,{n}")
        data = ("\n".join(rows) + "\n").encode("utf-8")
        self.open_table(data, [])
        self.choose_pooling("REML", "z", "")
        pool = ["--pool", "REML"]
        whole = jsonl_rows(cli_table([*pool, "-f", "jsonl"], data)[1])[0]
        self.assertGreater(whole["trimfill_k0"], 0)
        text = cli_table([*pool, "--format", "text"], data)[1].decode("utf-8")
        plot = self.driver.execute_script("""
            const svg = document.querySelector('#funnel-frame svg');
            const x = (c) => Number(c.getAttribute('cx'));
            return {
              studies: Array.from(svg.querySelectorAll('circle.study'), x),
              filled: Array.from(svg.querySelectorAll('circle.filled'), x),
              filledFill: Array.from(svg.querySelectorAll('circle.filled'), (c) => getComputedStyle(c).fill),
              studyFill: getComputedStyle(svg.querySelector('circle.study')).fill,
              contours: Array.from(svg.querySelectorAll('polygon.contour'), (p) => p.dataset.percent),
              estimate: Number(svg.querySelector('line.pooled-estimate').getAttribute('x1')),
              egger: svg.querySelector('text.egger').textContent,
            };""")
        self.assertEqual(len(plot["studies"]), whole["k"])
        self.assertEqual(len(plot["filled"]), whole["trimfill_k0"])
        # Filled on the left of the estimate, and hollow: not the studies' colour.
        self.assertLess(max(plot["filled"]), plot["estimate"])
        self.assertNotIn(plot["studyFill"], plot["filledFill"])
        self.assertEqual(sorted(plot["contours"], key=float), ["90", "95", "99"])
        self.assertEqual(plot["egger"], re.search(r"Egger's test [^;]*", text).group(0))
        loo = jsonl_rows(cli_table([*pool, "--leave-one-out", "-f", "jsonl"], data)[1])
        shown = self.driver.execute_script("""
            return Array.from(document.querySelectorAll('#leave-one-out tbody tr'),
                              (tr) => Array.from(tr.children, (c) => c.textContent));""")
        self.assertEqual([r[0] for r in shown], [r["group"] for r in loo])
        for cells, record in zip(shown, loo):
            self.assertEqual(int(cells[1]), record["k"])
            self.assertLessEqual(abs(float(cells[2]) - record["estimate"]), 0.005)
        out = pathlib.Path(ARGS.screenshots)
        out.mkdir(parents=True, exist_ok=True)
        for scheme in ("light", "dark"):
            self.set_view(1280, 900, 1, scheme)
            self.driver.find_element(By.ID, "funnel-frame").screenshot(str(out / f"talvern-funnel-{scheme}.png"))
            self.driver.find_element(By.ID, "pool").screenshot(str(out / f"talvern-pooled-{scheme}.png"))

    def test_pooling_follows_the_table(self):
        """No table, no pooling; a table refused hides it; a subgroup column
        chosen stays chosen when the table is read again with it."""
        self.setup_tmp()
        WebDriverWait(self.driver, 20).until(
            lambda d: d.execute_script("return document.documentElement.dataset.tableReady === 'true'"))
        self.assertFalse(self.pooled_state()["shown"])
        data = (TABLE_DATA / "studies.csv").read_bytes()
        self.open_table(data, [])
        self.choose_pooling("REML", "z", "design")
        self.assertTrue(self.pooled_state()["shown"])
        self.open_table(data, ["--level", "90"])
        self.assertEqual(self.driver.execute_script("return document.getElementById('pool-subgroup').value"),
                         "design")
        self.assertIn("90% CI", self.pooled_state()["apa"])
        self.open_table((TABLE_DATA / "three.semicolon.csv").read_bytes(), ["-d", "comma"])
        self.assertFalse(self.pooled_state()["shown"])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--page", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("unittest_args", nargs="*")
    parser.parse_args(namespace=ARGS)
    unittest.main(argv=[sys.argv[0], *ARGS.unittest_args], verbosity=2)


if __name__ == "__main__":
    main()
