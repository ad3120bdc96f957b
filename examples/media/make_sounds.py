#!/usr/bin/env python3
"""Writes the sound effects of examples/sound_effects.qxa: small 16-bit mono wave files at 22050 Hz.

Run from this folder: python3 make_sounds.py (the same bytes every time)."""
import math
import struct
import wave

RATE = 22050


def write(name, samples):
    with wave.open(name, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32768, min(32767, round(s * 32767)))) for s in samples))


def beep():
    # 880 Hz for 0.15 s, faded in and out over 5 ms so it does not click.
    n = int(0.15 * RATE)
    fade = int(0.005 * RATE)
    return [0.6 * math.sin(2 * math.pi * 880 * k / RATE) * min(1, k / fade, (n - k) / fade) for k in range(n)]


def bang():
    # Noise from a fixed generator, falling off over 0.3 s.
    n = int(0.3 * RATE)
    state, out = 12345, []
    for k in range(n):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(0.8 * (state / 0x3FFFFFFF - 1) * math.exp(-6 * k / n))
    return out


def hum():
    # 225 Hz and its octave; a whole number of cycles, so it loops without a click.
    n = 98 * 112
    return [0.35 * math.sin(2 * math.pi * 225 * k / RATE) + 0.15 * math.sin(4 * math.pi * 225 * k / RATE)
            for k in range(n)]


write("beep.wav", beep())
write("bang.wav", bang())
write("hum.wav", hum())
