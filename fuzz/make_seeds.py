#!/usr/bin/env python3
"""Writes the seed corpora that come from the project's own modules: a small 32-bit x86 shared
object around each module's `orvane_rsrc` section (module_file), and each dialog's DLOG, DITL and
MNUU resources joined as the dialog and effect_dialog targets read them. Run after a build:
    fuzz/make_seeds.py build/fuzz/plugins/Bulge.so build/fuzz/plugins/Zezududi.so ..."""
import os, struct, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def section(path):
    with tempfile.NamedTemporaryFile() as out:
        subprocess.run(["objcopy", "-O", "binary", "--only-section=orvane_rsrc", path, out.name], check=True)
        return open(out.name, "rb").read()


def resources(rsrc):
    at, out = 0, []
    while at + 20 <= len(rsrc):
        kind = rsrc[at + 4:at + 8].decode("latin-1")
        rid, size = struct.unpack_from("<i", rsrc, at + 8)[0], struct.unpack_from("<I", rsrc, at + 16)[0]
        out.append((kind, rid, rsrc[at + 20:at + 20 + size]))
        at += 20 + ((size + 3) & ~3)
    return out


def elf(rsrc):
    names = b"\0.shstrtab\0orvane_rsrc\0"
    body_at = 52
    names_at = body_at
    rsrc_at = (names_at + len(names) + 3) & ~3
    sh_at = (rsrc_at + len(rsrc) + 3) & ~3
    ident = b"\x7fELF\x01\x01\x01" + b"\0" * 9
    header = ident + struct.pack("<HHIIIIIHHHHHH", 3, 3, 1, 0, 0, sh_at, 0, 52, 0, 0, 40, 3, 1)
    data = bytearray(header)
    data += names + b"\0" * (rsrc_at - names_at - len(names))
    data += rsrc + b"\0" * (sh_at - rsrc_at - len(rsrc))
    data += b"\0" * 40
    data += struct.pack("<IIIIIIIIII", 1, 3, 0, 0, names_at, len(names), 0, 0, 1, 0)
    data += struct.pack("<IIIIIIIIII", 11, 1, 2, 0, rsrc_at, len(rsrc), 0, 0, 4, 0)
    return bytes(data)


def segment_past_end(data):
    """The module with one program header appended: a PT_LOAD whose bytes run past the file's end."""
    data = bytearray(data)
    at = len(data)
    data += struct.pack("<IIIIIIII", 1, 0, 0, 0, len(data) + 4096, len(data) + 4096, 5, 0x1000)
    struct.pack_into("<I", data, 28, at)  # e_phoff
    struct.pack_into("<HH", data, 42, 32, 1)  # e_phentsize, e_phnum
    return bytes(data)


def main(paths):
    for path in paths:
        name = os.path.splitext(os.path.basename(path))[0]
        rsrc = section(path)
        os.makedirs(f"{HERE}/module_file/corpus", exist_ok=True)
        open(f"{HERE}/module_file/corpus/{name}.so", "wb").write(elf(rsrc))
        open(f"{HERE}/module_file/corpus/{name}-segment-past-end.so", "wb").write(segment_past_end(elf(rsrc)))
        found = resources(rsrc)
        for kind, rid, body in found:
            if kind != "DLOG":
                continue
            ditl_id = struct.unpack_from("<h", body, 20)[0]
            ditl = next((b for k, i, b in found if k == "DITL" and i == ditl_id), b"")
            mnuu = next((b for k, i, b in found if k == "MNUU"), b"")
            pieces = body + b"----" + ditl + b"----" + mnuu + b"----"
            # The dialog target's answers are "ITEM=VALUE" lines; effect_dialog's are the front
            # end's, labels and "ok" too.
            for target, answers in (("dialog", b"3=12\n1=1\n"), ("effect_dialog", b"3=12\nBold=1\nTolerance=2\n4=2\nok\n")):
                os.makedirs(f"{HERE}/{target}/corpus", exist_ok=True)
                open(f"{HERE}/{target}/corpus/{name}-{rid}", "wb").write(pieces + answers)




def png(width, height, depth, colour, rows, interlace=0, extra=()):
    """A PNG from raw rows (each with its filter byte): the reader's seeds, one per colour type."""
    import zlib

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    more = b"".join(chunk(kind, body) for kind, body in extra)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + more + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def png_seeds():
    out = f"{HERE}/png/corpus"
    os.makedirs(out, exist_ok=True)
    seeds = {
        "gray1.png": png(8, 2, 1, 0, b"\0\xa5\0\x5a"),
        "rgba8.png": png(2, 2, 8, 6, b"\0" + bytes(range(8)) + b"\1" + bytes(range(8, 16))),
        "rgb16.png": png(1, 2, 16, 2, b"\0" + bytes(6) + b"\2" + bytes(range(6))),
        "palette.png": png(4, 1, 2, 3, b"\0\x1b", extra=((b"PLTE", b"\xff\0\0\0\xff\0"), (b"tRNS", b"\x80"))),
        "graya_interlaced.png": png(3, 3, 8, 4, b"\0" * 30, interlace=1),
    }
    # Cut after a chunk's length and type: a reader that trusts the length allocates 1.9 GB.
    seeds["chunk-header-cut.png"] = seeds["rgba8.png"][:33] + b"\x73\x52\x47\x42tEXt\xe4"
    # Padding after IEND, which is never read; and after the last IDAT of a file without IEND.
    seeds["padded.png"] = seeds["rgba8.png"] + bytes(200)
    seeds["rgb16-padded.png"] = seeds["rgb16.png"] + bytes(200)
    seeds["no-iend-padded.png"] = seeds["rgba8.png"][:-12] + bytes(200)
    for name, data in seeds.items():
        open(f"{out}/{name}", "wb").write(data)


if __name__ == "__main__":
    main(sys.argv[1:])
    png_seeds()
