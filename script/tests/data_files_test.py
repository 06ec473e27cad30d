"""The product's generated data files against their required figures, and
the script source against the rules it must keep. Run with the path of
scriptc (and mkpackage) to compile the script as well:

    data_files_test.py [SCRIPTC MKPACKAGE]
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT_DIR = os.path.dirname(HERE)
sys.path.insert(0, SCRIPT_DIR)
import license  # noqa: E402
import make_script  # noqa: E402
import pictures  # noqa: E402

TOOLS = sys.argv[1:3] if len(sys.argv) >= 3 else None
del sys.argv[1:]


def info(dib):
    return struct.unpack_from('<IiiHHIIiiII', dib)


class Pictures(unittest.TestCase):
    CASES = [  # maker, width, height, bits, palette entries, image bytes, total bytes
        ("billboard", pictures.billboard, 300, 110, 4, 16, 16720, 16824),
        ("side", pictures.side, 50, 383, 8, 256, 19916, 20980),
        ("next", pictures.next_button, 76, 25, 24, 0, 5700, 5740),
    ]

    def test_figures(self):
        for name, make, w, h, bits, colours, image, total in self.CASES:
            with self.subTest(name):
                dib = make()
                size, width, height, planes, bpp, comp, isize, xres, yres, used, important = info(dib)
                self.assertEqual((size, width, height, planes, bpp, comp), (40, w, h, 1, bits, 0))
                self.assertEqual((isize, xres, yres, used, important), (image, 0, 0, 0, 0))
                self.assertEqual(len(dib), total)
                self.assertEqual(len(dib), 40 + 4 * colours + image)
                self.assertEqual(dib, make(), "not deterministic")

    def test_billboard_is_blue_with_dark_strip(self):
        dib = pictures.billboard()
        table = [struct.unpack_from('<BBBB', dib, 40 + 4 * i) for i in range(16)]
        for b, g, r, _ in table:
            self.assertGreater(b, r)
            self.assertGreaterEqual(b, g)
        brightness = [b + g + r for b, g, r, _ in table]
        self.assertEqual(brightness, sorted(brightness), "navy to pale, in order")
        stride, pixels = 152, dib[40 + 64:]
        top = pixels[(110 - 1) * stride]  # bottom-up: last row in the file is the top
        middle = pixels[40 * stride]
        self.assertLess(top >> 4, middle >> 4, "the title strip is darker")

    def test_next_picture_shows_a_label(self):
        dib = pictures.next_button()
        pixels = dib[40:]
        whites = sum(1 for i in range(0, len(pixels) - 2, 3) if pixels[i:i + 3] == b'\xff\xff\xff')
        self.assertGreater(whites, 50)


class LicenceText(unittest.TestCase):
    def test_figures(self):
        text = license.build()
        lines = text.split(b"\r\n")
        self.assertEqual(lines[-1], b"", "ends with CR LF")
        lines = lines[:-1]
        self.assertEqual(len(text), 32693)
        self.assertEqual(len(lines), 92)
        self.assertEqual(lines[0], b"")
        self.assertNotIn(b"\n", text.replace(b"\r\n", b""))
        self.assertEqual(max(len(l) for l in lines), 4692)
        self.assertEqual({c for c in text if c > 0x7F}, {0x92, 0x93, 0x94, 0xB9})
        self.assertEqual(text.count(b"\xb9"), 1)
        text.decode("cp1252")  # every byte is a Windows-1252 character

    def test_layout(self):
        lines = license.build().split(b"\r\n")[:-1]
        stars = [i for i, l in enumerate(lines) if l and set(l) == {ord("*")}]
        self.assertEqual(len(stars), 3)
        self.assertEqual(stars[0], 4, "three title lines after the empty first line")
        notice = lines[stars[0] + 1:stars[1]]
        self.assertTrue(any(l.startswith(b"* ") for l in notice), "bulleted paragraphs")
        terms = [l for l in lines[stars[1] + 1:stars[2]] if l]
        self.assertGreater(len(terms), 20)
        self.assertTrue(all(l.endswith(b".") for l in terms[1:]))
        self.assertEqual(len(lines) - stars[2] - 1, 2, "a footnote and a closing line")


class DllVersionList(unittest.TestCase):
    def test_sections(self):
        settings = {"SYSTEM_DOWNLOADS": "http://download.example.org"}
        lines = make_script.make_dllvers(settings).split(b"\r\n")[:-1]
        self.assertEqual(len(lines), 37)
        self.assertEqual(lines[0], b"#95")
        self.assertEqual(sum(1 for l in lines if l.startswith(b";")), 25)
        self.assertEqual(lines[30], b"comctl32.dll 4.72.2106.4")
        self.assertEqual(lines[32], b"#4.0")
        self.assertEqual(lines[36], b"comctl32.dll 5.80.2314.1000")
        self.assertIn(b"\\nYou can download it from:", lines[28])
        self.assertEqual(lines[29], b"URL:http://download.example.org/msdownload/ieplatform/ie/comctrlx86.asp")


SETTINGS = {"REPORT_HOST": "report.test", "LOGIN_HOST": "login.test", "WEB_ADDRESS": "http://www.example.com",
            "SYSTEM_DOWNLOADS": "http://download.example.org", "BUILD": "77"}


def source():
    files, folders = make_script.read_files(os.path.join(SCRIPT_DIR, "client_files.txt"))
    return make_script.make_script(SETTINGS, files, folders).split("\n")


def index(lines, pattern):
    for i, l in enumerate(lines):
        if re.search(pattern, l):
            return i
    raise AssertionError("no line matches " + pattern)


class ScriptRules(unittest.TestCase):
    """Each rule here is one of the product's repairs or safe forms."""

    def setUp(self):
        self.lines = source()

    def test_settings_reach_the_script(self):
        text = "\n".join(self.lines)
        self.assertIn('data="report.test" name="CBPath"', text)
        self.assertIn('data="login.test" name="Default Server Host"', text)
        self.assertIn('title "Zib Installation (Ver V6b Build 77)"', text)
        self.assertIn('data="http:\\\\\\\\www.example.com" name="Server"', text)

    def test_space_figures_raised_only_by_a_test_setting(self):
        files, folders = make_script.read_files(os.path.join(SCRIPT_DIR, "client_files.txt"))
        for extra, first in (({}, "54115359,35000,35000,35000,35000,35008,35008,35008 1 1761206,"),
                             ({"SPACE_NEEDED_KB": "4000000000"}, "54115359," + ",".join(["4000000000"] * 7) + " 1 1761206,")):
            text = make_script.make_script(dict(SETTINGS, **extra), files, folders).split("\n")
            calls = [l for l in text if 'function="f23"' in l]
            self.assertEqual(len(calls), 2, extra)
            self.assertIn(first, calls[0], extra)
            self.assertIn("14012423,13757,13840,13992,14224,14752,15712,17664", calls[1], extra)

    def test_version_list_is_a_helper_file(self):
        line = self.lines[index(self.lines, r"entry=DLLVERS\.LST")]
        self.assertTrue(int(re.search(r"flags=(0x[0-9A-F]+)", line).group(1), 16) & 0x4)

    def test_extractor_and_programs_only_when_present(self):
        for call in (r'function="KstPelExtract"', r'ExecuteProgram .*ZibRebootDll', r'ExecuteProgram .*program="%MAINDIR%\\\\Zib.exe"'):
            i = index(self.lines, call)
            self.assertRegex(self.lines[i - 1], r'function="f19" parameter="0\\x7F')

    def test_cabe_error_preset_before_the_extractor(self):
        self.assertLess(index(self.lines, r'CABE_ERROR\\x7FNot a cabinet'), index(self.lines, "KstPelExtract"))

    def test_old_plugin_delete_after_the_wizard(self):
        self.assertGreater(index(self.lines, r"zibmsav\.dll"), index(self.lines, r"entry=FILE0006\.DAT"))

    def test_wildcard_clean_ups_only_over_an_installed_client(self):
        depth, guard = 0, []
        for line in self.lines:
            if line.startswith("event Cancel"):
                break
            if line.startswith(("If ", "While ")) or re.match(r"CallDll flags=0x0?[AB]\b|CallDll flags=0x02", line):
                guard.append(line)
            elif line == "End":
                guard.pop()
            m = re.match(r'DeleteFile flags=0x([0-9A-F]+) pattern="%MAINDIR%\\\\(.*)"', line)
            # The copies' own clean-ups (help caches, source-control files) stay.
            if m and "*" in m.group(2) and not m.group(2).startswith(("temp\\\\", "Help\\\\", "DataFiles\\\\")):
                self.assertIn('If OLD_CLIENT eq "Yes"', guard, line)

    def test_relative_registry_folder_falls_back_to_the_default(self):
        i = index(self.lines, r'f9" parameter="4\\x7FMAINDIR')
        self.assertRegex(self.lines[i + 1], r'^If expr \[ MAINDIR 2 left 1 right ":" ne .* or .* ne and \]$')
        self.assertIn(r'MAINDIR\x7F%DEFAULTZIB%"', self.lines[i + 2])
        self.assertEqual(self.lines[i + 3], "End")

    def test_drive_root_refused_on_the_directory_page(self):
        i = index(self.lines, r"entry=FILE0006\.DAT")
        self.assertIn("len 3 le", self.lines[i + 1])
        self.assertIn("Message", self.lines[i + 2])
        self.assertIn(r'DIALOG\x7FB', self.lines[i + 3])

    def test_pages_preset_their_next_value(self):
        for page, value in (("FILE0004", "Y"), ("FILE0005", "Z"), ("FILE0006", "Y")):
            i = index(self.lines, r"entry=%s\.DAT" % page)
            self.assertIn(r'DIALOG\x7F%s"' % value, self.lines[i - 1])
        i = index(self.lines, r"entry=FILE0003\.DAT")
        self.assertIn(r'CHECK_ZIB_RUN\x7FSkipped"', self.lines[i - 1])
        self.assertEqual(self.lines[i + 1], 'If CHECK_ZIB_RUN eq "Skipped"')
        self.assertIn("PARAM=error2", self.lines[i + 2])
        self.assertEqual(self.lines[i + 3], "EndOfEvent")

    def test_folder_records_end_in_a_backslash(self):
        folders = [l for l in self.lines if l.startswith("CreateDirectory") and "%MAINDIR%" in l]
        self.assertEqual(len(folders), 12)
        for l in folders:
            self.assertTrue(l.endswith('\\\\"'), l)

    def test_command_lines_are_quoted(self):
        text = "\n".join(self.lines)
        self.assertIn(r'data="\"%MAINDIR%\\ZibRun.exe\" \"%%1\""', text)
        self.assertIn(r'data="\"%MAINDIR%\\ZibUninstall.EXE\"" name="UninstallString"', text)
        self.assertIn(r'data="\"%MAINDIR%\\zib.exe\" -minimize" name="Quillford Zib"', text)
        self.assertIn(r'data="\"%MAINDIR%\\NDetect.exe\"" name="Quillford Zib"', text)
        self.assertIn(r'data="\"%MAINDIR%\\ZibRebootDll.exe\"" name="TestInstall"', text)

    def test_cancel_event_keeps_what_is_not_its_own(self):
        cancel = self.lines[index(self.lines, "^event Cancel"):]
        text = "\n".join(cancel)
        self.assertIn("LogControl mode=1", text)
        i = index(cancel, r"zibV6b\.log")
        self.assertIn(r'f19" parameter="1\x7F%DEFAULTZIB%\\Zib.exe', cancel[i - 1])
        self.assertIn(r'pattern="%ZIBTEMP%\\*.*"', text)
        self.assertEqual(sum(1 for l in cancel if "zibsrp.exe" in l), 8, "one report per branch")

    def test_work_tree_goes_whole_only_where_it_is_the_runs(self):
        trees = [i for i, l in enumerate(self.lines) if 'pattern="%ZIBTEMP%\\\\*.*"' in l]
        self.assertEqual(len(trees), 3)
        for i in trees:
            self.assertEqual(self.lines[i - 1], 'If TEMP_OURS eq "Yes"')
        text = "\n".join(self.lines)
        self.assertNotIn(r"%MAINDIR%\\temp\\", text, "every path of the work tree goes through ZIBTEMP")

    def test_registry_end_state_details(self):
        text = "\n".join(self.lines)
        self.assertEqual(text.count('EditRegistry flags=1 type=0 key="Software\\\\Quillford\\\\Zib\\\\DefaultPrefs\\\\Sounds"'), 29)
        self.assertEqual(text.count("PresetsMsg"), 40)
        self.assertEqual(text.count('name="Emote'), 9)
        self.assertIn('flags=0x81 key="Software\\\\Quillford\\\\Zib\\\\DefaultPrefs\\\\Yst\\\\ZibSurf"', text)
        self.assertEqual(sum(1 for l in self.lines if 'function="ShellLink"' in l), 8)


@unittest.skipUnless(TOOLS, "needs scriptc and mkpackage")
class Compiles(unittest.TestCase):
    def test_compile_and_round_trip(self):
        scriptc, mkpackage = TOOLS
        with tempfile.TemporaryDirectory() as tmp:
            args = []
            for name in ("W32INST.DLL", "ZIBSRP.EXE", "ZibSetupCheckDll.dll", "DLLVERS.LST", "FILE0001.DAT",
                         "FILE0002.DAT", "FILE0003.DAT", "LA.TXT", "FILE0004.DAT", "FILE0005.DAT", "FILE0006.DAT",
                         "StandardClient.pel", "PelExtract.dll", "FILE0007.DAT"):
                path = os.path.join(tmp, name)
                with open(path, "wb") as f:
                    f.write(name.encode() * 3)
                args += ["--entry", "%s=%s" % (name, path)]
            manifest = os.path.join(tmp, "m.txt")
            subprocess.run([mkpackage, "--manifest-only", "--manifest", manifest] + args, check=True)
            src = os.path.join(tmp, "zib.src")
            with open(src, "w", encoding="latin-1") as f:
                f.write("\n".join(source()))
            out, labels, dump = (os.path.join(tmp, n) for n in ("zib.bin", "labels", "dump.src"))
            subprocess.run([scriptc, "compile", src, "-o", out, "--manifest", manifest, "--labels", labels], check=True)
            with open(labels) as f:
                self.assertIn("label Cancel ", f.read())
            subprocess.run([scriptc, "dump", out, "-o", dump, "--manifest", manifest], check=True)
            again = os.path.join(tmp, "again.bin")
            subprocess.run([scriptc, "compile", dump, "-o", again, "--manifest", manifest], check=True)
            with open(out, "rb") as a, open(again, "rb") as b:
                self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    unittest.main()
