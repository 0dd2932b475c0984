#!/usr/bin/python3
"""Checks the screenshots the demos save, so that a step passes only when it saw its result.

    check-picture.py shown <png>...
        Each picture shows something: one colour covering (nearly) all of it (a black screen, a
        window that was never drawn) fails.
    check-picture.py camera <png> --rect X,Y,W,H [--lane R,G,B]... [--text R,G,B]
        The camera viewer's screen: the fake camera's test pattern (videotestsrc's colour bars)
        where the render rectangle X,Y,W,H puts the picture, and the lane and text overlays in
        their colours (each R,G,B of 0..255, a colour the pattern does not have) inside it, the
        text in the picture's bottom quarter.

Prints one line per picture; exit status 1 when a check failed, with what was seen.
"""
import argparse
import sys
from collections import Counter

from PIL import Image

# One colour may cover all but this share of a picture that still counts as uniform (a cursor, a
# few stray pixels).
UNIFORM_SHARE = 0.999
# The colour bars of the test pattern's top two thirds, left to right (studio range, as the
# JPEG decoder gives them back), and how far a decoded pixel may be from them.
BARS = [(235, 235, 235), (235, 235, 16), (16, 235, 235), (16, 235, 16), (235, 16, 235), (235, 16, 16),
        (16, 16, 235)]
BAR_TOLERANCE = 40
# Overlays are drawn into the decoded frame: their pixels keep their colour but for blending at
# the edges.
OVERLAY_TOLERANCE = 12
OVERLAY_PIXELS = 100


def colour(text):
    parts = [int(p) for p in text.split(",")]
    if len(parts) != 3 or not all(0 <= p <= 255 for p in parts):
        raise argparse.ArgumentTypeError(f"not R,G,B of 0..255: {text}")
    return tuple(parts)


def rectangle(text):
    parts = [int(p) for p in text.split(",")]
    if len(parts) != 4 or parts[2] <= 0 or parts[3] <= 0:
        raise argparse.ArgumentTypeError(f"not X,Y,W,H: {text}")
    return tuple(parts)


def near(pixel, wanted, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, wanted))


def uniform(image):
    """The share of the picture its most frequent colour covers, and that colour."""
    counts = Counter(image.getdata())
    top, n = counts.most_common(1)[0]
    return n / (image.width * image.height), top


def check_shown(path):
    with Image.open(path) as opened:
        image = opened.convert("RGB")
    share, top = uniform(image)
    if share >= UNIFORM_SHARE:
        return f"{path}: uniform, {share:.1%} of its {image.width}x{image.height} pixels are {top}"
    return None


def median(pixels):
    return tuple(sorted(p[i] for p in pixels)[len(pixels) // 2] for i in range(3))


def check_camera(path, rect, lanes, text):
    with Image.open(path) as opened:
        image = opened.convert("RGB")
    x, y, w, h = rect
    if x < 0 or y < 0 or x + w > image.width or y + h > image.height:
        return [f"{path}: the render rectangle {rect} is not inside the {image.width}x{image.height} screen"]
    faults = []
    share, top = uniform(image)
    if share >= UNIFORM_SHARE:
        return [f"{path}: uniform, {share:.1%} of it is {top}"]
    # Each bar at a tenth of the picture's height, above where the overlays are drawn: the
    # median of a 9x9 patch round its middle.
    row = y + h // 10
    for i, wanted in enumerate(BARS):
        middle = x + (2 * i + 1) * w // 14
        seen = median([image.getpixel((middle + dx, row + dy)) for dx in range(-4, 5) for dy in range(-4, 5)])
        if not near(seen, wanted, BAR_TOLERANCE):
            faults.append(f"bar {i + 1} of 7 at ({middle}, {row}) is {seen}, not about {wanted}")
    picture = list(image.crop((x, y, x + w, y + h)).getdata())
    for wanted in lanes:
        n = sum(1 for p in picture if near(p, wanted, OVERLAY_TOLERANCE))
        if n < OVERLAY_PIXELS:
            faults.append(f"lane overlay colour {wanted}: {n} pixels in the picture (at least {OVERLAY_PIXELS})")
    if text:
        bottom = list(image.crop((x, y + 3 * h // 4, x + w, y + h)).getdata())
        n = sum(1 for p in bottom if near(p, text, OVERLAY_TOLERANCE))
        if n < OVERLAY_PIXELS:
            faults.append(f"text overlay colour {text}: {n} pixels in the picture's bottom quarter "
                          f"(at least {OVERLAY_PIXELS})")
    return [f"{path}: {fault}" for fault in faults]


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="check", required=True)
    shown = sub.add_parser("shown")
    shown.add_argument("pictures", nargs="+")
    camera = sub.add_parser("camera")
    camera.add_argument("picture")
    camera.add_argument("--rect", type=rectangle, required=True)
    camera.add_argument("--lane", type=colour, action="append", default=[])
    camera.add_argument("--text", type=colour)
    args = parser.parse_args()
    faults = []
    try:
        if args.check == "shown":
            for path in args.pictures:
                fault = check_shown(path)
                faults += [fault] if fault else []
                if not fault:
                    print(f"picture shows something: {path}")
        else:
            faults = check_camera(args.picture, args.rect, args.lane, args.text)
            if not faults:
                print(f"picture shows the test pattern in {args.rect} with the lane ({len(args.lane)} colours) "
                      f"and {'the text overlay' if args.text else 'no text overlay'}: {args.picture}")
    except OSError as error:
        faults.append(f"cannot read the picture: {error}")
    for fault in faults:
        print("FAILED:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
