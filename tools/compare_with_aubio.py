#!/usr/bin/python3
"""Compares the pitch detector and the onset beat tracker with aubio, on audio rendered here.

Installs aubio-tools, fluidsynth and fluid-soundfont-gm when they are missing (apt-get, as root or
through sudo), renders sines and plucked steel-string guitar notes across the guitar's range and a
drum pattern at several tempos, runs analysis-probe and aubio over them, and prints the figures.
A measurement, not a test.

Usage: tools/compare_with_aubio.py [BUILD_DIR]   (default build/; builds analysis-probe there)
"""
import math
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 44100
BLOCK, HOP = 4096, 2048
GUITAR_NOTES = [40, 43, 45, 48, 50, 52, 55, 57, 59, 62, 64, 67, 69, 72, 76, 79, 81, 84, 86]  # E2 … D6
TEMPOS = [70, 90, 110, 128, 150, 175]
BEAT_TOLERANCE = 0.070


def ensure_packages():
    wanted = ["aubio-tools", "fluidsynth", "fluid-soundfont-gm"]
    missing = [p for p in wanted if subprocess.run(
        ["dpkg-query", "-W", "-f=${Status}", p], capture_output=True, text=True).stdout.find("install ok installed") < 0]
    if not missing:
        return
    print("installing " + " ".join(missing), flush=True)
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True, env=env)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing,
                   check=True, env=env, stdout=subprocess.DEVNULL)


def build_probe(build_dir):
    env = dict(os.environ, HARMOLADE_BUILD_DIR=build_dir)
    subprocess.run([os.path.join(ROOT, "scripts", "build"), "--target", "analysis-probe"], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "tools", "analysis-probe")


def midi_frequency(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def cents(f, reference):
    return 1200 * math.log2(f / reference)


# --- rendering -------------------------------------------------------------------------------

def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32767)) for s in samples))


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def write_midi(path, events, tempo_bpm):
    """events: (time in seconds, bytes of the MIDI message); one track, 960 ticks per quarter."""
    ticks_per_quarter = 960
    ticks_per_second = ticks_per_quarter * tempo_bpm / 60
    track = b"\x00\xff\x51\x03" + struct.pack(">I", int(60_000_000 / tempo_bpm))[1:]
    last = 0
    for time, message in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80)):
        tick = round(time * ticks_per_second)
        track += variable_length(tick - last) + message
        last = tick
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks_per_quarter))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def render(midi, wav):
    subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.8", "-r", str(RATE), "-F", wav,
                    SOUNDFONT, midi], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


NOTE_SPACING, NOTE_LENGTH = 2.0, 1.6


def render_guitar(folder):
    events = [(0.0, bytes([0xC0, 25]))]  # General MIDI 26: acoustic guitar (steel)
    for i, note in enumerate(GUITAR_NOTES):
        start = 0.5 + i * NOTE_SPACING
        events.append((start, bytes([0x90, note, 100])))
        events.append((start + NOTE_LENGTH, bytes([0x80, note, 0])))
    midi, wav = os.path.join(folder, "guitar.mid"), os.path.join(folder, "guitar.wav")
    write_midi(midi, events, 120)
    render(midi, wav)
    return wav


def render_sines(folder):
    samples = []
    for note in GUITAR_NOTES:
        f = midi_frequency(note)
        samples += [0.0] * int(0.5 * RATE)
        samples += [0.4 * math.sin(2 * math.pi * f * i / RATE) for i in range(int(1.5 * RATE))]
    wav = os.path.join(folder, "sines.wav")
    write_wav(wav, samples)
    return wav


def render_drums(folder, tempo, seconds=40):
    beat = 60 / tempo
    start = 0.5
    events, beats = [], []
    t, n = start, 0
    while t < seconds - 1:
        beats.append(t)
        hits = [36 if n % 2 == 0 else 38, 42]          # kick on 1 and 3, snare on 2 and 4, hi-hat
        if n % 4 == 2:
            hits.append(36)
        for note in hits:
            events.append((t, bytes([0x99, note, 110 if note != 42 else 80])))
            events.append((t + 0.1, bytes([0x89, note, 0])))
        off = t + beat / 2                                # off-beat hi-hat
        events.append((off, bytes([0x99, 42, 60])))
        events.append((off + 0.05, bytes([0x89, 42, 0])))
        t += beat
        n += 1
    midi, wav = os.path.join(folder, f"drums{tempo}.mid"), os.path.join(folder, f"drums{tempo}.wav")
    write_midi(midi, events, tempo)
    render(midi, wav)
    return wav, beats


# --- running ---------------------------------------------------------------------------------

def run_lines(command):
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return [line.split() for line in out.splitlines() if line.strip() and not line.startswith("#")]


def our_pitch(probe, wav):
    return [(float(t), float(f), float(c)) for t, f, c in run_lines([probe, "pitch", wav, str(BLOCK), str(HOP)])]


def aubio_pitch(wav):
    rows = run_lines(["aubio", "pitch", "-m", "yin", "-B", str(BLOCK), "-H", str(HOP), "-s", "-70", "-i", wav])
    return [(float(r[0]), float(r[1])) for r in rows if len(r) >= 2]


def compare_pitch(name, probe, wav):
    ours, theirs = our_pitch(probe, wav), aubio_pitch(wav)
    print(f"\n{name}: block {BLOCK}, hop {HOP}; medians over 0.2 … 1.2 s after each note's start")
    print(f"{'note':>5} {'Hz':>8} {'ours':>9} {'aubio':>9} {'ours-aubio':>11} {'frames ours/aubio':>18}  (cents)")
    worst, rows = 0.0, 0
    for i, note in enumerate(GUITAR_NOTES):
        nominal = midi_frequency(note)
        onset = 0.5 + i * NOTE_SPACING
        # aubio's time is the end of the hop its block ends with; ours is the block's start.
        mine = [f for t, f, _ in ours if onset + 0.2 <= t and t + BLOCK / RATE <= onset + 1.2 and f > 0]
        their = [f for t, f in theirs if onset + 0.2 <= t - BLOCK / RATE + HOP / RATE and t <= onset + 1.2 and f > 0]
        m = statistics.median(mine) if mine else None
        a = statistics.median(their) if their else None
        diff = cents(m, a) if m and a else None
        if diff is not None:
            worst, rows = max(worst, abs(diff)), rows + 1
        fmt = lambda v: f"{v:9.2f}" if v is not None else f"{'-':>9}"
        print(f"{note:5d} {nominal:8.2f} {fmt(cents(m, nominal) if m else None)} "
              f"{fmt(cents(a, nominal) if a else None)} {fmt(diff):>11} {len(mine):>8}/{len(their):<9}")
    print(f"largest |ours − aubio| over {rows} notes where aubio read a pitch: {worst:.2f} cents")

    # Frame by frame: aubio's block printed at t covers t − (BLOCK − HOP)/RATE … t + HOP/RATE, which is
    # our block one hop earlier.
    aubio_by_index = {round(t * RATE / HOP): f for t, f in theirs}
    diffs = []
    for t, f, _ in ours:
        a = aubio_by_index.get(round(t * RATE / HOP) + 1, 0.0)
        if f > 0 and a > 0:
            diffs.append(abs(cents(f, a)))
    diffs.sort()
    if diffs:
        within = sum(1 for d in diffs if d <= 5) / len(diffs)
        print(f"frame by frame, {len(diffs)} blocks where both read a pitch: median |ours − aubio| "
              f"{statistics.median(diffs):.3f} cents, 95th percentile {diffs[int(0.95 * (len(diffs) - 1))]:.2f}, "
              f"share within 5 cents {within:.3f}")


def hits(truth, found, tolerance=BEAT_TOLERANCE):
    if not truth:
        return 0.0
    return sum(1 for b in truth if any(abs(b - f) <= tolerance for f in found)) / len(truth)


def compare_beats(probe, folder):
    print(f"\nDrum pattern (kick, snare, hi-hat eighths), 40 s per tempo; share of true beats hit within "
          f"±{BEAT_TOLERANCE * 1000:.0f} ms (recall), and of reported beats on a true beat (precision)")
    print(f"{'BPM':>5} {'ours recall':>12} {'precision':>10} {'beats':>6} {'aubio recall':>13} {'precision':>10} "
          f"{'beats':>6} {'true':>5}")
    for tempo in TEMPOS:
        wav, truth = render_drums(folder, tempo)
        ours = [float(r[0]) for r in run_lines([probe, "beats", wav, str(tempo)])]
        theirs = [float(r[0]) for r in run_lines(["aubio", "beat", "-i", wav])]
        print(f"{tempo:5d} {hits(truth, ours):12.3f} {hits(ours, truth):10.3f} {len(ours):6d} "
              f"{hits(truth, theirs):13.3f} {hits(theirs, truth):10.3f} {len(theirs):6d} {len(truth):5d}")


def main():
    build_dir = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    ensure_packages()
    probe = build_probe(build_dir)
    with tempfile.TemporaryDirectory(prefix="harmolade-aubio-") as folder:
        compare_pitch("Sines, amplitude 0.4", probe, render_sines(folder))
        compare_pitch("Plucked steel-string guitar (fluidsynth, FluidR3 GM)", probe, render_guitar(folder))
        compare_beats(probe, folder)


if __name__ == "__main__":
    main()
