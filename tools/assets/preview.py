#!/usr/bin/python3
"""Composes a mock frame of the board as the game draws it, to judge the
pictures together: preview.py [out.png] [--result clear|failed] [--zoom N];
--select draws the stage-select screen instead, stages 1 to 6 open.

The positions are the board view's: cell (x, y) at (26 + 28x, 52 + 28y),
stock cards at (30, 420) and (180, 420) with their counts at (80, 438) and
(230, 438), the result picture at (170, 135), the stage text at (5, 5).
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "Images"))
UNIFONT = "/usr/share/fonts/opentype/unifont/unifont.otf"


def load(name):
    return Image.open(os.path.join(IMAGES, name + ".png")).convert("RGBA")


def cell(x, y):
    return 26 + 28 * x, 52 + 28 * y


def main(argv):
    out = "/tmp/luminosk_preview.png"
    result, zoom, select = None, 1, False
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--result":
            result = args.pop(0)
        elif a == "--select":
            select = True
        elif a == "--zoom":
            zoom = int(args.pop(0))
        else:
            out = a
    frame = Image.new("RGBA", (640, 480), (0, 0, 0, 255))

    def draw(name, x, y, level=255):
        im = load(name)
        if level != 255:
            im.putalpha(im.getchannel("A").point(lambda a: round(a * level / 255)))
        layer = Image.new("RGBA", frame.size, (0, 0, 0, 0))
        layer.paste(im, (x, y))
        frame.alpha_composite(layer)

    fnt = ImageFont.truetype(UNIFONT, 16)

    def text(s, x, y, colour):
        d = ImageDraw.Draw(frame)
        d.fontmode = "1"  # Unifont is a bitmap face: no smoothing, as the game shows it
        d.text((x, y), s, font=fnt, fill=colour)

    if select:
        draw("black0083", -20, -20)
        text("STAGE SELECT", 265, 70, (255, 255, 255))
        for n in range(1, 21):
            r, c = divmod(n - 1, 5)
            text("STAGE%d" % n, 90 + 100 * c, 150 + 50 * r, (255, 255, 255) if n <= 6 else (100, 100, 100))
        frame.convert("RGB").save(out)
        print(out)
        return

    # Two routes, as stage 1 has them, plus a third from the right edge.
    routes = [((3, 0), (8, 11)), ((0, 7), (20, 4)), ((20, 9), (12, 0))]
    ends = {p for r in routes for p in r}
    draw("black0083", -20, -20)
    for x in range(1, 20):
        for y in range(1, 11):
            draw("tile", *cell(x, y))
    ring = [(x, 0) for x in range(21)] + [(0, y) for y in range(12)] + \
           [(x, 11) for x in range(21)] + [(20, y) for y in range(12)]
    for c in ring:
        if c not in ends:
            draw("wall", *cell(*c))
    board = {(3, 1): "slash1", (8, 1): "slash1", (1, 4): "slash2", (1, 7): "slash2",
             (6, 4): "wall", (6, 5): "wall", (6, 6): "wall", (10, 8): "slash1_b",
             (14, 3): "slash2_b", (15, 6): "slash1", (12, 9): "slash2_b", (16, 9): "wall"}
    for (x, y), name in board.items():
        draw(name, *cell(x, y))
    edge_images = {"top": ("arrow", "arrow3"), "bottom": ("arrow3", "arrow"),
                   "left": ("arrow2", "arrow4"), "right": ("arrow4", "arrow2")}
    for launcher, target in routes:
        for i, (x, y) in enumerate((launcher, target)):
            edge = "top" if y == 0 else "bottom" if y == 11 else "left" if x == 0 else "right"
            draw(edge_images[edge][i], *cell(x, y))
    for n, (launcher, target) in enumerate(routes):
        for x, y in (launcher, target):
            pos = (6, 58 + 28 * y) if x == 0 else (617, 58 + 28 * y) if x == 20 else \
                  (32 + 28 * x, 32) if y == 0 else (32 + 28 * x, 394)
            text("①②③④"[n], pos[0], pos[1], (255, 255, 255))
    draw("slash1_stock", 30, 420)
    draw("slash2_stock", 180, 420)
    text("× 2", 80, 438, (0, 0, 0))
    text("× 0", 230, 438, (0, 0, 0))
    # A ball in flight, and the cursor and a tool half-transparent.
    draw("ball", *cell(8, 3))
    x, y = cell(11, 4)
    draw("ball", x + 14, y)
    draw("cursor_on", *cell(17, 2), level=128)
    draw("slash2", *cell(4, 9), level=128)
    if result:
        draw("stage_clear" if result == "clear" else "stage_failed", 170, 135)
    text("STAGE 1", 5, 5, (255, 255, 255))
    if zoom != 1:
        frame = frame.resize((640 * zoom, 480 * zoom), Image.NEAREST)
    frame.convert("RGB").save(out)
    print(out)


if __name__ == "__main__":
    main(sys.argv[1:])
