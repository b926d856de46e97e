#!/usr/bin/env python3
"""Decodes the screenshot of a map package independently of Tarrow: the package's tables, the
LevelSummary's Screenshot, the first material of its MaterialSequence and that texture's first mip, a
DXT1 decoder written from the format's description (S3TC: two RGB 5:6:5 end colours per 4x4 block, 2-bit
indexes; four colours when c0 > c1, else three and transparent black), and a PNG written with zlib.

    gunzip -kc UWRM-Torpedo.ut2.gz > /tmp/UWRM-Torpedo.ut2
    python3 decode_screenshot.py /tmp/UWRM-Torpedo.ut2 UWRM-Torpedo-screenshot.png
"""
import struct
import sys
import zlib


def main(package, out):
    d = open(package, 'rb').read()
    _, _, _, _, name_count, name_off, export_count, export_off, import_count, import_off = struct.unpack('<IHHIIIIIII', d[:36])

    def compact(p):
        b = d[p]; p += 1
        negative, v, shift = b & 0x80, b & 0x3F, 6
        more = b & 0x40
        while more:
            b = d[p]; p += 1
            v |= (b & 0x7F) << shift; shift += 7
            more = b & 0x80
        return (-v if negative else v), p

    names, p = [], name_off
    for _ in range(name_count):
        n, p = compact(p)
        names.append(d[p:p + n - 1].decode('latin-1')); p += n + 4
    imports, p = [], import_off
    for _ in range(import_count):
        _, p = compact(p); cls, p = compact(p); p += 4; obj, p = compact(p)
        imports.append((names[cls], names[obj]))
    exports, p = [], export_off
    for _ in range(export_count):
        cls, p = compact(p); _, p = compact(p); p += 4; obj, p = compact(p); p += 4
        size, p = compact(p); off = 0
        if size > 0:
            off, p = compact(p)
        exports.append((cls, names[obj], size, off))

    def class_of(i):
        c = exports[i][0]
        return imports[-c - 1][1] if c < 0 else exports[c - 1][1] if c > 0 else 'Class'

    def tags(p):
        out = {}
        while True:
            n, p = compact(p)
            if names[n] == 'None':
                return out, p
            info = d[p]; p += 1
            kind, size_kind = info & 15, (info >> 4) & 7
            if kind == 10:
                _, p = compact(p)
            if size_kind < 5:
                size = [1, 2, 4, 12, 16][size_kind]
            else:
                width = {5: 1, 6: 2, 7: 4}[size_kind]
                size = int.from_bytes(d[p:p + width], 'little'); p += width
            if kind == 3:
                size = 0
            elif info & 0x80:
                p += 1
            out.setdefault(names[n], (kind, p, size)); p += size

    summary = next(i for i in range(len(exports)) if class_of(i) == 'LevelSummary')
    props, _ = tags(exports[summary][3])
    shot, _ = compact(props['Screenshot'][1])
    sequence, _ = tags(exports[shot - 1][3])
    _, at, _ = sequence['SequenceItems']
    _, at = compact(at)                      # the count of items; the first item's own tags follow
    item, _ = tags(at)
    texture, _ = compact(item['Material'][1])
    tex_props, p = tags(exports[texture - 1][3])
    assert d[tex_props['Format'][1]] == 3, 'not DXT1'
    _, p = compact(p)                        # the count of mips
    p += 4                                   # where the first mip's bytes end
    length, p = compact(p)
    data = d[p:p + length]
    width, height = struct.unpack('<ii', d[p + length:p + length + 8])

    pixels = bytearray(width * height * 4)

    def rgb565(c):
        r, g, b = c >> 11, (c >> 5) & 63, c & 31
        return [(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255]

    block = 0
    for by in range(0, height, 4):
        for bx in range(0, width, 4):
            c0, c1, bits = struct.unpack('<HHI', data[block:block + 8]); block += 8
            a, b = rgb565(c0), rgb565(c1)
            if c0 > c1:
                colours = [a, b, [(2 * a[i] + b[i]) // 3 for i in range(3)] + [255],
                           [(a[i] + 2 * b[i]) // 3 for i in range(3)] + [255]]
            else:
                colours = [a, b, [(a[i] + b[i]) // 2 for i in range(3)] + [255], [0, 0, 0, 0]]
            for y in range(4):
                for x in range(4):
                    if bx + x < width and by + y < height:
                        c = colours[(bits >> (2 * (4 * y + x))) & 3]
                        o = ((by + y) * width + bx + x) * 4
                        pixels[o:o + 4] = bytes(c)

    raw = b''.join(b'\0' + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
           + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
    open(out, 'wb').write(png)
    print(f'{exports[texture - 1][1]}: {width} x {height}')


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
