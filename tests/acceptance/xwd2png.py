#!/usr/bin/env python3
"""Turns X window dumps (xwd, ZPixmap of 24 or 32 bits a pixel) into one PNG file,
with nothing but the standard library:

    xwd2png.py out.png screen.xwd [x,y,window.xwd ...]

The first dump is the screen; each further one is laid over it at x,y, in order
(the screen's dump does not show the contents of the windows a window manager
reparents, so they are dumped one by one). Exit status 3: the picture was written,
but it is one solid colour (nothing of the window on it)."""
import struct
import sys
import zlib


def shift_of(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift


def read_dump(path):
    """(width, height, rows of R G B bytes) of one dump."""
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    (header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit,
     _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask,
     _bits_rgb, _entries, ncolors) = fields[:20]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        sys.exit("xwd2png: only ZPixmap dumps of 24 or 32 bits a pixel are read")
    pixels = data[header_size + 12 * ncolors:]
    step = bits_per_pixel // 8
    endian = "little" if byte_order == 0 else "big"
    shifts = [(m, shift_of(m)) for m in (red_mask, green_mask, blue_mask)]
    fast = step == 4 and endian == "little" and (red_mask, green_mask, blue_mask) == (0xFF0000, 0xFF00, 0xFF)
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        rgb = bytearray(width * 3)
        if fast:  # B G R X in memory: three strided slices make the R G B row
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        else:
            for i, x in enumerate(range(0, width * step, step)):
                value = int.from_bytes(line[x:x + step], endian)
                rgb[3 * i:3 * i + 3] = bytes(((value & m) >> s) & 0xFF for m, s in shifts)
        rows.append(rgb)
    return width, height, rows


def main():
    out, screen = sys.argv[1], sys.argv[2]
    width, height, rows = read_dump(screen)
    for layer in sys.argv[3:]:
        x, y, path = layer.split(",", 2)
        x, y = int(x), int(y)
        w, h, over = read_dump(path)
        for dy in range(h):
            ty = y + dy
            if ty < 0 or ty >= height:
                continue
            left, right = max(0, x), min(width, x + w)
            if left >= right:
                continue
            rows[ty][3 * left:3 * right] = over[dy][3 * (left - x):3 * (right - x)]

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)
    if all(r == rows[0] for r in rows) and rows[0] == rows[0][:3] * width:
        print("xwd2png: %s is one solid colour" % out, file=sys.stderr)
        sys.exit(3)


if __name__ == "__main__":
    main()
