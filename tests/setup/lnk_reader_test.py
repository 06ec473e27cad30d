"""The shortcut reader against shortcuts built here in the layout the shell
writes: with and without link info, ANSI and Unicode strings, cut files."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lnk_reader  # noqa: E402

CLSID = bytes.fromhex("0114020000000000c000000000000046")


def make_link(target=None, strings=(), unicode=True, icon_index=0, show=1, hotkey=0x600, id_list=b""):
    flags = 0
    body = b""
    if id_list:
        flags |= lnk_reader.HAS_ID_LIST
        body += struct.pack("<H", len(id_list)) + id_list
    if target is not None:
        flags |= lnk_reader.HAS_LINK_INFO
        path = target.encode("cp1252") + b"\0"
        info = struct.pack("<IIIIIII", 28 + len(path) + 1, 28, 1, 0, 28, 0, 28 + len(path)) + path + b"\0"
        body += info
    bits = {"description": lnk_reader.HAS_NAME, "relative": lnk_reader.HAS_RELATIVE_PATH,
            "workdir": lnk_reader.HAS_WORKING_DIR, "arguments": lnk_reader.HAS_ARGUMENTS, "icon": lnk_reader.HAS_ICON}
    for name in ("description", "relative", "workdir", "arguments", "icon"):
        value = dict(strings).get(name)
        if value is not None:
            flags |= bits[name]
            raw = value.encode("utf-16-le" if unicode else "cp1252")
            body += struct.pack("<H", len(value)) + raw
    if unicode:
        flags |= lnk_reader.IS_UNICODE
    head = struct.pack("<I", 0x4C) + CLSID + struct.pack("<II", flags, 0x20) + b"\0" * 24
    head += struct.pack("<IiIH", 0, icon_index, show, hotkey) + b"\0" * 10
    assert len(head) == 76
    return head + body


class Reader(unittest.TestCase):
    def test_fields(self):
        cases = [
            ("unicode", dict(target="C:\\Program Files\\Zib Client\\Zib.exe",
                             strings=[("workdir", "C:\\Program Files\\Zib Client"), ("icon", "C:\\Z\\Zib.exe")],
                             id_list=b"\x02\x00"),
             {"target": "C:\\Program Files\\Zib Client\\Zib.exe", "workdir": "C:\\Program Files\\Zib Client",
              "icon": "C:\\Z\\Zib.exe", "hotkey": 0x600, "show": 1}),
            ("ansi", dict(target="C:\\Z\\LA.txt", strings=[("arguments", "-minimize")], unicode=False, hotkey=0),
             {"target": "C:\\Z\\LA.txt", "arguments": "-minimize", "hotkey": 0}),
            ("no link info", dict(strings=[("relative", "..\\Zib.exe")]), {"target": "", "relative": "..\\Zib.exe"}),
        ]
        for name, args, want in cases:
            with self.subTest(name):
                got = lnk_reader.read_link(make_link(**args))
                for k, v in want.items():
                    self.assertEqual(got.get(k), v, k)

    def test_refusals(self):
        good = make_link(target="C:\\Z\\Zib.exe", strings=[("workdir", "C:\\Z")])
        for name, data in (("empty", b""), ("not a link", b"\x4c" + b"\0" * 100),
                           ("cut in the strings", good[:-3]), ("cut in the header", good[:40])):
            with self.subTest(name):
                with self.assertRaises(lnk_reader.LinkError):
                    lnk_reader.read_link(data)


if __name__ == "__main__":
    unittest.main()
