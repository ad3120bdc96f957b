#!/usr/bin/env python3
"""Writes the example's media: a four-channel tracker tune (tune.mod), a short MIDI fanfare
(fanfare.mid) and a two-second video (spinner.mpg, made with ffmpeg's built-in sources).
Run from anywhere: python3 make_media.py. The files are small and committed; this script only
shows how they were made."""
import math
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# Amiga periods of octave 2 and 3 (ProTracker's note table, finetune 0).
PERIODS = {"C2": 428, "D2": 381, "E2": 339, "F2": 320, "G2": 285, "A2": 254, "B2": 226,
           "C3": 214, "D3": 190, "E3": 170, "F3": 160, "G3": 143, "A3": 127,
           "C1": 856, "F1": 640, "G1": 570, "A1": 508}


def sample_header(name, data, volume):
    words = len(data) // 2
    return struct.pack(">22sHBBHH", name.encode(), words, 0, volume, 0, words)


def cell(sample, note, effect=0, param=0):
    period = PERIODS[note] if note else 0
    return bytes([(sample & 0xF0) | (period >> 8), period & 0xFF, ((sample & 0x0F) << 4) | effect, param])


def pattern(lead, bass):
    rows = []
    for row in range(64):
        lead_note = lead[row // 4] if row % 4 == 0 else None
        bass_note = bass[row // 8] if row % 8 == 0 else None
        rows.append(cell(1 if lead_note else 0, lead_note) + cell(2 if bass_note else 0, bass_note)
                    + cell(0, None) + cell(0, None))
    return b"".join(rows)


def write_mod():
    square = bytes([0x30] * 16 + [0xD0] * 16)
    triangle = bytes((int(60 * (1 - abs(4 * k / 32 - 2))) & 0xFF) for k in range(32))
    lead_a = ["C3", "E3", "G3", "E3", "F3", "A3", "G3", "E3", "D3", "F3", "E3", "C3", "D3", "B2", "C3", "G2"]
    lead_b = ["E3", "G3", "C3", "G3", "A3", "F3", "G3", "E3", "F3", "D3", "E3", "C3", "D3", "G2", "C3", "C3"]
    bass_a = ["C1", "C1", "F1", "F1", "G1", "G1", "C1", "G1"]
    bass_b = ["A1", "A1", "F1", "F1", "G1", "G1", "C1", "C1"]
    header = struct.pack("20s", b"zorvane example")
    header += sample_header("square lead", square, 40) + sample_header("soft bass", triangle, 64)
    header += sample_header("", b"", 0) * 29
    orders = bytes([0, 1, 0, 1] + [0] * 124)
    song = header + bytes([4, 127]) + orders + b"M.K."
    song += pattern(lead_a, bass_a) + pattern(lead_b, bass_b) + square + triangle
    with open(os.path.join(HERE, "tune.mod"), "wb") as f:
        f.write(song)


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def write_midi():
    events = b"\x00\xff\x51\x03\x07\xa1\x20"  # 120 beats a minute
    events += b"\x00\xc0\x38"  # trumpet
    for note, beats in [(60, 1), (64, 1), (67, 1), (72, 2), (67, 1), (72, 3)]:
        events += b"\x00" + bytes([0x90, note, 100]) + variable_length(96 * beats) + bytes([0x80, note, 0])
    events += b"\x00\xff\x2f\x00"
    track = b"MTrk" + struct.pack(">I", len(events)) + events
    with open(os.path.join(HERE, "fanfare.mid"), "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + track)


def write_video():
    graph = ("color=c=0x203060:s=160x120:r=25:d=2,"
             "drawbox=x='60+40*cos(2*PI*t)':y='40+30*sin(2*PI*t)':w=40:h=40:color=orange:t=fill,format=yuv420p")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", graph,
                    "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=2",
                    "-c:v", "mpeg1video", "-q:v", "6", "-c:a", "mp2", "-b:a", "32k", "-ac", "1",
                    "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
                    "-f", "mpeg", os.path.join(HERE, "spinner.mpg")], check=True)


if __name__ == "__main__":
    write_mod()
    write_midi()
    write_video()
