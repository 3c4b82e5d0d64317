"""The page's help from the documents that give the formulas and references
(docs/statistics.md, docs/designs.md, docs/planning.md): the few Markdown forms they use
(headings, paragraphs, lists, tables, code and emphasis) written as HTML, so
that the one file carries them offline. Links to other documents keep their
text; the page has no other document to open."""
import html
import re


def inline(text: str) -> str:
    """Inline code, bold and links (as their text) in escaped text."""
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) >= 2:
            out.append("<code>" + html.escape(part[1:-1]) + "</code>")
            continue
        part = html.escape(part, quote=False)
        part = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", part)
        part = re.sub(r"\*\*([^*]+)\*\*", r"<strong>\1</strong>", part)
        out.append(part)
    return "".join(out)


def table(rows: list, name: str) -> str:
    """A table in a region that scrolls sideways on a narrow screen, named
    for the keyboard and screen readers."""
    cells = [[c.strip() for c in row.strip().strip("|").split("|")] for row in rows]
    head, body = cells[0], cells[2:]
    text = (f"<div class=\"table-scroll\" role=\"region\" tabindex=\"0\" aria-label=\"{html.escape(name)}\">"
            "<table>\n<thead><tr>")
    text += "".join(f"<th scope=\"col\">{inline(c)}</th>" for c in head) + "</tr></thead>\n<tbody>\n"
    for row in body:
        text += "<tr>" + "".join(f"<td>{inline(c)}</td>" for c in row) + "</tr>\n"
    return text + "</tbody></table></div>\n"


def to_html(markdown: str, prefix: str, shift: int = 2) -> str:
    """The document as HTML, its headings moved down by `shift` levels and
    given ids that start with `prefix`."""
    lines = markdown.splitlines()
    out = []
    paragraph: list = []
    items: list = []
    rows: list = []
    names = {"heading": "", "count": 0}

    def flush():
        if paragraph:
            out.append("<p>" + inline(" ".join(paragraph)) + "</p>\n")
            paragraph.clear()
        if items:
            out.append("<ul>\n" + "".join(f"<li>{inline(i)}</li>\n" for i in items) + "</ul>\n")
            items.clear()
        if rows:
            names["count"] += 1
            out.append(table(rows, f"Table {names['count']}: {names['heading']}"))
            rows.clear()

    for line in lines:
        heading = re.match(r"(#+) (.*)", line)
        if heading:
            flush()
            level = min(6, len(heading.group(1)) + shift)
            slug = prefix + re.sub(r"[^a-z0-9]+", "-", heading.group(2).lower()).strip("-")
            names["heading"] = re.sub(r"`", "", heading.group(2))
            out.append(f"<h{level} id=\"{slug}\">{inline(heading.group(2))}</h{level}>\n")
        elif line.startswith("|"):
            if not rows:
                flush()
            rows.append(line)
        elif line.startswith("- "):
            if paragraph or rows:
                flush()
            items.append(line[2:].strip())
        elif line.startswith("  ") and items and line.strip():
            items[-1] += " " + line.strip()
        elif not line.strip():
            flush()
        else:
            if rows or items:
                flush()
            paragraph.append(line.strip())
    flush()
    return "".join(out)
