#!/usr/bin/python3
# Reads one fly window's picture as xwd writes it (a 32-bit ARGB window) on
# standard input and prints "CX CY BX BY", in the window's pixels: the clear
# pixel (alpha 0) farthest from any shown pixel, and the shown pixel farthest
# from any clear one (the middle of the body). Prints nothing for a window
# that shows nothing or has no clear pixel.
import struct
import sys

data = sys.stdin.buffer.read()
fields = struct.unpack(">25I", data[:100])
header_size, width, height = fields[0], fields[4], fields[5]
byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
if bits_per_pixel != 32:
    sys.exit(0)
pixels = data[header_size + 12 * ncolors:]
order = "<" if byte_order == 0 else ">"
shown = [[False] * width for _ in range(height)]
for y in range(height):
    row = pixels[y * bytes_per_line:y * bytes_per_line + 4 * width]
    for x, (value,) in enumerate(struct.iter_unpack(order + "I", row)):
        shown[y][x] = (value >> 24) != 0


def farthest(want):
    # Steps (in any of eight directions) from the nearest pixel of the other kind.
    from collections import deque
    far = [[-1] * width for _ in range(height)]
    queue = deque()
    for y in range(height):
        for x in range(width):
            if shown[y][x] != want:
                far[y][x] = 0
                queue.append((x, y))
    if not queue:
        return None
    while queue:
        x, y = queue.popleft()
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                nx, ny = x + dx, y + dy
                if 0 <= nx < width and 0 <= ny < height and far[ny][nx] < 0:
                    far[ny][nx] = far[y][x] + 1
                    queue.append((nx, ny))
    best = max((far[y][x], x, y) for y in range(height) for x in range(width) if shown[y][x] == want)
    return best[1], best[2]


clear, body = farthest(False), farthest(True)
if clear and body:
    print(clear[0], clear[1], body[0], body[1])
