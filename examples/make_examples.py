#!/usr/bin/env python3
"""Makes the shipped example: a demonstration palette and a few small images.

Everything is drawn here from plain arithmetic and written byte by byte
(TGA, BMP, PCX and PNG), so the files can be made again at any time:

    python3 examples/make_examples.py

Output (next to this script):
    kaltex.act                      256-colour palette, 768 bytes
    textures/base/brick.tga         64 x 64, 24-bit TGA
    textures/base/floor.bmp         32 x 32, 24-bit BMP
    textures/base/stone.png         64 x 32, 24-bit PNG
    textures/metal/plate.pcx        32 x 32, 24-bit PCX (run-length encoded)
    textures/anim/+0light.tga       32 x 32, first frame of an animation
    textures/anim/+1light.tga       32 x 32, second frame
    textures/glass/window.tga       32 x 32, 32-bit TGA with an alpha channel
"""
import colorsys
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def clamp(v):
    return max(0, min(255, int(v)))


# ---------------------------------------------------------------- palette

def make_palette():
    """16 grey shades, then 15 ramps of 16 shades around the colour wheel."""
    colours = [(i * 17, i * 17, i * 17) for i in range(16)]
    for ramp in range(15):
        hue = ramp / 15.0
        saturation = 0.35 if ramp % 2 else 0.8
        for shade in range(16):
            value = (shade + 1) / 16.0
            r, g, b = colorsys.hsv_to_rgb(hue, saturation, value)
            colours.append((clamp(r * 255 + 0.5), clamp(g * 255 + 0.5), clamp(b * 255 + 0.5)))
    assert len(colours) == 256
    return bytes(c for rgb in colours for c in rgb)


# ---------------------------------------------------------------- pictures
# A picture is a list of rows, top row first, each a list of (r, g, b, a).

def brick(width=64, height=64):
    rows = []
    for y in range(height):
        row = []
        course = y // 16
        for x in range(width):
            shifted = (x + (8 if course % 2 else 0)) % 32
            mortar = y % 16 in (0, 15) or shifted in (0, 31)
            grain = ((x * 7 + y * 13) % 11) * 3
            row.append((150, 150, 140, 255) if mortar else (140 + grain, 60 + grain // 2, 40, 255))
        rows.append(row)
    return rows


def floor_tiles(size=32):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dark = ((x // 8) + (y // 8)) % 2
            edge = x % 8 == 0 or y % 8 == 0
            base = 70 if dark else 170
            row.append((base - 30, base - 30, base - 30, 255) if edge else (base, base, base - 10, 255))
        rows.append(row)
    return rows


def stone(width=64, height=32):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            wave = (x * x + 3 * y * y + 5 * x * y) % 37
            row.append((90 + wave, 95 + wave, 85 + wave // 2, 255))
        rows.append(row)
    return rows


def plate(size=32):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            rivet = (x % 16 - 3) ** 2 + (y % 16 - 3) ** 2 <= 2
            shine = 100 + (x + y) * 2
            row.append((200, 200, 210, 255) if rivet else (shine - 20, shine - 10, shine, 255))
        rows.append(row)
    return rows


def light(frame, size=32):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d2 = (x - 15.5) ** 2 + (y - 15.5) ** 2
            glow = max(0.0, 1.0 - d2 / 200.0) * (1.0 if frame == 0 else 0.45)
            row.append((clamp(60 + 195 * glow), clamp(50 + 180 * glow), clamp(20 + 60 * glow), 255))
        rows.append(row)
    return rows


def window(size=32):
    """Opaque frame and bars; the panes are half or fully transparent."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            frame = x < 3 or y < 3 or x >= size - 3 or y >= size - 3 or x in (15, 16) or y in (15, 16)
            if frame:
                row.append((90, 60, 30, 255))
            elif y < 16:
                row.append((120, 170, 220, 0))      # upper panes: clear
            else:
                row.append((120, 170, 220, 128))    # lower panes: frosted
        rows.append(row)
    return rows


# ---------------------------------------------------------------- writers

def write(relative, data):
    path = os.path.join(HERE, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def tga(rows, alpha):
    height, width = len(rows), len(rows[0])
    depth = 32 if alpha else 24
    descriptor = (8 if alpha else 0) | 0x20        # alpha bits; top-left origin
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, depth, descriptor)
    body = bytearray()
    for row in rows:                                 # top row first
        for r, g, b, a in row:
            body += bytes((b, g, r, a) if alpha else (b, g, r))
    return header + bytes(body)


def bmp(rows):
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(rows):                       # bottom row first
        line = bytearray()
        for r, g, b, _ in row:
            line += bytes((b, g, r))
        body += line + bytes(stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info))
    return head + info + bytes(body)


def pcx_rle(plane):
    out = bytearray()
    i = 0
    while i < len(plane):
        run = 1
        while i + run < len(plane) and plane[i + run] == plane[i] and run < 63:
            run += 1
        if run > 1 or plane[i] >= 0xC0:
            out += bytes((0xC0 | run, plane[i]))
        else:
            out.append(plane[i])
        i += run
    return out


def pcx(rows):
    height, width = len(rows), len(rows[0])
    bytes_per_line = (width + 1) & ~1
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, width - 1, height - 1, 72, 72)
    header += bytes(48) + bytes((0, 3)) + struct.pack("<HH", bytes_per_line, 1)
    header += bytes(128 - len(header))
    body = bytearray()
    for row in rows:                                 # top row first, planes R, G, B
        for channel in range(3):
            plane = bytes(p[channel] for p in row) + bytes(bytes_per_line - width)
            body += pcx_rle(plane)
    return header + bytes(body)


def png(rows):
    height, width = len(rows), len(rows[0])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + bytes(c for r, g, b, _ in row for c in (r, g, b)) for row in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    write("kaltex.act", make_palette())
    write("textures/base/brick.tga", tga(brick(), alpha=False))
    write("textures/base/floor.bmp", bmp(floor_tiles()))
    write("textures/base/stone.png", png(stone()))
    write("textures/metal/plate.pcx", pcx(plate()))
    write("textures/anim/+0light.tga", tga(light(0), alpha=False))
    write("textures/anim/+1light.tga", tga(light(1), alpha=False))
    write("textures/glass/window.tga", tga(window(), alpha=True))


if __name__ == "__main__":
    main()
