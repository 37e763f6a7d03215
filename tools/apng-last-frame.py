#!/usr/bin/env python3
"""Writes the last frame of a buzzmote-sim recording as a still PNG.

    apng-last-frame.py RECORDING.png STILL.png

The recorder writes 8-bit RGB frames, each a rectangle drawn over the one
before (dispose none, blend source) with every row filtered by Sub; this
reads exactly that and nothing more.
"""
import struct
import sys
import zlib


def chunks(data):
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def unfilter(raw, width, height):
    rows, stride, at = [], width * 3, 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        if kind != 1:
            sys.exit("apng-last-frame: a row filter other than Sub")
        for i in range(3, stride):
            line[i] = (line[i] + line[i - 3]) & 0xFF
        rows.append(line)
    return rows


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = open(sys.argv[1], "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("apng-last-frame: not a PNG: " + sys.argv[1])
    width = height = 0
    canvas, frame, pieces = None, None, []

    def apply():
        if frame is None or not pieces:
            return
        w, h, x, y = frame
        for dy, line in enumerate(unfilter(zlib.decompress(b"".join(pieces)), w, h)):
            canvas[y + dy][x * 3:(x + w) * 3] = line

    for kind, body in chunks(data):
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
            canvas = [bytearray(width * 3) for _ in range(height)]
        elif kind == b"fcTL":
            apply()
            frame, pieces = struct.unpack(">IIII", body[4:20]), []
        elif kind == b"IDAT":
            pieces.append(body)
        elif kind == b"fdAT":
            pieces.append(body[4:])
    apply()

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\x00" + bytes(row) for row in canvas)
    with open(sys.argv[2], "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


main()
