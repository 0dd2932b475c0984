#!/usr/bin/python3
"""Renders the built-in 8 x 20 terminal font (ISO 8859-1) from DejaVu Sans Mono into
graph_font_builtin.cpp. Run once when the glyph shapes should change:
    python3 tools/make_builtin_font.py > graph_font_builtin.cpp
"""
from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
W, H, BASELINE = 8, 20, 15


def glyph(font, code):
    if code < 0x20 or 0x7F <= code < 0xA0:
        return [0] * H
    img = Image.new("L", (W, H), 0)
    ImageDraw.Draw(img).text((0, BASELINE), chr(code), font=font, fill=255, anchor="ls")
    rows = []
    for y in range(H):
        b = 0
        for x in range(W):
            if img.getpixel((x, y)) >= 110:
                b |= 0x80 >> x
        rows.append(b)
    return rows


def main():
    font = ImageFont.truetype(FONT, 13)
    print("// The built-in 8 x 20 font \"default8859-1\": 256 glyphs of 20 rows, one byte per row, bit 7")
    print("// the leftmost pixel. Rendered from DejaVu Sans Mono by tools/make_builtin_font.py.")
    print("#include <cstdint>\n")
    print("extern const uint8_t graph_builtin_glyphs[256 * 20] = {")
    for c in range(256):
        rows = glyph(font, c)
        print("    " + ", ".join("0x%02X" % b for b in rows) + ",  // %d" % c)
    print("};")


if __name__ == "__main__":
    main()
