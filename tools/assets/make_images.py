#!/usr/bin/python3
"""Draws every picture of the game into assets/Images, and its icon into
assets/icons/ (16 to 128 pixels) and assets/icon.png (256 pixels).

Run with Debian's /usr/bin/python3 (Pillow comes from python3-pil).  Shapes
are drawn at SS times their size and shrunk, which anti-aliases every edge and
diagonal; noise comes from fixed seeds, so a rerun gives the same bytes.
"""
import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

SS = 8  # supersampling factor for the small pictures
CELL = 28
ICON_SIZES = (16, 32, 48, 64, 128, 256)  # the hicolor sizes made, smallest first

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# One palette for the whole game, so the pieces read as one set.
NIGHT_TOP = (9, 13, 30)
NIGHT_BOTTOM = (17, 26, 52)
SLATE = (60, 70, 88)
SLATE_LIGHT = (98, 110, 132)
SLATE_DARK = (33, 39, 52)
STONE = (126, 116, 104)
STONE_LIGHT = (182, 172, 156)
STONE_DARK = (64, 57, 52)
GLASS = (84, 222, 255)
GLASS_EDGE = (0, 132, 190)
GUNMETAL = (40, 44, 52)
STEEL = (150, 158, 172)
AMBER = (255, 176, 36)
AMBER_LIGHT = (255, 222, 120)
AMBER_DARK = (120, 60, 0)
CARD_TOP = (244, 247, 252)
CARD_BOTTOM = (212, 222, 236)
CARD_EDGE = (118, 134, 160)
CLEAR_ACCENT = (255, 206, 84)
FAIL_ACCENT = (236, 84, 96)


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(clamp(a[i] + (b[i] - a[i]) * t) for i in range(3))


def canvas(w, h, scale=SS):
    return Image.new("RGBA", (w * scale, h * scale), (0, 0, 0, 0))


def shrink(im, w, h):
    # Pillow resamples RGBA with premultiplied alpha, so no dark fringes.
    return im.resize((w, h), Image.LANCZOS)


def over(base, top):
    return Image.alpha_composite(base, top)


def vertical_gradient(w, h, top, bottom, alpha=255):
    im = Image.new("RGBA", (w, h))
    px = im.load()
    for y in range(h):
        c = mix(top, bottom, y / max(1, h - 1))
        for x in range(w):
            px[x, y] = c + (alpha,)
    return im


def add_grain(im, rng, amount, box=None):
    """Adds per-pixel brightness noise inside box (default: whole image)."""
    px = im.load()
    x0, y0, x1, y1 = box or (0, 0, im.width, im.height)
    for y in range(y0, y1):
        for x in range(x0, x1):
            r, g, b, a = px[x, y]
            d = rng.uniform(-amount, amount)
            px[x, y] = (clamp(r + d), clamp(g + d), clamp(b + d), a)


def bevel(im, light, dark, width=1, box=None):
    """Lights the top and left edges and shades the bottom and right ones."""
    d = ImageDraw.Draw(im)
    x0, y0, x1, y1 = box or (0, 0, im.width - 1, im.height - 1)
    for i in range(width):
        d.line([(x0 + i, y1 - i), (x0 + i, y0 + i), (x1 - i, y0 + i)], fill=light + (255,))
        d.line([(x0 + i + 1, y1 - i), (x1 - i, y1 - i), (x1 - i, y0 + i + 1)], fill=dark + (255,))


def diagonal_points(size, orientation, inset=0.0):
    """End points of a cell's mirror: orientation 1 runs from the top-left
    corner to the bottom-right one, orientation 2 from bottom-left to
    top-right (y grows downwards)."""
    a, b = inset, size - inset
    return ((a, a), (b, b)) if orientation == 1 else ((a, b), (b, a))


def thick_line(draw, p, q, width, fill):
    """A bar of the given width with flat ends (PIL's wide lines are uneven)."""
    (x0, y0), (x1, y1) = p, q
    length = math.hypot(x1 - x0, y1 - y0)
    nx, ny = -(y1 - y0) / length * width / 2, (x1 - x0) / length * width / 2
    draw.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], fill=fill)


def blended(im, paint):
    """Runs paint(draw) on a clear layer and lays it over im: ImageDraw on its
    own writes translucent colours straight into the pixels instead."""
    layer = Image.new("RGBA", im.size, (0, 0, 0, 0))
    paint(ImageDraw.Draw(layer))
    return over(im, layer)


def font(size):
    return ImageFont.truetype(FONT_BOLD, size)


def centered_text(draw, cx, cy, text, fnt, fill):
    draw.text((cx, cy), text, font=fnt, fill=fill, anchor="mm")


# ---------------------------------------------------------------- cells

def make_tile():
    rng = random.Random(11)
    im = vertical_gradient(CELL, CELL, mix(SLATE, SLATE_LIGHT, 0.12), mix(SLATE, SLATE_DARK, 0.15))
    add_grain(im, rng, 2.5, (1, 1, CELL - 1, CELL - 1))
    bevel(im, SLATE_LIGHT, SLATE_DARK)
    return im


def make_wall():
    rng = random.Random(12)
    im = vertical_gradient(CELL, CELL, mix(STONE, STONE_LIGHT, 0.2), mix(STONE, STONE_DARK, 0.25))
    # Blotches over fine grain give the face the look of cut stone.
    blotch = Image.new("L", (5, 5))
    blotch.putdata([rng.randrange(256) for _ in range(25)])
    blotch = blotch.resize((CELL, CELL), Image.BICUBIC)
    px, bp = im.load(), blotch.load()
    for y in range(CELL):
        for x in range(CELL):
            r, g, b, a = px[x, y]
            t = (bp[x, y] - 128) / 128.0 * 10 + rng.uniform(-6, 6)
            px[x, y] = (clamp(r + t), clamp(g + t), clamp(b + t * 0.9), a)
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, CELL - 1, CELL - 1], outline=(20, 18, 18, 255))
    bevel(im, STONE_LIGHT, STONE_DARK, width=2, box=(1, 1, CELL - 2, CELL - 2))
    bevel(im, mix(STONE, STONE_LIGHT, 0.4), mix(STONE, STONE_DARK, 0.4), box=(3, 3, CELL - 4, CELL - 4))
    return im


def make_placed_mirror(orientation, size=CELL):
    """The player's mirror: a bright glass bar on a clear cell, with a glow."""
    s = size * SS
    p, q = diagonal_points(s, orientation, inset=-0.5 * SS)
    glow = canvas(size, size)
    w = SS * size / CELL
    thick_line(ImageDraw.Draw(glow), p, q, 11 * w, GLASS + (170,))
    glow = glow.filter(ImageFilter.GaussianBlur(2.6 * w))
    bar = canvas(size, size)
    d = ImageDraw.Draw(bar)
    thick_line(d, p, q, 6.4 * w, GLASS_EDGE + (255,))
    thick_line(d, p, q, 4.6 * w, GLASS + (255,))
    # The highlight sits off-centre, towards the light from the top-left.
    off = 0.8 * w
    hp = (p[0] + (off if orientation == 1 else -off), p[1] - off)
    hq = (q[0] + (off if orientation == 1 else -off), q[1] - off)
    thick_line(d, hp, hq, 1.5 * w, (240, 254, 255, 255))
    return shrink(over(glow, bar), size, size)


def make_fixed_mirror(orientation):
    """The stage's own mirror: dark riveted metal in a frame, part of the board."""
    rng = random.Random(20 + orientation)
    im = vertical_gradient(CELL, CELL, mix(GUNMETAL, (70, 76, 88), 0.5), GUNMETAL)
    add_grain(im, rng, 2, (3, 3, CELL - 3, CELL - 3))
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, CELL - 1, CELL - 1], outline=(14, 16, 20, 255))
    bevel(im, (118, 126, 140), (26, 29, 36), width=2, box=(1, 1, CELL - 2, CELL - 2))
    bevel(im, (20, 22, 28), (80, 86, 98), box=(3, 3, CELL - 4, CELL - 4))
    # Rivets in the two corners the mirror leaves free.
    corners = [(7, CELL - 8), (CELL - 8, 7)] if orientation == 1 else [(7, 7), (CELL - 8, CELL - 8)]
    for cx, cy in corners:
        d.ellipse([cx - 1.5, cy - 1.5, cx + 1.5, cy + 1.5], fill=(138, 146, 160, 255))
        d.point((cx - 1, cy - 1), fill=(200, 206, 216, 255))
    bar = canvas(CELL, CELL)
    b = ImageDraw.Draw(bar)
    p, q = diagonal_points(CELL * SS, orientation, inset=3.5 * SS)
    thick_line(b, p, q, 5.6 * SS, (16, 18, 22, 255))
    thick_line(b, p, q, 3.8 * SS, STEEL + (255,))
    thick_line(b, (p[0], p[1] - 0.8 * SS), (q[0], q[1] - 0.8 * SS), 1.0 * SS, (206, 212, 222, 255))
    return over(im, shrink(bar, CELL, CELL))


def make_arrow_down():
    """Points down; the other three directions are turns of this one."""
    s = SS
    im = canvas(CELL, CELL)
    shape = [(10.5, 3), (17.5, 3), (17.5, 12), (24, 12), (14, 25), (4, 12), (10.5, 12)]
    pts = [(x * s, y * s) for x, y in shape]
    glow = canvas(CELL, CELL)
    ImageDraw.Draw(glow).polygon(pts, fill=AMBER + (130,))
    glow = glow.filter(ImageFilter.GaussianBlur(1.8 * s))
    d = ImageDraw.Draw(im)
    d.polygon(pts, fill=AMBER_DARK + (255,))
    inner = [(x * s + dx * s, y * s + dy * s) for (x, y), (dx, dy) in zip(shape, [
        (1, 1), (-1, 1), (-1, 1), (-2.2, 0.8), (0, -1.6), (2.2, 0.8), (1, 1)])]
    # The body shades from light at the tail to full amber at the tip.
    fill = vertical_gradient(CELL * s, CELL * s, AMBER_LIGHT, AMBER)
    mask = Image.new("L", im.size, 0)
    ImageDraw.Draw(mask).polygon(inner, fill=255)
    im.paste(fill, (0, 0), mask)
    return shrink(over(glow, im), CELL, CELL)


def make_cursor():
    im = canvas(CELL, CELL)
    glow = canvas(CELL, CELL)
    s = SS
    ImageDraw.Draw(glow).rounded_rectangle([1.5 * s, 1.5 * s, 26.5 * s, 26.5 * s], radius=4 * s,
                                           outline=(170, 240, 255, 200), width=3 * s)
    glow = glow.filter(ImageFilter.GaussianBlur(1.5 * s))
    ImageDraw.Draw(im).rounded_rectangle([1 * s, 1 * s, 27 * s, 27 * s], radius=4 * s,
                                         outline=(255, 255, 255, 255), width=int(2 * s))
    return shrink(over(glow, im), CELL, CELL)


def make_ball():
    s = SS
    size = CELL * s
    c = size / 2
    im = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    px = im.load()
    radius = 7.2 * s
    halo = 13.5 * s
    hx, hy = c - 2.4 * s, c - 2.6 * s  # specular spot, lit from the top-left
    for y in range(size):
        for x in range(size):
            r = math.hypot(x + 0.5 - c, y + 0.5 - c)
            if r <= radius:
                t = r / radius
                body = mix((255, 246, 196), (255, 160, 30), t ** 1.6)
                h = math.hypot(x + 0.5 - hx, y + 0.5 - hy) / (3.2 * s)
                body = mix((255, 255, 255), body, min(1.0, h))
                px[x, y] = body + (255,)
            elif r <= halo:
                t = (r - radius) / (halo - radius)
                px[x, y] = (255, 190, 70, clamp(150 * (1 - t) ** 2.2))
    return shrink(im, CELL, CELL)


# ---------------------------------------------------------------- panels

def make_stock_card(orientation):
    w, h = 139, 53
    s = 4
    card = canvas(w, h, s)
    mask = Image.new("L", card.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=9 * s, fill=255)
    card.paste(vertical_gradient(w * s, h * s, CARD_TOP, CARD_BOTTOM), (0, 0), mask)
    d = ImageDraw.Draw(card)
    d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=9 * s, outline=CARD_EDGE + (255,), width=s)
    card = blended(card, lambda d: d.rounded_rectangle([s, s, w * s - 1 - s, h * s - 1 - s], radius=8 * s,
                                                      outline=(255, 255, 255, 200), width=s))
    d = ImageDraw.Draw(card)
    # The keycap on the right tells which key picks this mirror.
    kx0, ky0, kx1, ky1 = 104 * s, 15 * s, 126 * s, 38 * s
    d.rounded_rectangle([kx0, ky0 + s, kx1, ky1 + s], radius=4 * s, fill=(150, 162, 184, 255))
    d.rounded_rectangle([kx0, ky0, kx1, ky1], radius=4 * s, fill=(250, 252, 255, 255),
                        outline=(128, 142, 168, 255), width=s)
    centered_text(d, (kx0 + kx1) / 2, (ky0 + ky1) / 2, str(orientation), font(13 * s), (60, 74, 102, 255))
    card = shrink(card, w, h)
    # The icon: the placed mirror itself on a small slate square.
    icon_size = 37
    ix, iy = 8, 8
    well = canvas(icon_size, icon_size, s)
    ImageDraw.Draw(well).rounded_rectangle([0, 0, icon_size * s - 1, icon_size * s - 1], radius=5 * s,
                                           fill=SLATE + (255,), outline=SLATE_DARK + (255,), width=s)
    well = shrink(well, icon_size, icon_size)
    well = over(well, make_placed_mirror(orientation, icon_size))
    clip = Image.new("L", (icon_size * s, icon_size * s), 0)
    ImageDraw.Draw(clip).rounded_rectangle([0, 0, icon_size * s - 1, icon_size * s - 1], radius=5 * s, fill=255)
    clip = clip.resize((icon_size, icon_size), Image.LANCZOS)
    well.putalpha(Image.composite(well.getchannel("A"), Image.new("L", well.size, 0), clip))
    layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    layer.paste(well, (ix, iy))
    return over(card, layer)


def sparkle(draw, cx, cy, r, fill):
    """A four-pointed star, the glint of light on glass."""
    k = r * 0.22
    draw.polygon([(cx, cy - r), (cx + k, cy - k), (cx + r, cy), (cx + k, cy + k),
                  (cx, cy + r), (cx - k, cy + k), (cx - r, cy), (cx - k, cy - k)], fill=fill)


def make_result(title, button, accent, sparkles=()):
    """The result picture: title, then two buttons lying exactly on the
    screen's click areas (x 70..230; y 80..107 and 130..157)."""
    w, h = 300, 180
    s = 4
    im = canvas(w, h, s)
    shadow = canvas(w, h, s)
    ImageDraw.Draw(shadow).rounded_rectangle([4 * s, 6 * s, (w - 4) * s, (h - 2) * s], radius=16 * s,
                                             fill=(0, 0, 0, 150))
    shadow = shadow.filter(ImageFilter.GaussianBlur(3 * s))
    panel_box = [2 * s, 2 * s, (w - 2) * s - 1, (h - 4) * s - 1]
    mask = Image.new("L", im.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(panel_box, radius=16 * s, fill=255)
    im.paste(vertical_gradient(w * s, h * s, (26, 38, 74), (10, 16, 36)), (0, 0), mask)
    im = over(shadow, im)
    d = ImageDraw.Draw(im)
    d.rounded_rectangle(panel_box, radius=16 * s, outline=accent + (255,), width=2 * s)
    inner = [panel_box[0] + 4 * s, panel_box[1] + 4 * s, panel_box[2] - 4 * s, panel_box[3] - 4 * s]
    d.rounded_rectangle(inner, radius=12 * s, outline=mix(accent, (10, 16, 36), 0.6) + (255,), width=s)
    # The title glows in the accent colour.
    glow = canvas(w, h, s)
    centered_text(ImageDraw.Draw(glow), 150 * s, 42 * s, title, font(27 * s), accent + (220,))
    im = over(im, glow.filter(ImageFilter.GaussianBlur(3 * s)))
    d = ImageDraw.Draw(im)
    centered_text(d, 150 * s, 42 * s, title, font(27 * s), mix(accent, (255, 255, 255), 0.55) + (255,))
    d.line([(60 * s, 64 * s), (240 * s, 64 * s)], fill=mix(accent, (10, 16, 36), 0.5) + (255,), width=s)
    for x, y, r in sparkles:
        sparkle(d, x * s, y * s, r * s, mix(accent, (255, 255, 255), 0.6) + (255,))

    def draw_button(im, y0, label, top, bottom, edge, text):
        x0, x1, y1 = 70, 230, y0 + 27  # inclusive pixel bounds
        box = [x0 * s, y0 * s, (x1 + 1) * s - 1, (y1 + 1) * s - 1]
        m = Image.new("L", im.size, 0)
        ImageDraw.Draw(m).rounded_rectangle(box, radius=7 * s, fill=255)
        im.paste(vertical_gradient(w * s, h * s, top, bottom), (0, 0), m)
        hl = [box[0] + s, box[1] + s, box[2] - s, box[3] - s]
        im = blended(im, lambda d: d.rounded_rectangle(hl, radius=6 * s, width=s,
                                                       outline=mix(top, (255, 255, 255), 0.45) + (140,)))
        bd = ImageDraw.Draw(im)
        bd.rounded_rectangle(box, radius=7 * s, outline=edge + (255,), width=s)
        centered_text(bd, (x0 + x1 + 1) / 2 * s, (y0 + y1 + 1) / 2 * s + s / 2, label, font(14 * s), text)
        return im

    im = draw_button(im, 80, button, mix(accent, (255, 255, 255), 0.35), accent, mix(accent, (0, 0, 0), 0.55),
                     (24, 20, 30, 255))
    im = draw_button(im, 130, "STAGE SELECT", (84, 98, 128), (48, 58, 82), (140, 156, 190), (245, 248, 255, 255))
    return shrink(im, w, h)


def make_background():
    w, h = 680, 520
    rng = random.Random(83)
    im = vertical_gradient(w, h, NIGHT_TOP, NIGHT_BOTTOM)
    # Soft clouds: a coarse random grid blown up smoothly, added faintly.
    gw, gh = 18, 14
    clouds = Image.new("L", (gw, gh))
    clouds.putdata([rng.randrange(256) for _ in range(gw * gh)])
    clouds = clouds.resize((w, h), Image.BICUBIC).filter(ImageFilter.GaussianBlur(18))
    px, cp = im.load(), clouds.load()
    cx, cy = w / 2, h * 0.42
    for y in range(h):
        for x in range(w):
            r, g, b, a = px[x, y]
            t = (cp[x, y] - 128) / 128.0
            # A gentle vignette keeps the eye on the board in the middle.
            v = 1.0 - 0.28 * ((x - cx) ** 2 / cx ** 2 + (y - cy) ** 2 / (h * 0.6) ** 2)
            grain = rng.uniform(-1.6, 1.6)
            px[x, y] = (clamp(r * v + 4 * t + grain), clamp(g * v + 6 * t + grain), clamp(b * v + 10 * t + grain), a)
    d = ImageDraw.Draw(im)
    for _ in range(140):
        x, y = rng.randrange(w), rng.randrange(h)
        k = rng.random() ** 3
        c = mix((40, 52, 86), (150, 170, 210), k)
        d.point((x, y), fill=c + (255,))
    return im


def make_icon(size):
    """The mirror turning a beam, drawn on a 32-unit square at any size: the
    hicolor sizes for desktops, and the largest for the window itself."""
    s = SS
    u = SS * size / 32  # one unit of the 32-unit drawing, in canvas pixels
    im = canvas(size, size, s)
    d = ImageDraw.Draw(im)
    d.rounded_rectangle([0, 0, size * s - 1, size * s - 1], radius=7 * u, fill=(18, 28, 58, 255),
                        outline=(70, 96, 150, 255), width=max(s, round(u)))
    # The mirror lies along x + y = 34; its lit face is the upper-left one.
    p, q = (6 * u, 28 * u), (28 * u, 6 * u)
    thick_line(d, p, q, 6 * u, GLASS_EDGE + (255,))
    thick_line(d, p, q, 4 * u, GLASS + (255,))
    thick_line(d, (p[0] - 0.8 * u, p[1] - 0.8 * u), (q[0] - 0.8 * u, q[1] - 0.8 * u), 1.3 * u,
               (240, 254, 255, 255))
    # A beam comes in from the left, meets that face and leaves upwards.
    hit = 15 * u
    beam = canvas(size, size, s)
    bd = ImageDraw.Draw(beam)
    thick_line(bd, (1 * u, hit), (hit + 1.5 * u, hit), 3.4 * u, AMBER + (255,))
    thick_line(bd, (hit, hit + 1.5 * u), (hit, 7 * u), 3.4 * u, AMBER + (255,))
    bd.polygon([(hit - 4.5 * u, 8 * u), (hit, 2 * u), (hit + 4.5 * u, 8 * u)], fill=AMBER + (255,))
    glow = beam.filter(ImageFilter.GaussianBlur(1.6 * u))
    thick_line(bd, (1 * u, hit), (hit, hit), 1.3 * u, AMBER_LIGHT + (255,))
    thick_line(bd, (hit, hit), (hit, 7 * u), 1.3 * u, AMBER_LIGHT + (255,))
    im = over(over(im, glow), beam)
    sparkle(ImageDraw.Draw(im), hit, hit, 4.5 * u, (255, 250, 225, 255))
    return shrink(im, size, size)


def main():
    images = os.path.join(ROOT, "assets", "Images")
    os.makedirs(images, exist_ok=True)
    arrow = make_arrow_down()
    made = {
        "tile": make_tile(),
        "wall": make_wall(),
        "slash1": make_placed_mirror(1),
        "slash2": make_placed_mirror(2),
        "slash1_b": make_fixed_mirror(1),
        "slash2_b": make_fixed_mirror(2),
        "arrow": arrow,                                 # down
        "arrow2": arrow.transpose(Image.ROTATE_90),     # right
        "arrow3": arrow.transpose(Image.ROTATE_180),    # up
        "arrow4": arrow.transpose(Image.ROTATE_270),    # left
        "cursor_on": make_cursor(),
        "ball": make_ball(),
        "slash1_stock": make_stock_card(1),
        "slash2_stock": make_stock_card(2),
        "black0083": make_background(),
        "stage_clear": make_result("STAGE CLEAR!", "NEXT", CLEAR_ACCENT,
                                   sparkles=[(22, 30, 5), (30, 52, 3), (278, 30, 5), (270, 52, 3)]),
        "stage_failed": make_result("STAGE FAILED", "RETRY", FAIL_ACCENT),
    }
    for name, im in made.items():
        # optimize=False and no metadata keep the bytes the same on every run.
        im.save(os.path.join(images, name + ".png"), optimize=False)
    # The desktop's icon sizes; the largest is also the window's own icon
    # (assets/icon.png, built into the program), so it is not kept twice.
    for size in ICON_SIZES[:-1]:
        folder = os.path.join(ROOT, "assets", "icons", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        make_icon(size).save(os.path.join(folder, "luminosk.png"), optimize=False)
    make_icon(ICON_SIZES[-1]).save(os.path.join(ROOT, "assets", "icon.png"), optimize=False)
    print("wrote %d images and the icon in %d sizes" % (len(made), len(ICON_SIZES)), file=sys.stderr)


if __name__ == "__main__":
    main()
