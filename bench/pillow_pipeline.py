#!/usr/bin/python3
"""The Pillow side of cores_bench: the same work as kaltex's, written the way
a Python user would write it with Pillow, on as many processes as this
process may use processors (multiprocessing, one file at a time each).

  pillow_pipeline.py convert PALETTE LIST OUTDIR
      every image named in LIST (one path a line) to a .wal in OUTDIR: a
      100-byte header and four levels, level k the 2^k x 2^k block means of
      the image (Image.reduce) mapped to PALETTE (768 bytes of RGB) by
      Image.quantize without dithering.
  pillow_pipeline.py export PALETTE LIST OUTDIR
      every .wal named in LIST out as an RGB PNG of its level 0 in OUTDIR
      (compression level 1, as kaltex's export).

Files are written whole to a temporary name and renamed into place; nothing
is flushed to disk (kaltex flushes every file), so the comparison favours
Pillow.  Pillow's colours are not the exact nearest ones: this side stands
for the time, not the result.
"""
import os
import struct
import sys
from multiprocessing import Pool

from PIL import Image

palette_image = None
out_dir = None


def start(palette_path, folder):
    global palette_image, out_dir
    with open(palette_path, "rb") as f:
        rgb = f.read(768)
    palette_image = Image.new("P", (1, 1))
    palette_image.putpalette(rgb)
    out_dir = folder


def write(name, data):
    target = os.path.join(out_dir, name)
    temporary = target + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, target)


def convert(job):
    index, path = job
    image = Image.open(path).convert("RGB")
    width, height = image.size
    levels = []
    for k in range(4):
        level = image if k == 0 else image.reduce(1 << k)
        levels.append(level.quantize(palette=palette_image, dither=Image.Dither.NONE).tobytes())
    name = os.path.splitext(os.path.basename(path))[0]
    offsets, at = [], 100
    for level in levels:
        offsets.append(at)
        at += len(level)
    header = struct.pack("<32sII4I32sIII", name.encode()[:31], width, height, *offsets, b"", 0, 0, 0)
    write("%d.wal" % index, header + b"".join(levels))


def export(job):
    index, path = job
    with open(path, "rb") as f:
        data = f.read()
    width, height, offset = struct.unpack_from("<II I", data, 32)
    image = Image.frombuffer("P", (width, height), data[offset:offset + width * height], "raw", "P", 0, 1)
    image.putpalette(palette_image.getpalette())
    from io import BytesIO
    buffer = BytesIO()
    image.convert("RGB").save(buffer, "PNG", compress_level=1)
    write("%d.png" % index, buffer.getvalue())


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("convert", "export"):
        sys.stderr.write(__doc__)
        return 64
    mode, palette, listing, folder = sys.argv[1:]
    with open(listing) as f:
        files = [line.rstrip("\n") for line in f if line.strip()]
    os.makedirs(folder, exist_ok=True)
    work = convert if mode == "convert" else export
    processes = len(os.sched_getaffinity(0))
    with Pool(processes, initializer=start, initargs=(palette, folder)) as pool:
        for _ in pool.imap_unordered(work, enumerate(files), chunksize=16):
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
