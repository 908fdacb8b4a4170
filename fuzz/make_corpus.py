#!/usr/bin/env python3
"""Writes the fuzzers' seed inputs into fuzz/corpus/<fuzzer>/.

png:  small pictures of every colour type and bit depth, interlaced or not,
      written here byte by byte so that every chunk is ours.
save: save files of 0 to 8 bytes.
game: scripted games in fuzz_game's byte format (see fuzz_game.cpp): the
      first stage played, each stage cleared from a save that unlocks it
      (mirrors from tests/common/stage_solutions.h), tools by key, restart,
      escape, and injected window events.
Run it again after changing the game format; it replaces the old seeds.
"""
import pathlib
import re
import shutil
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"
SOLUTIONS = HERE.parent / "tests" / "common" / "stage_solutions.h"


# --- PNG ---------------------------------------------------------------------

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def pack_row(samples, depth):
    """Samples of one row, packed at the bit depth, with filter byte 0."""
    if depth == 16:
        return b"\0" + b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return b"\0" + bytes(samples)
    out, acc, bits = bytearray(b"\0"), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def png(width, height, color_type, depth, interlace=False, palette=None, trns=None):
    channels = CHANNELS[color_type]
    top = (1 << depth) - 1
    if color_type == 3:
        top = len(palette) - 1

    def pixel(x, y):
        return [((x * 37 + y * 91 + c * 53) * 7) % (top + 1) for c in range(channels)]

    def rows(xs, ys):
        return b"".join(pack_row([s for x in xs for s in pixel(x, y)], depth) for y in ys)

    if interlace:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, width, dx), range(y0, height, dy)
            if len(xs) and len(ys):
                raw += rows(xs, ys)
    else:
        raw = rows(range(width), range(height))
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 1 if interlace else 0))
    if palette:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        data += chunk(b"tRNS", trns)
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    data += chunk(b"IEND", b"")
    return data


def huge_chunk():
    """A valid header, then an ancillary chunk that claims nearly 2 GB: the
    decoder must refuse it without allocating it."""
    head = png(5, 4, 0, 4)
    head = head[:head.index(b"IDAT") - 4]
    return head + struct.pack(">I", 0x78010018) + b"sCAL" + b"\0" * 16


def png_seeds():
    palette = [(i * 60 % 256, i * 110 % 256, i * 170 % 256) for i in range(5)]
    return {
        "grey1.png": png(9, 3, 0, 1),
        "grey2_interlaced.png": png(7, 5, 0, 2, interlace=True),
        "grey4.png": png(5, 4, 0, 4),
        "grey8_trns.png": png(4, 4, 0, 8, trns=struct.pack(">H", 0)),
        "grey16.png": png(3, 3, 0, 16),
        "rgb8.png": png(6, 2, 2, 8),
        "rgb16_trns.png": png(3, 3, 2, 16, trns=struct.pack(">HHH", 0, 0, 0)),
        "palette2_trns.png": png(8, 3, 3, 2, palette=palette[:4], trns=bytes([0, 128])),
        "palette8.png": png(5, 5, 3, 8, palette=palette),
        "grey_alpha8.png": png(4, 3, 4, 8),
        "grey_alpha16_interlaced.png": png(9, 9, 4, 16, interlace=True),
        "rgba8.png": png(12, 4, 6, 8),
        "rgba8_interlaced.png": png(10, 7, 6, 8, interlace=True),
        "rgba16.png": png(2, 2, 6, 16),
        "huge_scal_chunk.png": huge_chunk(),
    }


# --- Save files --------------------------------------------------------------

def save_seeds():
    return {
        "empty": b"",
        "one_byte": b"\x01",
        "three_bytes": b"\x13\x00\x00",
        "zero": struct.pack("<i", 0),
        "stage5": struct.pack("<i", 5),
        "stage19": struct.pack("<i", 19),
        "stage20": struct.pack("<i", 20),
        "minus_one": struct.pack("<i", -1),
        "largest": struct.pack("<i", 0x7FFFFFFF),
        "eight_bytes": struct.pack("<i", 3) + b"\xff\xff\xff\xff",
    }


# --- Games -------------------------------------------------------------------

KEY_BITS = {"escape": 0, "1": 1, "2": 2, "3": 3, "r": 4, "enter": 5, "keypad1": 6, "keypad2": 7,
            "keypad3": 8, "keypad_enter": 9}
AREA = {"stock1": 0, "stock2": 1, "continue": 2, "back": 3}
AREA_SIZE = {"stock1": (139, 53), "stock2": (139, 53), "continue": (161, 28), "back": (161, 28)}


def record(kind, frames, a=0, b=0, c=0, d=0, buttons=0, keys=(), key_value=0):
    assert 1 <= frames <= 32
    mask = 0
    for k in keys:
        mask |= 1 << KEY_BITS[k]
    return bytes([kind | (frames - 1) << 3, a, b, c, d, buttons | key_value << 3, mask & 0xFF, mask >> 8])


def wait(frames, keys=(), key_value=0):
    out = b""
    while frames > 0:
        step = min(frames, 32)
        # The pointer over no area of any screen, with no button.
        out += record(3, step, 620 & 0xFF, 620 >> 8, 470 & 0xFF, 470 >> 8, keys=keys, key_value=key_value)
        frames -= step
    return out


def choose(stage):
    # Held from the start, the label is hit in stage select's tenth frame,
    # which reads its input with 10 presents made.
    return record(1, 11, stage - 1, 0, 27, 12, buttons=1)


def in_area(name, frames=1):
    w, h = AREA_SIZE[name]
    return record(2, frames, AREA[name], 0, (w + 5) // 2, (h + 5) // 2, buttons=1)


def on_cell(x, y, buttons=1, frames=1):
    return record(0, frames, x, y, 14, 14, buttons=buttons)


def place(mirrors):
    """A frame on the stock, a frame on the cell, ten idle frames each."""
    out = b""
    for x, y, code in mirrors:
        out += in_area("stock1" if code == 4 else "stock2") + on_cell(x, y) + wait(10)
    return out


def with_save(value):
    return bytes([1, value & 0xFF])


def solutions():
    text = SOLUTIONS.read_text()
    found = {}
    for stage, body in re.findall(r"\{(\d+), \{\{(.*?)\}\}\}", text, re.S):
        found[int(stage)] = [tuple(int(v) for v in m) for m in re.findall(r"\{(\d+), (\d+), (\d+)", body)]
    assert sorted(found) == list(range(1, 21)), "stage_solutions.h changed its shape"
    return found


def game_seeds():
    seeds = {
        "nothing": b"",
        "start_fails": bytes([0x1C]),
        "stage1_enter_fails": bytes([0]) + choose(1) + wait(10) + wait(1, ["enter"]) + wait(200)
        + wait(15, ["enter"]) + wait(5),
        "stage1_tools_by_key": bytes([0]) + choose(1) + wait(10) + wait(1, ["1"]) + on_cell(5, 5)
        + wait(10, ["keypad2"]) + on_cell(6, 5) + wait(10, ["3"]) + on_cell(5, 5) + wait(12)
        + wait(1, ["2"], key_value=4) + on_cell(7, 7) + wait(11),
        "stage1_restart_escape": bytes([0]) + choose(1) + place([(3, 1, 4), (8, 1, 4)]) + wait(1, ["r"]) + wait(12) + place([(1, 4, 5)]) + wait(1, ["escape"]) + wait(20),
        "stage4_close_in_run": with_save(3) + choose(4) + place([(1, 2, 5)]) + wait(1, ["enter"])
        + record(4, 1, 0, 30) + wait(60),
        "stage2_failures": with_save(1) + record(4, 1, 1, 40) + record(4, 1, 2, 60) + record(4, 1, 3, 80)
        + record(4, 1, 4, 20, 30) + choose(2) + place([(19, 2, 4)]) + wait(100),
        "stage20_raw_pointer": bytes([2, 19, 0, 0, 0]) + choose(20)
        + record(3, 5, 0xF6, 0xFF, 0x20, 0x00, buttons=1) + record(3, 5, 0x10, 0x27, 0x00, 0x80, buttons=7)
        + wait(20),
    }
    for stage, mirrors in solutions().items():
        # Cleared, then Enter on the result goes on to the next stage.
        seeds[f"stage{stage:02}_cleared"] = (with_save(stage - 1) + choose(stage) + place(mirrors)
                                             + wait(max(0, 10 - 12 * len(mirrors))) + wait(1, ["enter"])
                                             + wait(400) + wait(12, ["enter"]) + wait(12))
    return seeds


def main():
    for name, seeds in (("png", png_seeds()), ("save", save_seeds()), ("game", game_seeds())):
        folder = CORPUS / name
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        for file, data in seeds.items():
            (folder / file).write_bytes(data)
        print(f"{folder.relative_to(HERE.parent)}: {len(seeds)} seeds")


if __name__ == "__main__":
    main()
