"""Reads a screenshot of the program from outside it, for the end-to-end test
under Wine: where a picture file is drawn, and what text a field shows, by
text recognition. Nothing here asks the program anything.

  screen.py find SHOT PICTURE WIDTH HEIGHT
      Finds PICTURE, drawn at WIDTH x HEIGHT pixels, in SHOT; prints its top
      left corner "x y" and exits 0, or exits 1 when no place matches well.
  screen.py read SHOT X Y WIDTH HEIGHT EXPECTED
      Reads the text in that rectangle of SHOT (digits, point and signs) and
      prints the readings; exits 0 if one of them is EXPECTED, else 1.
"""

import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image, ImageFilter

# A correlation this close to 1 is the picture itself; anything else on the
# screen (text, fields, the white background) stays far below.
MATCH = 0.9


def grey(image):
    # Slightly blurred: a picture scaled by the program and by this script
    # differs in its finest lines, not in its shapes.
    return np.asarray(image.convert("L").filter(ImageFilter.GaussianBlur(1.5)), dtype=np.float64)


def find(shot_path, picture_path, width, height):
    shot = grey(Image.open(shot_path))
    # Transparent parts show the white window behind them.
    picture = Image.open(picture_path).convert("RGBA")
    picture = Image.alpha_composite(Image.new("RGBA", picture.size, "white"), picture).convert("RGB")
    if picture.size != (width, height):
        picture = picture.resize((width, height), Image.LANCZOS)
    template = grey(picture)
    th, tw = template.shape
    sh, sw = shot.shape
    if th > sh or tw > sw:
        return None
    # Normalised cross-correlation at every place, through sums over windows
    # (integral images) and one product by FFT.
    t = template - template.mean()
    t_norm = np.sqrt((t * t).sum())
    size = (sh + th, sw + tw)
    product = np.fft.irfft2(np.fft.rfft2(shot, size) * np.fft.rfft2(t[::-1, ::-1], size), size)
    product = product[th - 1 : sh, tw - 1 : sw]

    def window_sums(a):
        c = np.pad(a.cumsum(0).cumsum(1), ((1, 0), (1, 0)))
        return c[th:, tw:] - c[:-th, tw:] - c[th:, :-tw] + c[:-th, :-tw]

    n = th * tw
    s1 = window_sums(shot)
    s2 = window_sums(shot * shot)
    variance = np.maximum(s2 - s1 * s1 / n, 0)
    with np.errstate(divide="ignore", invalid="ignore"):
        score = np.where(variance > 1e-6, product / (np.sqrt(variance) * t_norm), 0)
    y, x = np.unravel_index(np.argmax(score), score.shape)
    return int(x), int(y), float(score[y, x])


def readings(shot_path, x, y, width, height):
    """The text recognition's readings of the rectangle, enlarged by several
    factors: small screen text is read differently at each, and a wrong
    number is not read as another exact number at any of them."""
    field = Image.open(shot_path).convert("L").crop((x, y, x + width, y + height))
    found = []
    for factor in (4, 6, 8):
        large = field.resize((width * factor, height * factor), Image.LANCZOS)
        page = Image.new("L", (large.width + 40, large.height + 40), 255)
        page.paste(large, (20, 20))
        with tempfile.NamedTemporaryFile(suffix=".png") as png:
            page.save(png.name)
            text = subprocess.run(
                ["tesseract", png.name, "-", "--psm", "7", "--dpi", "300",
                 "-c", "tessedit_char_whitelist=0123456789.+-"],
                check=True,
                capture_output=True,
                text=True,
            ).stdout
        found.append(text.strip())
    return found


def main(argv):
    if len(argv) == 6 and argv[1] == "find":
        found = find(argv[2], argv[3], int(argv[4]), int(argv[5]))
        if found is None or found[2] < MATCH:
            print(f"{argv[3]} not found in {argv[2]} (best match {found})", file=sys.stderr)
            return 1
        print(found[0], found[1])
        print(f"{argv[3]}: at {found[0]},{found[1]}, correlation {found[2]:.3f}", file=sys.stderr)
        return 0
    if len(argv) == 8 and argv[1] == "read":
        found = readings(argv[2], *(int(v) for v in argv[3:7]))
        print(" / ".join(found))
        return 0 if argv[7] in found else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
