#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the window tiles, the view pattern, the status icons and the toolbar
images into resources/images, and the application icon (a scalable SVG and
PNG images from 16 to 512 pixels) into the hicolor icon theme of
resources/icons, named by the application's identifier.

The tiles and the pattern are translucent: the widgets lay them over the
palette's window colour, so the same images read well in light and dark
themes. The icons are opaque discs with a dark rim, in the colours of the
application icon, so they read on light and dark panels alike;
each is drawn at 1x and, for high-density screens, at 2x ("name@2x.png"). Every image is
drawn from a fixed random seed, so running the script again gives the same
bytes. Needs nothing beyond the Python standard library.

    scripts/make-artwork.py [OUTPUT_DIR [ICON_THEME_DIR]]
"""

import math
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


# --- Icons -----------------------------------------------------------------
#
# Shapes are described in a unit square and sampled 4 x 4 times per pixel, so
# the 1x and 2x images come from one drawing.

SUBSAMPLES = 4

DISC_TOP, DISC_BOTTOM, DISC_RIM = (0x5A, 0xA7, 0xE6), (0x1F, 0x5F, 0x9E), (0x17, 0x4A, 0x7A)
GREEN_TOP, GREEN_BOTTOM, GREEN_RIM = (0x63, 0xD2, 0x97), (0x1D, 0x7A, 0x4F), (0x15, 0x5C, 0x3B)
GREY_TOP, GREY_BOTTOM, GREY_RIM = (0xD5, 0xDA, 0xE1), (0x73, 0x7B, 0x88), (0x3E, 0x45, 0x50)
BLADE_TOP, BLADE_BOTTOM = (0xFF, 0xFF, 0xFF), (0xD4, 0xE6, 0xF6)
HUB = (0xE9, 0xF3, 0xFC)
ACTIVE = (0x2F, 0xC2, 0x4B)
WHITE = (255, 255, 255)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    """Even-odd fill of a closed polygon."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    edges = list(zip(points, points[1:] + points[:1]))

    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        hit = False
        for (ax, ay), (bx, by) in edges:
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit

    return inside


def stroke(points, width):
    """A polyline of the given width with round ends and joins."""
    half2 = (width / 2) ** 2
    segments = [(a, b) for a, b in zip(points, points[1:]) if a != b]
    x0 = min(p[0] for p in points) - width / 2
    x1 = max(p[0] for p in points) + width / 2
    y0 = min(p[1] for p in points) - width / 2
    y1 = max(p[1] for p in points) + width / 2

    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        for (ax, ay), (bx, by) in segments:
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            if (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half2:
                return True
        return False

    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def vertical(top, bottom):
    """A top-to-bottom colour ramp over the unit square."""
    return lambda x, y: tuple(top[i] + (bottom[i] - top[i]) * y for i in range(3))


def paint(img, shape, color, alpha=255):
    """Fills shape with color (an rgb tuple or a function of the position)."""
    n = img.width
    step = 1.0 / (n * SUBSAMPLES)
    for py in range(n):
        for px in range(n):
            hits = 0
            for sy in range(SUBSAMPLES):
                y = (py * SUBSAMPLES + sy + 0.5) * step
                for sx in range(SUBSAMPLES):
                    if shape((px * SUBSAMPLES + sx + 0.5) * step, y):
                        hits += 1
            if hits:
                rgb = color((px + 0.5) / n, (py + 0.5) / n) if callable(color) else color
                img.blend(px, py, rgb, alpha * hits // (SUBSAMPLES * SUBSAMPLES))


def cubic(p0, p1, p2, p3, steps=10):
    out = []
    for i in range(1, steps + 1):
        t = i / steps
        u = 1 - t
        out.append(tuple(u ** 3 * p0[k] + 3 * u * u * t * p1[k] + 3 * u * t * t * p2[k] + t ** 3 * p3[k]
                         for k in range(2)))
    return out


def rotated(points, degrees, cx=0.5, cy=0.5):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in points]


def blade():
    """One fan blade of the application icon, in unit coordinates."""
    u = 1 / 128
    start = (64 * u, 64 * u)
    points = [start]
    points += cubic(start, (58 * u, 44 * u), (62 * u, 24 * u), (80 * u, 18 * u))
    points += cubic((80 * u, 18 * u), (90 * u, 28 * u), (84 * u, 48 * u), start)
    return points


# The application icon, on a grid of 128 units: a rimmed disc with a light
# ring, five blades and a hub. The SVG and the PNG images are drawn from these
# same numbers.
APP_ID = "org.ventaro.Ventaro"
APP_DISC_R, APP_DISC_RIM = 58, 3
APP_RING_R, APP_RING_W, APP_RING_COLOR, APP_RING_ALPHA = 47, 2, (0x9F, 0xCB, 0xF0), 0.6
APP_BLADE_RIM = 1.5
APP_HUB_R, APP_HUB_RIM = 10, 2
APP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def hex_color(rgb):
    return "#%02x%02x%02x" % rgb


def app_icon_svg():
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">
  <defs>
    <linearGradient id="disc" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{hex_color(DISC_TOP)}"/>
      <stop offset="1" stop-color="{hex_color(DISC_BOTTOM)}"/>
    </linearGradient>
    <linearGradient id="blade" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="{hex_color(BLADE_TOP)}"/>
      <stop offset="1" stop-color="{hex_color(BLADE_BOTTOM)}"/>
    </linearGradient>
  </defs>
  <circle cx="64" cy="64" r="{APP_DISC_R}" fill="url(#disc)" stroke="{hex_color(DISC_RIM)}" stroke-width="{APP_DISC_RIM}"/>
  <circle cx="64" cy="64" r="{APP_RING_R}" fill="none" stroke="{hex_color(APP_RING_COLOR)}" stroke-width="{APP_RING_W}" opacity="{APP_RING_ALPHA}"/>
  <g fill="url(#blade)" stroke="{hex_color(DISC_RIM)}" stroke-width="{APP_BLADE_RIM}" stroke-linejoin="round">
    <path id="b" d="M64 64 C 58 44, 62 24, 80 18 C 90 28, 84 48, 64 64 Z"/>
    <use href="#b" transform="rotate(72 64 64)"/>
    <use href="#b" transform="rotate(144 64 64)"/>
    <use href="#b" transform="rotate(216 64 64)"/>
    <use href="#b" transform="rotate(288 64 64)"/>
  </g>
  <circle cx="64" cy="64" r="{APP_HUB_R}" fill="{hex_color(HUB)}" stroke="{hex_color(DISC_RIM)}" stroke-width="{APP_HUB_RIM}"/>
</svg>
"""


def app_icon(size):
    """The application icon as the SVG draws it, with strokes at least a pixel wide."""
    img = Image(size, size)
    u = 1 / 128
    px = 1 / size

    def rim(width):
        return max(width * u, px)

    paint(img, circle(0.5, 0.5, APP_DISC_R * u + rim(APP_DISC_RIM) / 2), DISC_RIM)
    paint(img, circle(0.5, 0.5, APP_DISC_R * u - rim(APP_DISC_RIM) / 2), vertical(DISC_TOP, DISC_BOTTOM))
    ring = rim(APP_RING_W) / 2
    paint(img, minus(circle(0.5, 0.5, APP_RING_R * u + ring), circle(0.5, 0.5, APP_RING_R * u - ring)),
          APP_RING_COLOR, round(255 * APP_RING_ALPHA))
    outlines = [rotated(blade(), 72 * k) for k in range(5)]
    paint(img, union(*(polygon(o) for o in outlines)), vertical(BLADE_TOP, BLADE_BOTTOM))
    paint(img, union(*(stroke(o, rim(APP_BLADE_RIM)) for o in outlines)), DISC_RIM)
    paint(img, circle(0.5, 0.5, APP_HUB_R * u + rim(APP_HUB_RIM) / 2), DISC_RIM)
    paint(img, circle(0.5, 0.5, APP_HUB_R * u - rim(APP_HUB_RIM) / 2), HUB)
    return img


def disc(img, top, bottom, rim):
    """The icons' common ground: a shaded disc with a dark rim."""
    paint(img, circle(0.5, 0.5, 0.47), rim)
    paint(img, circle(0.5, 0.5, 0.47 - max(0.05, 1.2 / img.width)), vertical(top, bottom))


def fan_icon(size, active):
    img = Image(size, size)
    disc(img, DISC_TOP, DISC_BOTTOM, DISC_RIM)
    blades = [polygon(rotated(blade(), 72 * k)) for k in range(5)]
    paint(img, union(*blades), vertical(BLADE_TOP, BLADE_BOTTOM))
    paint(img, circle(0.5, 0.5, 0.09), DISC_RIM)
    paint(img, circle(0.5, 0.5, 0.055), HUB)
    if active:
        # Automatic control running: a green light at the lower right.
        paint(img, circle(0.77, 0.77, 0.23), WHITE)
        paint(img, circle(0.77, 0.77, 0.17), ACTIVE)
    return img


def letter_icon(size, strokes, top, bottom, rim):
    """A disc with a white letter drawn as strokes, rimmed for contrast."""
    img = Image(size, size)
    disc(img, top, bottom, rim)
    paint(img, union(*(stroke(s, 0.20) for s in strokes)), rim)
    paint(img, union(*(stroke(s, 0.12) for s in strokes)), WHITE)
    return img


LETTER_M = [[(0.31, 0.70), (0.31, 0.31), (0.50, 0.55), (0.69, 0.31), (0.69, 0.70)]]
LETTER_A = [[(0.30, 0.72), (0.50, 0.28), (0.70, 0.72)], [(0.385, 0.575), (0.615, 0.575)]]


def gear(r_body, r_tip, tooth_half, r_hole, teeth=8):
    tooth = [(0.5 - tooth_half, 0.5), (0.5 + tooth_half, 0.5),
             (0.5 + tooth_half * 0.75, 0.5 - r_tip), (0.5 - tooth_half * 0.75, 0.5 - r_tip)]
    shapes = [circle(0.5, 0.5, r_body)] + [polygon(rotated(tooth, 360 / teeth * k + 22.5)) for k in range(teeth)]
    return minus(union(*shapes), circle(0.5, 0.5, r_hole))


def pref_icon(size):
    img = Image(size, size)
    rim = max(0.035, 1.0 / size)
    paint(img, gear(0.33, 0.47, 0.085, 0.12), GREY_RIM)
    paint(img, gear(0.33 - rim, 0.47 - rim, 0.085 - rim * 0.8, 0.12 + rim), vertical(GREY_TOP, GREY_BOTTOM))
    return img


def icons():
    """(name, drawing function of the size, 1x size)."""
    return [
        ("icon16", lambda n: fan_icon(n, active=False), 16),
        ("icon16on", lambda n: fan_icon(n, active=True), 16),
        ("manualM", lambda n: letter_icon(n, LETTER_M, DISC_TOP, DISC_BOTTOM, DISC_RIM), 32),
        ("automaticA", lambda n: letter_icon(n, LETTER_A, GREEN_TOP, GREEN_BOTTOM, GREEN_RIM), 32),
        ("pref", pref_icon, 32),
    ]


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
    for name, draw, size in icons():
        images[name] = draw(size)
        images[name + "@2x"] = draw(2 * size)
    for name, img in images.items():
        img.save(os.path.join(out, name + ".png"))
        print(os.path.join(out, name + ".png"))

    theme = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "resources", "icons", "hicolor")
    scalable = os.path.join(theme, "scalable", "apps")
    os.makedirs(scalable, exist_ok=True)
    with open(os.path.join(scalable, APP_ID + ".svg"), "w", encoding="utf-8") as f:
        f.write(app_icon_svg())
    print(os.path.join(scalable, APP_ID + ".svg"))
    for size in APP_ICON_SIZES:
        folder = os.path.join(theme, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        app_icon(size).save(os.path.join(folder, APP_ID + ".png"))
        print(os.path.join(folder, APP_ID + ".png"))


if __name__ == "__main__":
    main()
