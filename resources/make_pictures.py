#!/usr/bin/python3
"""Regenerate the pictures kept in this folder.

    /usr/bin/python3 resources/make_pictures.py

Needs matplotlib, numpy and Pillow (Debian: python3-matplotlib, python3-pil).
Only the fonts bundled with matplotlib are used, so the output does not depend
on what is installed on the machine.  The build never runs this script; the
generated files are committed next to it.

Every picture is also drawn at twice its pixels for dense screens, as its
"@2x" twin ("dEqt@2x.jpg" beside "dEqt.jpg"): the same drawing at twice the
resolution, never an enlargement.
"""

import io
import pathlib
import struct
import sys

import matplotlib

matplotlib.use("Agg")

import numpy as np  # noqa: E402
from matplotlib.backends.backend_agg import FigureCanvasAgg  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402
from matplotlib.patches import FancyBboxPatch  # noqa: E402
from matplotlib.transforms import IdentityTransform  # noqa: E402
from PIL import Image, ImageDraw, ImageFont  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent

# A power of two, so that width / DPI * DPI gives back the exact pixel count.
DPI = 64
PT_PER_PX = 72 / DPI

LABEL_RED = "#800000"      # colour of the app's labels
CONTROL_BLUE = "#2f5f98"
TILE_GOLD = "#f2c14e"

# file name, width, height, ink band, lines of mathtext (stacked and centred).
# The ink band is the number of rows from the top that the formula may use:
# in the equations window the canvases overlap, and the rows below the band
# are covered by the ink of a neighbouring picture (see WINDOW_LAYOUT).
# The thin space before "=" balances the italic overhang of the left side.
EQUATIONS = [
    ("dEqt.jpg", 131, 92, 68, [
        r"$d\,= \dfrac{\bar{X}_E - \bar{X}_C}{s_p}$",
    ]),
    ("SpEqt.jpg", 192, 92, 68, [
        r"$s_p\,= \sqrt{\dfrac{(n_C - 1)\,s_C^2 + (n_E - 1)\,s_E^2}"
        r"{n_C + n_E - 2}}$",
    ]),
    ("duEqt.jpg", 234, 89, 68, [
        r"$d_u\,= c(df)\,d, \quad df\,= n_C + n_E - 2$",
        r"$c(df) \approx 1 - 3/(4\,df - 1)$",
    ]),
    ("SdEqt.jpg", 263, 61, 61, [
        r"$s_{d_u}\,= \sqrt{\dfrac{n_C + n_E}{n_C\,n_E}"
        r" + \dfrac{d_u^2}{2\,(n_C + n_E)}}$",
    ]),
    ("CLEqt.jpg", 133, 86, 72, [
        r"$CL\,= \Phi\left(\dfrac{|\bar{X}_E - \bar{X}_C|}"
        r"{\sqrt{s_C^2 + s_E^2}}\right)$",
    ]),
]

EQUATION_MARGIN = 4  # pixels of white kept around the ink
ICON_SIZES = [16, 32, 48, 256]
SCALES = [1, 2]  # the pixel densities each picture is drawn at


def scaled_name(name, scale):
    """The file of a picture at a pixel density: "d.jpg", "d@2x.jpg"."""
    if scale == 1:
        return name
    stem, dot, extension = name.rpartition(".")
    return f"{stem}@{scale}x{dot}{extension}"


def setup_matplotlib():
    matplotlib.rcdefaults()
    matplotlib.rcParams.update({
        "mathtext.fontset": "stix",
        "font.family": "DejaVu Sans",
        "text.antialiased": True,
        "lines.antialiased": True,
        "patch.antialiased": True,
        "text.color": "black",
    })


def new_figure(width, height, facecolor="white", scale=1):
    """A figure of width x height pixels at scale 1; at scale 2 the same
    figure has twice the pixels each way and draws everything twice as big."""
    fig = Figure(figsize=(width / DPI, height / DPI), dpi=DPI * scale,
                 facecolor=facecolor)
    FigureCanvasAgg(fig)
    return fig


def figure_pixels(fig):
    """Render a figure and return its pixels as an RGBA numpy array."""
    fig.canvas.draw()
    return np.array(fig.canvas.buffer_rgba())


def ink_mask(rgba, threshold=250):
    """Pixels that are not white: True where any channel is below threshold."""
    return rgba[:, :, :3].min(axis=2) < threshold


def ink_box(rgba, threshold=250):
    """(left, top, right, bottom) of the non-white pixels, right/bottom excl."""
    ink = ink_mask(rgba, threshold)
    rows = np.flatnonzero(ink.any(axis=1))
    cols = np.flatnonzero(ink.any(axis=0))
    return cols[0], rows[0], cols[-1] + 1, rows[-1] + 1


def save_jpeg(rgba, path):
    image = Image.fromarray(rgba[:, :, :3], "RGB")
    image.save(path, "JPEG", quality=95, subsampling=0, optimize=False)


def draw_lines(lines, width, height, x, y, fontsize, scale=1):
    """Figure of the given size with the lines centred on pixel (x, y), both
    at scale 1."""
    fig = new_figure(width, height, scale=scale)
    fig.text(x * scale, y * scale, "\n".join(lines),
             transform=IdentityTransform(),
             ha="center", va="center", multialignment="center",
             linespacing=1.25, fontsize=fontsize)
    return fig


def measure(lines, fontsize, width, height):
    """Ink box of the lines drawn around the centre of a roomy canvas."""
    big_w, big_h = 4 * width, 4 * height
    fig = draw_lines(lines, big_w, big_h, big_w // 2, big_h // 2, fontsize)
    left, top, right, bottom = ink_box(figure_pixels(fig))
    # offsets of the ink relative to the anchor, in image rows/columns
    anchor_col, anchor_row = big_w // 2, big_h - big_h // 2
    return left - anchor_col, top - anchor_row, right - left, bottom - top


def check_equation(name, rgba, width, height, band, threshold=250, scale=1):
    """The picture has its exact size and keeps its ink inside the band."""
    width, height, band = width * scale, height * scale, band * scale
    assert rgba.shape[:2] == (height, width), (name, rgba.shape)
    left, top, right, bottom = ink_box(rgba, threshold)
    # one pixel (at scale 1) of slack for antialiasing at the margin's edge
    slack = (EQUATION_MARGIN - 1) * scale
    assert min(left, top, width - right) >= slack, (
        f"{name}: ink {left, top, right, bottom} reaches the margin")
    assert band - bottom >= slack, (
        f"{name}: ink ends on row {bottom}, below its band of {band} rows")


def make_equation(name, width, height, band, lines):
    room_w = width - 2 * EQUATION_MARGIN
    room_h = band - 2 * EQUATION_MARGIN

    def fits(size):
        _, _, w, h = measure(lines, size, width, height)
        return w <= room_w and h <= room_h

    # Largest font size (in quarter points) whose ink fits inside the margin.
    low, high = 4, 400
    while high - low > 1:
        mid = (low + high) // 2
        low, high = (mid, high) if fits(mid / 4) else (low, mid)
    fontsize = low / 4

    dx, dy, w, h = measure(lines, fontsize, width, height)
    # Put the anchor so that the ink box is centred in the band (whole pixels
    # only, so the glyphs land on the pixel grid exactly as when they were
    # measured).
    left = (width - w) // 2
    top = (band - h) // 2
    anchor_col = left - dx
    anchor_row = top - dy
    pictures = {}
    for scale in SCALES:
        fig = draw_lines(lines, width, height, anchor_col,
                         height - anchor_row, fontsize, scale)
        rgba = figure_pixels(fig)
        check_equation(name, rgba, width, height, band, scale=scale)
        save_jpeg(rgba, HERE / scaled_name(name, scale))
        pictures[scale] = rgba
    return fontsize, pictures


# Where the equations window (ui/dialogs/q_window.cpp) puts each picture, by
# the top-left corner of its canvas, and the boxes its texts take up, as
# (left, top, right, bottom) in window pixels.  The canvases overlap and are
# multiplied onto the window, so white shows through: what must not happen
# is ink over ink, or ink over a text.
WINDOW_SIZE = (602, 600)
WINDOW_LAYOUT = {
    "dEqt.jpg": (34, 72),
    "SpEqt.jpg": (219, 72),
    "duEqt.jpg": (34, 142),
    "SdEqt.jpg": (34, 212),
    "CLEqt.jpg": (418, 205),
}
WINDOW_TEXTS = {
    "title": (34, 2, 568, 70),
    "note on pooled SD": (423, 72, 568, 160),
    "note on c(df)": (294, 154, 543, 205),
    "references": (20, 278, 582, 484),
}


def check_window(pictures, threshold=250, scale=1):
    """No two pictures put ink on the same window pixel, nor on a text.

    pictures maps each file name to its RGBA pixels at that scale."""
    width, height = (side * scale for side in WINDOW_SIZE)
    owner = np.full((height, width), "", dtype=object)
    for name, (x, y) in WINDOW_LAYOUT.items():
        x, y = x * scale, y * scale
        ink = ink_mask(pictures[name], threshold)
        h, w = ink.shape
        assert x + w <= width and y + h <= height, name
        window = owner[y:y + h, x:x + w]
        clash = ink & (window != "")
        if clash.any():
            rows, cols = np.nonzero(clash)
            other = window[rows[0], cols[0]]
            raise AssertionError(
                f"{name} and {other} both ink {np.count_nonzero(clash)} "
                f"window pixels, first at ({x + cols[0]}, {y + rows[0]})")
        window[ink] = name
    for text, box in WINDOW_TEXTS.items():
        left, top, right, bottom = (side * scale for side in box)
        inked = sorted(set(owner[top:bottom, left:right].ravel()) - {""})
        assert not inked, f"{', '.join(inked)} ink over the {text}"


def gaussian(x, mean, sd):
    return np.exp(-0.5 * ((x - mean) / sd) ** 2)


def make_emblem(name="d.jpg", width=126, height=128, scale=1):
    """Two overlapping normal curves, the distance between means marked d."""
    fig = new_figure(width, height, scale=scale)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_axis_off()
    ax.set_xlim(-3.4, 5.4)
    ax.set_ylim(-0.12, 1.62)

    x = np.linspace(-3.0, 5.0, 600)
    means = (0.0, 2.0)
    for mean, colour in zip(means, (CONTROL_BLUE, LABEL_RED)):
        y = gaussian(x, mean, 1.0)
        ax.fill_between(x, 0, y, color=colour, alpha=0.22, linewidth=0)
        ax.plot(x, y, color=colour, linewidth=1.6 * PT_PER_PX,
                solid_capstyle="round")
        ax.plot([mean, mean], [0, 1], color=colour,
                linewidth=1.0 * PT_PER_PX, linestyle=(0, (2.5, 2)))
    ax.plot([-3.0, 5.0], [0, 0], color="#404040", linewidth=1.0 * PT_PER_PX)

    arrow_y = 1.12
    ax.annotate("", xy=(means[1], arrow_y), xytext=(means[0], arrow_y),
                arrowprops=dict(arrowstyle="<|-|>", color="black",
                                linewidth=1.0 * PT_PER_PX,
                                mutation_scale=7, shrinkA=0, shrinkB=0))
    ax.text(sum(means) / 2, arrow_y + 0.07, r"$d$", ha="center",
            va="bottom", fontsize=26 * PT_PER_PX)

    rgba = figure_pixels(fig)
    assert rgba.shape[:2] == (height * scale, width * scale)
    save_jpeg(rgba, HERE / scaled_name(name, scale))


def make_help_symbol(name="Question.tiff", size=38, scale=1, oversample=8):
    """Dark red disc with a white bold question mark, transparent outside."""
    size *= scale
    big = size * oversample
    image = Image.new("RGBA", (big, big), (255, 255, 255, 0))
    draw = ImageDraw.Draw(image)
    inset = oversample * scale  # one pixel (at scale 1) of air round the disc
    draw.ellipse((inset, inset, big - inset - 1, big - inset - 1),
                 fill=LABEL_RED)

    font_file = (pathlib.Path(matplotlib.get_data_path())
                 / "fonts" / "ttf" / "DejaVuSans-Bold.ttf")
    font = ImageFont.truetype(str(font_file), size=int(big * 0.62))
    left, top, right, bottom = font.getbbox("?")
    x = (big - (right - left)) / 2 - left
    y = (big - (bottom - top)) / 2 - top
    draw.text((x, y), "?", font=font, fill="white")

    # Averaging oversample x oversample blocks gives the exact coverage of
    # each pixel.
    small = image.resize((size, size), Image.Resampling.BOX)
    small.save(HERE / scaled_name(name, scale), "TIFF",
               compression="tiff_lzw")


def icon_image(size):
    """The emblem simplified for an application icon of size x size pixels."""
    fig = new_figure(size, size, facecolor=(0, 0, 0, 0))
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_axis_off()
    ax.set_xlim(0, size)
    ax.set_ylim(0, size)
    ax.add_patch(FancyBboxPatch(
        (0, 0), size, size, boxstyle=f"round,pad=0,rounding_size={size * 0.2}",
        facecolor=LABEL_RED, linewidth=0))

    # The baseline sits on whole pixel rows so it stays sharp.  At 16 px the
    # curves are bare outlines, a little thicker than a pixel; from 32 px on
    # they get a light fill.
    small = size < 32
    base_width = max(1, round(size / 20))
    curve_width = 1.4 if small else base_width
    base = round(size * 0.2) + base_width / 2
    peak = size * 0.6
    sd = size * 0.11
    reach = 2.6 * sd
    means = (size * 0.36, size * 0.64)
    # Curves cut at +-2.6 sd and lowered so that their ends meet the baseline.
    tail = gaussian(reach, 0, sd)
    for mean, colour in zip(means, ("white", TILE_GOLD)):
        x = np.linspace(mean - reach, mean + reach, 300)
        y = base + peak * (gaussian(x, mean, sd) - tail) / (1 - tail)
        if not small:
            ax.fill_between(x, base, y, color=colour, alpha=0.3, linewidth=0)
        ax.plot(x, y, color=colour, linewidth=curve_width * PT_PER_PX,
                solid_capstyle="butt", solid_joinstyle="round")
    ax.plot([means[0] - reach, means[1] + reach], [base, base], color="white",
            linewidth=base_width * PT_PER_PX, solid_capstyle="butt")

    rgba = figure_pixels(fig)
    assert rgba.shape == (size, size, 4)
    return Image.fromarray(rgba, "RGBA")


# --- Windows icon -----------------------------------------------------------
# Small sizes are stored as bitmaps twice (256 colours with a 1-bit mask, and
# 32-bit with alpha); the 256 px image is stored as PNG, as Windows expects.

def and_mask(alpha):
    """1-bit transparency mask, bottom-up, rows padded to 32 bits."""
    bits = np.packbits(alpha[::-1] < 128, axis=1)
    padded = -bits.shape[1] % 4
    return np.pad(bits, ((0, 0), (0, padded))).tobytes()


def bitmap_header(size, bit_count, colours=0):
    # BITMAPINFOHEADER; the height counts the colour rows and the mask rows.
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bit_count, 0,
                       0, 0, 0, colours, 0)


def bitmap_32(image):
    rgba = np.array(image)
    bgra = rgba[::-1][:, :, [2, 1, 0, 3]]
    return (bitmap_header(image.width, 32) + bgra.tobytes()
            + and_mask(rgba[:, :, 3]))


def bitmap_8(image):
    rgba = np.array(image)
    opaque = rgba[:, :, 3] >= 128
    # Quantise only the colours that will be seen, keep one index for the
    # transparent pixels (black, as the mask expects).
    rgb = rgba[:, :, :3].copy()
    rgb[~opaque] = rgb[opaque][0]
    palette_image = Image.fromarray(rgb, "RGB").quantize(
        colors=255, method=Image.Quantize.MEDIANCUT,
        dither=Image.Dither.NONE)
    indices = np.array(palette_image)
    palette = np.zeros((256, 3), np.uint8)
    used = np.array(palette_image.getpalette()[:255 * 3], np.uint8)
    palette[:len(used) // 3] = used.reshape(-1, 3)
    indices[~opaque] = 255
    rgbq = np.concatenate([palette[:, ::-1], np.zeros((256, 1), np.uint8)],
                          axis=1)
    rows = np.pad(indices[::-1], ((0, 0), (0, -image.width % 4)))
    return (bitmap_header(image.width, 8, 256) + rgbq.tobytes()
            + rows.astype(np.uint8).tobytes() + and_mask(rgba[:, :, 3]))


def png_bytes(image):
    out = io.BytesIO()
    image.save(out, "PNG", optimize=True)
    return out.getvalue()


def write_ico(path, images):
    entries = []  # (size, bits per pixel, data)
    for image in images:
        size = image.width
        if size >= 256:
            entries.append((size, 32, png_bytes(image)))
        else:
            entries.append((size, 8, bitmap_8(image)))
            entries.append((size, 32, bitmap_32(image)))

    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    offset = len(out) + 16 * len(entries)
    for size, bits, data in entries:
        side = size if size < 256 else 0  # 0 stands for 256
        # width, height, colour count (0: 256 or more), reserved, planes,
        # bits per pixel, length and position of the data
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, bits,
                           len(data), offset)
        offset += len(data)
    for _, _, data in entries:
        out += data
    path.write_bytes(bytes(out))


def make_icons():
    folder = HERE / "icons"
    folder.mkdir(exist_ok=True)
    images = [icon_image(size) for size in ICON_SIZES]
    for image in images:
        image.save(folder / f"talvern-{image.width}.png", "PNG", optimize=True)
    write_ico(folder / "talvern.ico", images)


def check_committed():
    """Check the committed equation pictures without writing anything."""
    # JPEG leaves faint ringing round the strokes; only what can be seen as
    # ink counts here.
    threshold = 224
    for scale in SCALES:
        pictures = {}
        for name, width, height, band, _ in EQUATIONS:
            file = scaled_name(name, scale)
            rgba = np.array(Image.open(HERE / file).convert("RGBA"))
            check_equation(file, rgba, width, height, band, threshold, scale)
            pictures[name] = rgba
        check_window(pictures, threshold, scale)
    # The other pictures: each twin has exactly twice the pixels.
    for name in ("d.jpg", "Question.tiff"):
        width, height = Image.open(HERE / name).size
        for scale in SCALES:
            size = Image.open(HERE / scaled_name(name, scale)).size
            assert size == (width * scale, height * scale), (name, scale, size)
    print("pictures: sizes, twins, ink bands and window layout fine")


def main():
    if sys.argv[1:] == ["--check"]:
        check_committed()
        return
    if sys.argv[1:]:
        sys.exit(f"usage: {sys.argv[0]} [--check]")
    setup_matplotlib()
    pictures = {scale: {} for scale in SCALES}
    for name, width, height, band, lines in EQUATIONS:
        fontsize, drawn = make_equation(name, width, height, band, lines)
        for scale in SCALES:
            pictures[scale][name] = drawn[scale]
        print(f"{name:12} {width:3} x {height:3}  font {fontsize:g} pt")
    for scale in SCALES:
        check_window(pictures[scale], scale=scale)
        make_emblem(scale=scale)
        make_help_symbol(scale=scale)
    make_icons()
    print("d.jpg, Question.tiff, their @2x twins and icons/ written")


if __name__ == "__main__":
    main()
