#!/usr/bin/env python3
"""The .uz2 block format read and written from its description alone, with Python's own zlib, so the
tests check Tarrow's reader and writer against a second implementation that shares nothing with them.

A .uz2 file is a stream of blocks: uint32 compressed size, uint32 uncompressed size (little-endian, at
most 32,768), then that many bytes of one zlib stream that inflates to the block. No header.

  uz2_reference.py decode IN OUT    inflate IN into OUT; exit 1 (a line on stderr) if IN breaks the format
  uz2_reference.py encode IN OUT    write IN as blocks of 32,768 at zlib's default level, the way the
                                    game's tool makes them
  uz2_reference.py check IN...      one line per file: "ok" or what breaks the format
"""
import struct
import sys
import zlib

BLOCK = 32768


def decode(data):
    out = bytearray()
    pos = 0
    while pos < len(data):
        if pos + 8 > len(data):
            raise ValueError("cut in the sizes of the block at %d" % pos)
        packed, unpacked = struct.unpack_from("<II", data, pos)
        if not 0 < unpacked <= BLOCK:
            raise ValueError("block of %d bytes at %d" % (unpacked, pos))
        body = data[pos + 8:pos + 8 + packed]
        if len(body) != packed:
            raise ValueError("cut in the block at %d" % pos)
        d = zlib.decompressobj()
        block = d.decompress(body)
        if not d.eof or d.unused_data:
            raise ValueError("zlib stream of the block at %d does not end with the block" % pos)
        if len(block) != unpacked:
            raise ValueError("block at %d inflates to %d, not %d" % (pos, len(block), unpacked))
        out += block
        pos += 8 + packed
    return bytes(out)


def encode(data):
    out = bytearray()
    for i in range(0, len(data), BLOCK):
        block = data[i:i + BLOCK]
        packed = zlib.compress(block)
        out += struct.pack("<II", len(packed), len(block)) + packed
    return bytes(out)


def main():
    if sys.argv[1] == "check":
        for src in sys.argv[2:]:
            with open(src, "rb") as f:
                try:
                    decode(f.read())
                    print("ok")
                except (ValueError, zlib.error) as e:
                    print(e)
        return 0
    mode, src, dst = sys.argv[1:4]
    with open(src, "rb") as f:
        data = f.read()
    try:
        result = decode(data) if mode == "decode" else encode(data)
    except (ValueError, zlib.error) as e:
        print(e, file=sys.stderr)
        return 1
    with open(dst, "wb") as f:
        f.write(result)
    return 0


if __name__ == "__main__":
    sys.exit(main())
