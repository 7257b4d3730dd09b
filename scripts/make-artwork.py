#!/usr/bin/python3
"""Draws the window tiles and the view pattern into resources/images.

The artwork is translucent: the widgets lay it over the palette's window
colour, so the same images read well in light and dark themes. Every image is
drawn from a fixed random seed, so running the script again gives the same
bytes. Needs nothing beyond the Python standard library.

    scripts/make-artwork.py [OUTPUT_DIR]
"""

import os
import random
import struct
import sys
import zlib

# Translucent ink: (r, g, b, a) with a in 0..255.
SHADE = (0, 0, 0)
LIGHT = (255, 255, 255)


class Image:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]

    def blend(self, x, y, rgb, alpha):
        """Source-over of one translucent colour onto pixel (x, y)."""
        if not (0 <= x < self.width and 0 <= y < self.height) or alpha <= 0:
            return
        sa = min(alpha, 255) / 255.0
        r, g, b, a = self.pixels[y][x]
        da = a / 255.0
        oa = sa + da * (1 - sa)
        if oa == 0:
            return
        out = [
            (rgb[i] * sa + (r, g, b)[i] * da * (1 - sa)) / oa
            for i in range(3)
        ]
        self.pixels[y][x] = (round(out[0]), round(out[1]), round(out[2]), round(oa * 255))

    def paste(self, other, ox=0, oy=0):
        for y in range(other.height):
            for x in range(other.width):
                r, g, b, a = other.pixels[y][x]
                self.blend(ox + x, oy + y, (r, g, b), a)

    def save(self, path):
        raw = b"".join(
            b"\x00" + b"".join(struct.pack("4B", *px) for px in row) for row in self.pixels
        )

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", header))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


BODY_W, BODY_H = 64, 24   # the body tile doubles as the normal bottom border
CORNER_W = 10
EDGE_H = 32


def body_texture(width, height, seed):
    """A barely visible horizontal grain; random per pixel, so it tiles."""
    rng = random.Random(seed)
    img = Image(width, height)
    row_tone = [rng.uniform(0, 3) for _ in range(height)]
    for y in range(height):
        for x in range(width):
            grain = row_tone[y] + rng.uniform(0, 3)
            if rng.random() < 0.5:
                img.blend(x, y, SHADE, int(grain + 2))
            else:
                img.blend(x, y, LIGHT, int(grain + 2))
    return img


def normal_corner(right):
    """Body grain with a soft shade gathering into the outer bottom corner."""
    img = body_texture(CORNER_W, BODY_H, 11 if right else 7)
    for y in range(BODY_H):
        for x in range(CORNER_W):
            dx = (CORNER_W - 1 - x) if right else x
            dy = BODY_H - 1 - y
            d = (dx * dx + dy * dy) ** 0.5
            img.blend(x, y, SHADE, int(max(0.0, 14 - d * 2.2)))
    return img


def status_bar(width, seed, left_edge=False, right_edge=False):
    """The flat variant's bottom bar: a hairline on top, a soft sheen under it."""
    img = body_texture(width, BODY_H, seed)
    for x in range(width):
        img.blend(x, 0, SHADE, 34)
        img.blend(x, 1, LIGHT, 26)
        for y in range(2, BODY_H):
            img.blend(x, y, SHADE, int(4 + 10 * (y - 2) / (BODY_H - 3)))
    for y in range(BODY_H):
        if left_edge:
            img.blend(0, y, SHADE, 34)
            img.blend(1, y, LIGHT, 18)
        if right_edge:
            img.blend(width - 1, y, SHADE, 34)
            img.blend(width - 2, y, LIGHT, 18)
    return img


def edge(right):
    """Stretched to the window's height: a hairline with an inner highlight.
    The right tile is drawn one pixel past the window's edge, so its
    outermost column never shows: the hairline sits one column in."""
    width = 3 if right else 2
    img = Image(width, EDGE_H)
    for y in range(EDGE_H):
        if right:
            img.blend(0, y, LIGHT, 18)
            img.blend(1, y, SHADE, 34)
            img.blend(2, y, SHADE, 34)
        else:
            img.blend(0, y, SHADE, 34)
            img.blend(1, y, LIGHT, 18)
    return img


def fondo():
    """The view pattern: a fine, even grid of soft dots on a faint grain."""
    size, step = 64, 8
    img = body_texture(size, size, 23)
    for cy in range(step // 2, size, step):
        for cx in range(step // 2, size, step):
            img.blend(cx, cy, SHADE, 30)
            for nx, ny in ((cx - 1, cy), (cx + 1, cy), (cx, cy - 1), (cx, cy + 1)):
                img.blend(nx, ny, SHADE, 10)
            img.blend(cx + 1, cy + 1, LIGHT, 14)
    return img


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "images")
    os.makedirs(out, exist_ok=True)
    images = {
        "bottom_middle": body_texture(BODY_W, BODY_H, 1),
        "bottom_left": normal_corner(right=False),
        "bottom_right": normal_corner(right=True),
        "flat_bottom_middle": status_bar(BODY_W, 3),
        "flat_bottom_left": status_bar(CORNER_W, 5, left_edge=True),
        "flat_bottom_right": status_bar(CORNER_W, 9, right_edge=True),
        "middle_left": edge(right=False),
        "middle_right": edge(right=True),
        "fondo": fondo(),
    }
    for name, img in images.items():
        img.save(os.path.join(out, name + ".png"))
        print(os.path.join(out, name + ".png"))


if __name__ == "__main__":
    main()
