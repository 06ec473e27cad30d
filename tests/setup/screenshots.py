"""Takes the README's screenshots of the product's setup: one scene per run,
each in a fresh prefix (screenshots.sh makes it), cropped to the window and
stored as a palette PNG.

    screenshots.py SCENE OUT_DIR      (environment from screenshots.sh)
"""
import os
import re
import subprocess
import sys
import time

from setup_cases import (BUILD, PAGE, PREFIX, SOURCE, Failed, build_setup, drive, page, page_text, reg_value,  # noqa: F401
                         run_in_work_folder, set_windows_version, start_client, start_server, window, start_setup, unix_path, wine)


def window_rect(title):
    _, listing = drive("list")
    for line in listing.splitlines():
        m = re.search(r'title="%s" visible=1 rect=(-?\d+),(-?\d+),(-?\d+),(-?\d+)' % re.escape(title), line)
        if m:
            return [int(v) for v in m.groups()]
    return None


def shot(out, name, title):
    """The window titled `title`, cropped and reduced to a palette."""
    time.sleep(1)  # let it paint
    rect = window_rect(title)
    if rect is None:
        raise Failed("no visible window %r for %s" % (title, name))
    left, top, right, bottom = max(rect[0], 0), max(rect[1], 0), rect[2], rect[3]
    raw = os.path.join(out, name + ".raw.png")
    subprocess.run(["import", "-window", "root", raw], check=True)
    subprocess.run(["convert", raw, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage", "+dither",
                    "-colors", "32", "PNG8:" + os.path.join(out, name + ".png")], check=True)
    os.unlink(raw)
    print("shot: %s (%dx%d)" % (name, right - left, bottom - top))


def scene_quick(work, out):
    build_setup(work)
    start_server()
    run = start_setup()
    rc, _ = drive("wait", "--class", "QMRTInstall", "--timeout", "60", timeout=90)
    if rc == 0:
        time.sleep(0.5)
        shot(out, "billboard", "Zib Installation (Ver V6b Build 2117)")
    page(13)
    shot(out, "welcome", PAGE)
    drive("click", "--title", PAGE, "--id", "13")  # "..."
    page_text(13, "Select Destination Directory")
    shot(out, "directory", PAGE)
    drive("command", "--title", PAGE, "--id", "4")
    page_text(8, "Please read the following license agreement")
    shot(out, "licence", PAGE)
    drive("command", "--title", PAGE, "--id", "4")
    window("Zib Setup ", 180)
    shot(out, "complete", "Zib Setup ")
    drive("answer", "--title", "Zib Setup ")
    run.wait(timeout=60)


def scene_dll_error(work, out):
    build_setup(work, QM_CHECK_DLL=os.path.join(BUILD, "tests", "setup", "qmcheckstandin.dll"))
    start_server()
    run = start_setup()
    window("Error Message", 90)
    shot(out, "dll_error", "Error Message")
    run.kill()


def scene_running_client(work, out):
    build_setup(work)
    client, _ = start_client(work, seconds="120")
    start_server()
    run = start_setup()
    window("Installation Conflict", 90)
    shot(out, "running_client", "Installation Conflict")
    run.kill()
    client.kill()


def scene_extraction_error(work, out):
    build_setup(work)
    # A folder where the extractor must write a rebuilt file, in the work
    # tree of an installed client (in any other folder "temp" is the user's).
    os.makedirs(unix_path("C:\\Program Files\\Zib\\temp\\Zib.exe"))
    open(unix_path("C:\\Program Files\\Zib\\Zib.exe"), "w").close()
    start_server()
    run = start_setup()
    page(13)
    drive("command", "--title", PAGE, "--id", "18")
    page_text(8, "Please read the following license agreement")
    drive("command", "--title", PAGE, "--id", "4")
    window("Installation Error", 120)
    shot(out, "extraction_error", "Installation Error")
    run.kill()


def scene_dcom(work, out):
    build_setup(work)
    set_windows_version("win95")
    wine("reg", "delete", "HKLM\\Software\\Microsoft\\OLE", "/v", "EnableDCOM", "/f")
    start_server()
    run = start_setup()
    window("DCOM Not Detected", 90)
    shot(out, "dcom", "DCOM Not Detected")
    run.kill()


def scene_disk_space(work, out):
    # A test build whose first space check no drive meets.
    settings = os.path.join(work, "settings.txt")
    with open(os.path.join(SOURCE, "script", "settings.txt")) as f:
        text = f.read()
    with open(settings, "w") as f:
        f.write(text + "SPACE_NEEDED_KB=4000000000\n")
    build_setup(work, QM_SETTINGS=settings)
    start_server()
    run = start_setup()
    page(13)
    drive("command", "--title", PAGE, "--id", "18")
    page_text(8, "Please read the following license agreement")
    drive("command", "--title", PAGE, "--id", "4")
    rc, _ = drive("wait", "--title", "Install", "--timeout", "120", timeout=150)
    if rc != 0:
        raise Failed("no disk-space message")
    shot(out, "disk_space", "Install")
    run.kill()


SCENES = {"quick": scene_quick, "dll_error": scene_dll_error, "running_client": scene_running_client,
          "extraction_error": scene_extraction_error, "dcom": scene_dcom, "disk_space": scene_disk_space}


def main(argv):
    if len(argv) != 3 or argv[1] not in SCENES:
        sys.stderr.write(__doc__)
        return 2
    return run_in_work_folder(SCENES[argv[1]], argv[2], prefix="qmshots.")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
