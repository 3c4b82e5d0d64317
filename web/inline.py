#!/usr/bin/env python3
"""Writes the page as one file: the HTML with its style, the module's script,
its WebAssembly (as base64, handed to the module, so that it fetches
nothing), the table's worker's script (as text, from which the worker is
made) and the page's scripts inlined: the file works from disk with no
request."""
import argparse
import base64
import html as html_text
import pathlib

from help_html import to_html


def script(text: str, attributes: str = "") -> str:
    # Nothing inside may close the element early.
    return f"<script{attributes}>\n" + text.replace("</script", "<\\/script") + "\n</script>\n"


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", required=True, type=pathlib.Path)
    parser.add_argument("--wasm", required=True, type=pathlib.Path)
    parser.add_argument("--product", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--copyright", required=True)
    parser.add_argument("--out", required=True, type=pathlib.Path)
    parser.add_argument("sources", nargs="+", type=pathlib.Path)
    args = parser.parse_args()

    html = next(s for s in args.sources if s.suffix == ".html").read_text(encoding="utf-8")
    styles = "".join(s.read_text(encoding="utf-8") for s in args.sources if s.suffix == ".css")
    wasm = base64.b64encode(args.wasm.read_bytes()).decode("ascii")
    scripts = script(f'const talvernWasm = "{wasm}";')
    # The module's script and the worker's run in the table's worker too,
    # which is made from their text.
    scripts += script(args.module.read_text(encoding="utf-8"), ' id="talvern-module"')
    scripts += "".join(script(s.read_text(encoding="utf-8"), ' type="text/plain" id="talvern-worker"')
                       for s in args.sources if s.name == "worker.js")
    scripts += "".join(script(s.read_text(encoding="utf-8"))
                       for s in args.sources if s.suffix == ".js" and s.name != "worker.js")
    # The help: the documents of the formulas and references, as HTML.
    help_html = "".join(to_html(s.read_text(encoding="utf-8"), s.stem + "-")
                        for s in args.sources if s.suffix == ".md")
    # The example table, as the text a user would paste.
    example = "".join(html_text.escape(s.read_text(encoding="utf-8"), quote=False)
                      for s in args.sources if s.suffix == ".csv")

    for marker, text in (("/*STYLE*/", styles), ("<!--SCRIPTS-->", scripts), ("<!--HELP-->", help_html),
                         ("<!--EXAMPLE-->", example),
                         ("{{PRODUCT}}", args.product), ("{{VERSION}}", args.version),
                         ("{{COPYRIGHT}}", args.copyright)):
        if marker not in html:
            raise SystemExit(f"inline.py: {marker} missing from the page")
        html = html.replace(marker, text)
    args.out.write_text(html, encoding="utf-8")


if __name__ == "__main__":
    main()
