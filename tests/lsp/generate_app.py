#!/usr/bin/env python3
"""Writes an application of SCRIPTS scripts into DIR for the editor tests, as DOS text.

Usage: generate_app.py SCRIPTS DIR

main.sc reads the libraries (lib01.sc ... each defining 20 procedures) through AUTOLIB, plays
a tree of menus (menu0001.sc ...); each menu calls procedures of the libraries, and every
seventh one a procedure defined nowhere and a PLAY of an expression. batch01.sc ... are reached
by nothing but extra.lst, the additional scripts file; each calls the libraries and Gone().
The same arguments always give the same bytes.
"""
import os
import sys


def main():
    count = int(sys.argv[1])
    folder = sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    libs = max(1, count // 100)
    batches = max(1, count // 100)
    menus = count - libs - batches - 1

    def write(name, lines):
        with open(os.path.join(folder, name), "w", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")

    def proc(k):
        return "Lib%02dProc%02d" % (k // 20 % libs + 1, k % 20)

    for lib in range(1, libs + 1):
        lines = []
        for p in range(20):
            lines += ["PROC Lib%02dProc%02d(x)" % (lib, p), "  y = x + %d" % p, "ENDPROC"]
        write("lib%02d.sc" % lib, lines)
    children = ["menu%04d" % m for m in range(1, min(menus, 10) + 1)]
    write("main.sc", ['AUTOLIB = "lib%02d"' % lib for lib in range(1, libs + 1)] +
          ['PLAY "%s"' % child for child in children])
    for m in range(1, menus + 1):
        lines = ["; menu %d" % m]
        for c in range(10 * m + 1 - 10 + 10, 10 * m + 11):
            if c <= menus:
                lines.append('PLAY "menu%04d"' % c)
        for k in range(5):
            lines.append("%s(%d)" % (proc(m * 7 + k), k))
        if m % 7 == 0:
            lines += ["Nowhere%d()" % m, "PLAY x"]
        lines += ["x = %d" % i for i in range(20)]
        write("menu%04d.sc" % m, lines)
    listed = []
    for b in range(1, batches + 1):
        write("batch%02d.sc" % b, ["; run by the night job",
                                   "%s(1)" % proc(b), "%s(2)" % proc(b + 1), "Gone()",
                                   "PLAY x"])
        listed.append("batch%02d" % b)
    with open(os.path.join(folder, "extra.lst"), "w", newline="\r\n") as f:
        f.write("\n".join(listed) + "\n")
    print(count, "scripts in", folder)


if __name__ == "__main__":
    main()
