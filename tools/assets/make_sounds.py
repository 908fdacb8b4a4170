#!/usr/bin/python3
"""Makes the four sound effects and the tune into assets/Sounds.

sox supplies the voices (its pluck and sine oscillators) and the reverb; this
script shapes each note, lays the notes out in time and mixes them; lame
encodes.  sox runs with -R and the humanising uses a fixed seed, so a rerun
gives the same files.
"""
import array
import math
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOUNDS = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "Sounds"))
RATE = 44100  # sox's pluck runs only at 44.1 kHz and above
TUNE_RATE = 22050


def sox_voices(duration, voices):
    """Runs sox's oscillators, one channel per voice ("pluck C4", "sine 880"),
    and gives back one list of float samples per voice."""
    spec = []
    for v in voices:
        spec += v.split()
    out = subprocess.run(
        ["sox", "-R", "-r", str(RATE), "-c", str(len(voices)), "-n",
         "-t", "raw", "-e", "floating-point", "-b", "32", "-",
         "synth", "%.4f" % duration] + spec,
        check=True, capture_output=True).stdout
    samples = array.array("f", out)
    n = len(voices)
    return [samples[i::n].tolist() for i in range(n)]


def shaped(channel, weight, decay, attack=0.004, release=0.06):
    """Applies a short attack, an exponential decay (time constant decay in
    seconds, None for none) and a release to zero over the last samples, so
    no note starts or stops with a click."""
    n = len(channel)
    a = max(1, int(attack * RATE))
    r = max(1, int(release * RATE))
    k = math.exp(-1.0 / (decay * RATE)) if decay else 1.0
    out = [0.0] * n
    g = weight
    for i in range(n):
        e = g
        if i < a:
            e *= i / a
        if i >= n - r:
            e *= (n - i) / r
        out[i] = channel[i] * e
        g *= k
    return out


def add_into(mixbuf, samples, start):
    end = min(len(mixbuf), start + len(samples))
    for i in range(start, end):
        mixbuf[i] += samples[i - start]


def freq(name):
    """Scientific pitch (C4, F#5, Bb3) to hertz, equal temperament."""
    steps = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    n = steps[name[0]]
    rest = name[1:]
    if rest[0] == "#":
        n, rest = n + 1, rest[1:]
    elif rest[0] == "b":
        n, rest = n - 1, rest[1:]
    return 440.0 * 2 ** ((n + 12 * (int(rest) - 4)) / 12)


def piano_note(pitch, length, velocity, brightness=0.12):
    """A plucked string with a sine body and a faint octave: near enough to a
    soft piano at these levels."""
    f = freq(pitch)
    pluck, body, octave = sox_voices(length, ["pluck %.3f" % f, "sine %.3f" % f, "sine %.3f" % (2 * f)])
    # Low notes ring longer, as on a real instrument.
    ring = 0.5 + 0.5 * min(1.0, 220.0 / f)
    parts = [shaped(pluck, 0.62 * velocity, None),
             shaped(body, 0.30 * velocity, ring),
             shaped(octave, brightness * velocity, ring * 0.4)]
    return [a + b + c for a, b, c in zip(*parts)]


def write_f32(path, samples):
    """Writes float samples as raw 32-bit floats, the form sox is handed."""
    with open(path, "wb") as f:
        array.array("f", samples).tofile(f)


def sox_file(src, rate, dst, effects, dst_rate=None):
    subprocess.run(["sox", "-R", "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1",
                    "-r", str(rate), src] +
                   (["-r", str(dst_rate)] if dst_rate else []) +
                   ["-t", "raw", "-e", "floating-point", "-b", "32", dst] + effects,
                   check=True, capture_output=True)
    with open(dst, "rb") as f:
        return array.array("f", f.read()).tolist()


def encode(samples, rate, name, kbps, work):
    wav = os.path.join(work, name + ".wav")
    raw = os.path.join(work, name + ".f32")
    write_f32(raw, samples)
    subprocess.run(["sox", "-R", "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1",
                    "-r", str(rate), raw, "-b", "16", wav], check=True, capture_output=True)
    # The LAME tag stays in (no -t): it carries the encoder delay and padding,
    # which SDL_mixer's mpg123 decoder trims, so the tune loops on the sample.
    subprocess.run(["lame", "--quiet", "--nohist", "--noreplaygain", "-q", "2", "-m", "m",
                    "-b", str(kbps), wav, os.path.join(SOUNDS, name + ".mp3")], check=True)


def normalised(samples, peak_db):
    peak = max(abs(s) for s in samples) or 1.0
    g = 10 ** (peak_db / 20) / peak
    return [s * g for s in samples]


def fit(samples, seconds, fade):
    """Cuts or pads to an exact length and fades the end out to silence."""
    n = int(round(seconds * RATE))
    out = (samples + [0.0] * n)[:n]
    f = int(fade * RATE)
    for i in range(n - f, n):
        out[i] *= (n - i) / f
    return out


def with_reverb(samples, work, amount, lowpass):
    """The pluck's attack reaches far up the spectrum; a low-pass takes the
    edge off it before a little room is added."""
    raw = os.path.join(work, "dry.f32")
    write_f32(raw, samples + [0.0] * RATE)
    return sox_file(raw, RATE, os.path.join(work, "wet.f32"),
                    ["lowpass", str(lowpass), "reverb", str(amount), "50", "60"])


# ---------------------------------------------------------------- effects

def select_blip():
    """A soft upward blip, 0.1 s."""
    tone, harm = sox_voices(0.1, ["sine 780/1180", "sine 1560/2360"])
    mixbuf = [a + b for a, b in zip(shaped(tone, 0.8, 0.045, 0.003, 0.02), shaped(harm, 0.12, 0.02, 0.003, 0.02))]
    return fit(normalised(mixbuf, -6), 0.1, 0.01)


def target_bell(work):
    """A bright struck bell, 0.3 s: inharmonic partials that die at different rates."""
    f = freq("G6")
    partials = [(1.0, 1.0, 0.22), (2.0, 0.45, 0.12), (2.76, 0.32, 0.08), (5.4, 0.14, 0.04)]
    chans = sox_voices(0.3, ["sine %.2f" % (f * r) for r, _, _ in partials] + ["pluck %.2f" % f])
    mixbuf = [0.0] * len(chans[0])
    for (r, w, d), ch in zip(partials, chans):
        add_into(mixbuf, shaped(ch, w, d, 0.0015, 0.03), 0)
    add_into(mixbuf, shaped(chans[-1], 0.25, 0.05, 0.0015, 0.03), 0)
    return fit(normalised(with_reverb(mixbuf, work, 18, 9000), -4), 0.3, 0.04)


def clear_arpeggio(work):
    """C, E, G rising, the last held with its octave above: about 1 s."""
    mixbuf = [0.0] * RATE
    step = 0.11
    for i, pitch in enumerate(["C5", "E5", "G5"]):
        length = 1.0 - i * step
        add_into(mixbuf, piano_note(pitch, length, 0.8 + 0.1 * i, brightness=0.3), int(i * step * RATE))
    add_into(mixbuf, piano_note("C6", 1.0 - 2 * step, 0.45, brightness=0.3), int(2 * step * RATE))
    return fit(normalised(with_reverb(mixbuf, work, 30, 6000), -4), 1.0, 0.25)


def fail_phrase(work):
    """Two notes falling a major third, the second sagging a little: 0.8 s."""
    mixbuf = [0.0] * int(0.8 * RATE)
    first = sox_voices(0.32, ["sine %.2f" % freq("G4"), "sine %.2f" % (2 * freq("G4")), "pluck %.2f" % freq("G4")])
    second = sox_voices(0.56, ["sine %.2f/%.2f" % (freq("Eb4"), freq("Eb4") * 0.965),
                               "sine %.2f/%.2f" % (2 * freq("Eb4"), 2 * freq("Eb4") * 0.965),
                               "pluck %.2f" % freq("Eb4")])
    for start, (body, octave, pluck) in ((0.0, first), (0.24, second)):
        parts = [shaped(body, 0.6, 0.35, 0.006, 0.08), shaped(octave, 0.12, 0.15, 0.006, 0.08),
                 shaped(pluck, 0.35, None, 0.003, 0.08)]
        add_into(mixbuf, [a + b + c for a, b, c in zip(*parts)], int(start * RATE))
    return fit(normalised(with_reverb(mixbuf, work, 25, 3000), -5), 0.8, 0.2)


# ---------------------------------------------------------------- the tune

BPM = 96
BEAT = 60.0 / BPM
BARS = 16
# One chord a bar; bar 16 is the dominant that leads back into bar 1.
CHORDS = ["C", "Am", "F", "G", "C", "Am", "Dm", "G", "F", "G", "Em", "Am", "Dm", "G", "C", "G"]
CHORD_TONES = {  # root, fifth, third: for the bass and the left hand
    "C": ("C", "G", "E"), "Am": ("A", "E", "C"), "F": ("F", "C", "A"), "G": ("G", "D", "B"),
    "Dm": ("D", "A", "F"), "Em": ("E", "B", "G"),
}
# The right hand, bar by bar: (pitch, beats); None is a rest.
MELODY = [
    [("E5", 1), ("D5", .5), ("E5", .5), ("G5", 2)],
    [("A5", 1), ("G5", .5), ("E5", .5), ("C5", 2)],
    [("F5", 1), ("E5", .5), ("F5", .5), ("A5", 1), ("G5", 1)],
    [("D5", 1), ("E5", .5), ("F5", .5), ("G5", 2)],
    [("E5", 1), ("D5", .5), ("E5", .5), ("G5", 1), ("C6", 1)],
    [("B5", 1), ("A5", .5), ("G5", .5), ("E5", 2)],
    [("F5", 1), ("A5", 1), ("D6", 1), ("C6", .5), ("A5", .5)],
    [("B5", 1.5), ("A5", .5), ("G5", 2)],
    [("A5", 1), ("C6", 1), ("A5", 1), ("F5", 1)],
    [("G5", 1), ("B5", 1), ("D6", 2)],
    [("E6", 1), ("D6", .5), ("B5", .5), ("G5", 1), ("E5", 1)],
    [("A5", 1.5), ("B5", .5), ("C6", 2)],
    [("D6", 1), ("C6", .5), ("A5", .5), ("F5", 1), ("A5", 1)],
    [("G5", 1), ("F5", .5), ("D5", .5), ("B4", 2)],
    [("C5", 1), ("E5", 1), ("G5", 1), ("E5", 1)],
    [("D5", 2), ("G4", 1), ("B4", 1)],
]


def tune_events(rng):
    """(start seconds, pitch, sounding seconds, velocity) for every note."""
    events = []
    for bar in range(BARS):
        t0 = bar * 4 * BEAT
        root, fifth, third = CHORD_TONES[CHORDS[bar]]
        # Bass: root on beat 1, fifth on beat 3, each ringing two beats.
        events.append((t0, root + "2", 2 * BEAT + 0.15, 0.55))
        events.append((t0 + 2 * BEAT, fifth + "2", 2 * BEAT + 0.15, 0.42))
        # Left hand: a broken chord on beats 2, 3 and 4, held as with the pedal to the bar's end.
        for beat, pitch in ((1, fifth + "3"), (2, third + "4"), (3, fifth + "3")):
            start = t0 + beat * BEAT
            events.append((start, pitch, t0 + 4 * BEAT - start + 0.1, 0.22))
        t = t0
        for pitch, beats in MELODY[bar]:
            if pitch:
                events.append((t, pitch, beats * BEAT + 0.25, 0.5))
            t += beats * BEAT
    # A light human touch: velocities and onsets wander a little, never the first note.
    touched = []
    for start, pitch, length, vel in events:
        if start > 0:
            start += rng.uniform(-0.006, 0.006)
        touched.append((start, pitch, length, vel * rng.uniform(0.92, 1.05)))
    return touched


def tune(work):
    """A calm 16-bar piano piece in C major at 96 beats a minute (40 s).
    It is rendered with a tail and the tail is folded back onto the start,
    so the loop point falls inside continuous music and never clicks."""
    loop_seconds = BARS * 4 * BEAT
    tail = 3.0
    mixbuf = [0.0] * int((loop_seconds + tail) * RATE)
    cache = {}
    for start, pitch, length, vel in tune_events(random.Random(3)):
        key = (pitch, round(length, 3))
        if key not in cache:
            cache[key] = piano_note(pitch, length, 1.0)
        note = cache[key]
        add_into(mixbuf, [s * vel for s in note], int(round(start * RATE)))
    raw = os.path.join(work, "tune_dry.f32")
    write_f32(raw, mixbuf)
    wet = sox_file(raw, RATE, os.path.join(work, "tune_wet.f32"),
                   ["lowpass", "3800", "reverb", "40", "60", "80", "rate", "-v", str(TUNE_RATE)], TUNE_RATE)
    n = int(round(loop_seconds * TUNE_RATE))
    looped = wet[:n]
    for i in range(n, len(wet)):
        looped[i - n] += wet[i]
    return normalised(looped, -7)


def main():
    os.makedirs(SOUNDS, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        encode(select_blip(), RATE, "system46", 96, work)
        encode(target_bell(work), RATE, "onepoint09", 96, work)
        encode(clear_arpeggio(work), RATE, "onepoint12", 96, work)
        encode(fail_phrase(work), RATE, "system08", 96, work)
        encode(tune(work), TUNE_RATE, "piano03", 64, work)
    print("wrote 5 sounds", file=sys.stderr)


if __name__ == "__main__":
    main()
