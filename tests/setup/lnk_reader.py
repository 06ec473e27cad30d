"""Reads the parts of a shell link (.lnk) that the setup's shortcuts set:
target path, arguments, working directory, icon location and index, show
command and hot key.

    lnk_reader.py FILE.lnk     prints one NAME=VALUE line per field
"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON, IS_UNICODE = (
    1 << i for i in range(8))


class LinkError(ValueError):
    pass


def _need(data, end):
    if end > len(data):
        raise LinkError("shortcut cut short at %d of %d bytes" % (len(data), end))


def read_link(data):
    _need(data, 76)
    size, = struct.unpack_from("<I", data, 0)
    if size != 0x4C or data[4:20] != bytes.fromhex("0114020000000000c000000000000046"):
        raise LinkError("not a shell link")
    flags, = struct.unpack_from("<I", data, 20)
    icon_index, show, hotkey = struct.unpack_from("<iIH", data, 56)
    pos = 76
    out = {"icon_index": icon_index, "show": show, "hotkey": hotkey, "target": ""}
    if flags & HAS_ID_LIST:
        _need(data, pos + 2)
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    if flags & HAS_LINK_INFO:
        _need(data, pos + 28)
        info_size, header_size, info_flags, _, base_off = struct.unpack_from("<IIIII", data, pos)
        _need(data, pos + info_size)
        if info_flags & 1 and base_off:
            end = data.find(b"\0", pos + base_off, pos + info_size)
            if end < 0:
                raise LinkError("link info path without its end")
            out["target"] = data[pos + base_off:end].decode("cp1252")
        pos += info_size
    for flag, name in ((HAS_NAME, "description"), (HAS_RELATIVE_PATH, "relative"), (HAS_WORKING_DIR, "workdir"),
                       (HAS_ARGUMENTS, "arguments"), (HAS_ICON, "icon")):
        if flags & flag:
            _need(data, pos + 2)
            count, = struct.unpack_from("<H", data, pos)
            pos += 2
            width = 2 if flags & IS_UNICODE else 1
            _need(data, pos + count * width)
            raw = data[pos:pos + count * width]
            # Wine counts the terminating NUL as a character; the shell does not.
            out[name] = raw.decode("utf-16-le" if width == 2 else "cp1252").rstrip("\0")
            pos += count * width
    return out


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    try:
        with open(argv[1], "rb") as f:
            fields = read_link(f.read())
    except (OSError, LinkError) as e:
        sys.stderr.write("lnk_reader: %s: %s\n" % (argv[1], e))
        return 1
    for k in sorted(fields):
        print("%s=%s" % (k, fields[k]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
