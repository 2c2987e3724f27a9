#!/usr/bin/env python3
# Draws the cab's panel images and makes its sounds, with the standard library alone:
#   python3 make-assets.py [FOLDER]   (default: the folder of this script)
# The images are PNG (the panel, its lamps, seven-segment digits); the sounds are
# short 8 kHz WAV tones. Run it again after changing a colour or a tone.
import math, os, struct, sys, wave, zlib

out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))


def png(name, w, h, pixel):
    """Writes an RGBA image; pixel(x, y) gives (r, g, b, a)."""
    rows = b''.join(b'\0' + b''.join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)


def lamp(name, colour, size=40):
    r = size / 2
    def pixel(x, y):
        d = math.hypot(x + 0.5 - r, y + 0.5 - r)
        if d > r - 1:
            return (0, 0, 0, 0)
        shade = 1.0 - 0.5 * d / r
        return tuple(int(c * shade) for c in colour) + (255,)
    png(name, size, size, pixel)


def panel():
    centres = [(300, 330, 110), (560, 330, 110)]   # speedometer, brake gauge
    def pixel(x, y):
        for cx, cy, rad in centres:
            d = math.hypot(x - cx, y - cy)
            if d < rad:
                return (235, 235, 225, 255) if d < rad - 6 else (40, 40, 40, 255)
        if y > 520:
            return (58, 62, 66, 255)   # the desk
        return (90, 96, 102, 255)
    png('panel.png', 1024, 768, pixel)


# Seven segments a to g for each digit.
SEGMENTS = ['abcdef', 'bc', 'abdeg', 'abcdg', 'bcfg', 'acdfg', 'acdefg', 'abc', 'abcdefg', 'abcdfg']


def segment_on(seg, x, y, w, h):
    t = 3
    mid = h // 2
    return {'a': y < t and t <= x < w - t, 'd': y >= h - t and t <= x < w - t, 'g': mid - 1 <= y <= mid + 1 and t <= x < w - t,
            'f': x < t and 0 < y < mid, 'b': x >= w - t and 0 < y < mid,
            'e': x < t and mid < y < h - 1, 'c': x >= w - t and mid < y < h - 1}[seg]


def strip(name, frames, w=16, h=24):
    """Frames one above the other, Interval = h: frame n shows frames[n] (segments)."""
    def pixel(x, y):
        segs = frames[y // h]
        lit = any(segment_on(s, x, y % h, w, h) for s in segs)
        return (255, 170, 30, 255) if lit else (20, 20, 20, 255)
    png(name, w, h * len(frames), pixel)


def tone(name, freqs, seconds, rate=8000):
    """A tone of one or two frequencies, faded in and out, 8-bit mono."""
    n = int(seconds * rate)
    frames = bytearray()
    for i in range(n):
        t = i / rate
        fade = min(1.0, i / 200, (n - i) / 200)
        v = sum(math.sin(2 * math.pi * f * t) for f in freqs) / len(freqs)
        frames.append(int(128 + 100 * fade * v))
    with wave.open(os.path.join(out, name), 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


if __name__ == '__main__':
    panel()
    lamp('aws_sunflower.png', (250, 210, 30))
    lamp('tpws_brake.png', (230, 40, 30))
    lamp('tpws_override.png', (250, 150, 20))
    lamp('vigilance.png', (250, 150, 20))
    lamp('door.png', (60, 200, 70))
    lamp('power.png', (240, 240, 240))
    png('needle.png', 8, 100, lambda x, y: (200, 30, 30, 255) if 2 <= x < 6 else (0, 0, 0, 0))
    strip('digits.png', SEGMENTS)
    strip('reverser.png', ['g', 'efgab', 'efg'])   # neutral -, forward, reverse
    tone('aws_horn.wav', [800], 0.8)
    tone('aws_bell.wav', [1500, 2250], 0.6)
    tone('tpws_alarm.wav', [1000, 1300], 0.8)
    tone('vigilance_alarm.wav', [600], 0.8)
