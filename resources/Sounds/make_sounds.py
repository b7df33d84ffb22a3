#!/usr/bin/env python3
"""Writes the program's eight event sounds: short, soft tones, 16-bit mono PCM.

Run from this folder to re-create them: python3 make_sounds.py
"""
import math
import struct
import wave

RATE = 22050

# name: list of (frequency in Hz, duration in seconds) played one after the other
SOUNDS = {
    "Saved": [(880, 0.08), (1175, 0.10)],
    "Deleted": [(660, 0.08), (440, 0.12)],
    "Logon": [(523, 0.08), (659, 0.08), (784, 0.12)],
    "Logoff": [(784, 0.08), (659, 0.08), (523, 0.12)],
    "LogonFail": [(220, 0.12), (196, 0.18)],
    "Mail": [(1047, 0.06), (0, 0.04), (1047, 0.06)],
    "Reminder": [(698, 0.10), (0, 0.05), (698, 0.10), (0, 0.05), (698, 0.10)],
    "Alert": [(988, 0.07), (740, 0.07), (988, 0.07), (740, 0.07)],
}


def tone(freq, seconds):
    n = int(RATE * seconds)
    fade = max(1, int(RATE * 0.01))
    out = []
    for i in range(n):
        env = min(1.0, i / fade, (n - 1 - i) / fade)
        value = 0.0 if freq == 0 else math.sin(2 * math.pi * freq * i / RATE)
        out.append(int(9000 * env * value))
    return out


for name, parts in SOUNDS.items():
    samples = []
    for freq, seconds in parts:
        samples += tone(freq, seconds)
    with wave.open(name + ".wav", "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))
