"""Counts the shapes that differ between two screenshots (binary PPM, as grim
writes them) above a given row: what appeared on the screen in between.

    python3 changed-shapes.py BEFORE.ppm AFTER.ppm ROWS

Prints the number of separate shapes (4-connected changed pixels, at least
100 of them) in the first ROWS rows. Used where a desktop lists no surfaces
of a program, to see whether its flies show at all.
"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height * 3]


def main():
    w1, h1, before = read_ppm(sys.argv[1])
    w2, h2, after = read_ppm(sys.argv[2])
    if (w1, h1) != (w2, h2):
        raise ValueError("the screenshots differ in size")
    rows = min(int(sys.argv[3]), h1)
    changed = bytearray(w1 * rows)
    for i in range(w1 * rows):
        if before[3 * i:3 * i + 3] != after[3 * i:3 * i + 3]:
            changed[i] = 1
    shapes = 0
    for start in range(w1 * rows):
        if not changed[start]:
            continue
        changed[start] = 0
        stack, size = [start], 0
        while stack:
            i = stack.pop()
            size += 1
            x, y = i % w1, i // w1
            for j, ok in ((i - 1, x > 0), (i + 1, x < w1 - 1), (i - w1, y > 0), (i + w1, y < rows - 1)):
                if ok and changed[j]:
                    changed[j] = 0
                    stack.append(j)
        if size >= 100:
            shapes += 1
    print(shapes)


if __name__ == "__main__":
    main()
