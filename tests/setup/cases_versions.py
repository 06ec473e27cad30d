"""Whole-setup cases on the Windows versions the setup tells apart, and
upgrades of an installed client (run by setup_cases.py)."""
import hashlib
import os
import subprocess
import time

from setup_cases import *  # noqa: F401,F403

OLE = "HKLM\\SOFTWARE\\Microsoft\\OLE"
SHARED = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"
SYSTEM = os.path.join(PREFIX, "drive_c", "windows", "system32")
SYSTEM_WIN = "C:\\windows\\system32"
MAINDIR_DEFAULT = "C:\\Program Files\\Zib"
QUICK_ENV = dict(os.environ, QM_CLIENT_SECONDS="1")  # a started client ends at once


def digest(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def system_file(name):
    """The system directory's file of that name, in any case."""
    for n in os.listdir(SYSTEM):
        if n.lower() == name.lower():
            return os.path.join(SYSTEM, n)
    return os.path.join(SYSTEM, name)


def client_file(work, rel):
    return os.path.join(work, "setup", "in", "client", "tree", *rel.split("\\"))


def shared_count(path):
    """The SharedDLLs count of `path` (names compare without case), or None."""
    r = wine("reg", "query", SHARED)
    for line in r.stdout.splitlines():
        parts = line.strip().split("    ")
        if len(parts) == 3 and parts[0].lower() == path.lower():
            return int(parts[2], 16)
    return None


def record_lines():
    path = os.path.join(temp_dir(), "qm_client_record.txt")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [l.strip() for l in f if l.strip()]


def wait_client_ended():
    """A client the last run started (it lives a second) has let its mutex go."""
    deadline = time.time() + 30
    while time.time() < deadline:
        lines = record_lines()
        starts = sum(1 for l in lines if l.startswith("start ") and l.lower().endswith("zib.exe"))
        ends = sum(1 for l in lines if l.startswith("end ") and l.lower().endswith("zib.exe"))
        if starts == ends:
            return
        time.sleep(0.2)
    raise Failed("the started client did not end")


def silent_install(what):
    server = start_server()
    check(finish(start_setup("/S", env=QUICK_ENV)) == 0, what + ": a silent run ends with 0")
    got = reports(server, 3)
    check(got == [("00", ""), ("01", ""), ("02", "")], what + ": reports 0, 1 and 2 (%s)" % got)
    wait_client_ended()


# --- the system files per Windows version -----------------------------------

# version: EnableDCOM before the run (None: missing; Wine's own is "Y"),
# whether the DCOM page stops the run, the atl.dll expected in the system
# directory (None: the system's own stays), and whether the run-time DLLs
# are copied at all. Only 9x asks for DCOM: NT runs without the value.
VERSION_ROWS = {
    "win95": (None, True, "95\\atl.dll", True),
    "win98": ("Y", False, "95\\atl.dll", True),
    "nt40": (None, False, "NT\\atl.dll", True),
    "default": (None, False, None, False),
}


def quick_install(what):
    """Welcome, licence, done; the welcome page is the first page shown."""
    server = start_server()
    run = start_setup(env=QUICK_ENV)
    page(13)
    rc, _ = drive("wait", "--title", "DCOM Not Detected", "--timeout", "0.5")
    check(rc != 0, what + ": no DCOM page before the wizard")
    drive("command", "--title", PAGE, "--id", "18")
    page(10)
    drive("command", "--title", PAGE, "--id", "4")
    rc, _ = drive("answer", "--title", "Zib Setup ", "--timeout", "180", timeout=240)
    check(rc == 0, what + ": \"Installation Complete\" is shown")
    check(finish(run) == 0, what + ": the run ends with 0")
    got = reports(server, 3)
    check(got == [("00", ""), ("01", ""), ("02", "")], what + ": reports 0, 1 and 2 (%s)" % got)
    wait_client_ended()


def dcom_page_and_cancel():
    """A run on 9x without DCOM stops at the DCOM page; Quit leaves it."""
    server = start_server()
    run = start_setup(env=QUICK_ENV)
    check(poll("text", "--title", "DCOM Not Detected", "--id", "3")[0] == 0, "the DCOM page is shown")
    drive("click", "--title", "DCOM Not Detected", "--id", "9")  # "&Quit Installation"
    rc, _ = drive("answer", "--title", "Install", "--button", "3", "--timeout", "20", timeout=50)
    check(rc == 0, "Quit asks the cancel question")
    check(finish(run) == 1, "the cancelled run ends with 1")
    got = reports(server, 2)
    check(got == [("-1", "error4"), ("00", "")], "reports: stage 0 and error4 only (%s)" % got)
    check(not os.path.exists(unix_path(MAINDIR_DEFAULT)), "nothing was installed")


def versions_case(version):
    dcom, dcom_page, atl, runtime = VERSION_ROWS[version]

    def run_case(work):
        build_setup(work)
        if version != "default":
            set_windows_version(version)
        if dcom is None:
            wine("reg", "delete", OLE, "/v", "EnableDCOM", "/f")
            check(reg_value(OLE, "EnableDCOM") is None, "EnableDCOM is missing")
        if dcom_page:
            dcom_page_and_cancel()
            r = wine("reg", "add", OLE, "/v", "EnableDCOM", "/d", "Y", "/f")
            check(r.returncode == 0, "DCOM is enabled again")
        names = ("msvcrt.dll", "atl.dll", "setupapi.dll", "cfgmgr32.dll", "mfc42.dll")
        before = {n: digest(system_file(n)) for n in names}
        quick_install(version)
        after = {n: digest(system_file(n)) for n in names}
        check(after["msvcrt.dll"] == before["msvcrt.dll"], "the system's newer msvcrt.dll is kept")
        for n in ("setupapi.dll", "cfgmgr32.dll"):
            check(after[n] == before[n], "%s is untouched" % n)
        registered = any(l.startswith("register ") and l.lower().endswith("\\mfc42.dll") for l in record_lines())
        # A shared file counts 1 when new, 2 when it was there uncounted
        # (the system's own), and counts even when its copy was refused.
        counts = {n: shared_count(SYSTEM_WIN + "\\" + n) for n in names}
        if runtime:
            check(after["mfc42.dll"] == digest(client_file(work, "Mfc42.dll")), "MFC42.DLL is installed")
            check(registered, "and self-registered (%s)" % record_lines())
            want = {"msvcrt.dll": 2, "mfc42.dll": 1, "atl.dll": 2, "setupapi.dll": None, "cfgmgr32.dll": None}
        else:
            check(after["mfc42.dll"] is None and not registered, "no MFC42.DLL is copied or registered")
            want = dict.fromkeys(names)
        check(counts == want, "SharedDLLs counts %s (got %s)" % (want, counts))
        if atl:
            check(after["atl.dll"] == digest(client_file(work, atl)), "atl.dll is the client's %s" % atl)
        else:
            check(after["atl.dll"] == before["atl.dll"], "the system's atl.dll is kept")
        check(not os.path.exists(unix_path(MAINDIR_DEFAULT + "\\temp")), "no temporary copy is left")
        for rel in ("Msvcrt.dll", "Mfc42.dll", "atl.dll"):
            check(not os.path.exists(unix_path(MAINDIR_DEFAULT + "\\" + rel)), "%s is not in the folder" % rel)
    return run_case


CASES = {"versions_" + v: versions_case(v) for v in VERSION_ROWS}


# --- upgrades of an installed client (Windows NT 4.0) -----------------------

OLD = "C:\\Old Zib"
APP_PATHS_ZIB = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zib.exe"
RUN = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
RUN_ONCE = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"
STALE = ["ZibLegacy.txt", "yst2.dll", "ZibOld.dll", "ZibNet2.old", "ZibCache.dat",
         "Plugins\\old.dll", "Plugins\\Agent\\agent.dll", "Plugins\\Agent\\agent.ocx", "Plugins\\Music\\music.dll",
         "YstBrowser\\cache\\page.htm", "Partner\\offer.txt", "PRCache\\roster.dll", "Install\\setup.inf"]
USER_FILES = ["DB\\mine.dat", "Received Files\\photo.jpg", "My Notes.txt", "Plugins\\Agent\\settings.ini",
              "Pictures\\me.bmp", "ZID\\friend.zid"]


def reg_set(key, name, data):
    r = wine("reg", "add", key, "/v", name, "/d", data, "/f")
    check(r.returncode == 0, "%s [%s] is set" % (key, name))


def plant(rel, text):
    path = unix_path(OLD + "\\" + rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def install_older_client(work):
    """One installation into the folder the registry names, then made to
    look like an older version's: its own database paths, a network agent
    in Run, extra file-type values, stale files and the user's files."""
    build_setup(work)
    set_windows_version("nt40")
    reg_set(APP_PATHS_ZIB, "Path", OLD)
    silent_install("the first installation")
    check(os.path.exists(unix_path(OLD + "\\Zib.exe")), "the first installation went where the registry points")
    check(shared_count(SYSTEM_WIN + "\\MFC42.DLL") == 1, "MFC42.DLL is counted once")
    reg_set(PREFS, "DataBase", OLD + "\\MyDB")
    reg_set(PREFS, "New DataBase", OLD + "\\MyNewDb")
    wine("reg", "delete", PREFS, "/v", "Auto Update", "/f")
    reg_set(RUN, "Quillford Zib", OLD + "\\ZibDetect.exe -start")
    reg_set("HKCR\\.hpf", "Extra", "kept")
    reg_set("HKCR\\.zid", "Extra", "stale")
    for rel in STALE:
        plant(rel, "an older version's file\n")
    for rel in USER_FILES:
        plant(rel, "the user's own file\n")
    with open(unix_path(OLD + "\\zibV6b.log"), "a") as f:
        f.write("an older setup's log\r\n")
    with open(os.path.join(SYSTEM, "zibstale.dll"), "w") as f:
        f.write("an older version's system file\n")


def case_upgrade(work):
    install_older_client(work)
    silent_install("the upgrade")
    check(not os.path.exists(unix_path(MAINDIR_DEFAULT)), "the upgrade went into the installed folder, not the default")
    check(digest(unix_path(OLD + "\\Zib.exe")) == digest(client_file(work, "Zib.exe")), "the client is in place")
    check(reg_value(PREFS, "DataBase") == OLD + "\\MyDB", "\"DataBase\" is kept")
    check(reg_value(PREFS, "New DataBase") == OLD + "\\MyNewDb", "\"New DataBase\" is kept")
    check(reg_value(PREFS, "Auto Update") is None, "and \"Auto Update\" is not written")
    for rel in STALE:
        check(not os.path.exists(unix_path(OLD + "\\" + rel)), "the stale %s is gone" % rel)
    check(not os.path.exists(os.path.join(SYSTEM, "zibstale.dll")), "the stale system file is gone")
    for rel in USER_FILES:
        check(os.path.exists(unix_path(OLD + "\\" + rel)), "the user's %s is kept" % rel)
    with open(unix_path(OLD + "\\zibV6b.log"), "rb") as f:
        check(b"an older setup's log" not in f.read(), "the older log was replaced by this run's")
    check(reg_value("HKCR\\.hpf", "Extra") == "kept", "an extra value of .hpf is kept")
    check(reg_value("HKCR\\.hpf", "") == "zibhomepagefactory", "and .hpf names its type again")
    check(reg_value("HKCR\\.zid", "Extra") is None, "an extra value of .zid is gone")
    check(reg_value("HKCR\\.zid", "Content Type") == "application/x-zib", "and .zid is written again")
    got = reg_value(RUN, "Quillford Zib")
    check(got == '"%s\\NDetect.exe"' % OLD, "Run starts NDetect.exe after ZibDetect.exe (%r)" % got)
    check(shared_count(SYSTEM_WIN + "\\MFC42.DLL") == 2, "MFC42.DLL is counted twice")


def case_upgrade_file_in_use(work):
    install_older_client(work)
    held = OLD + "\\DbConvert.exe"
    with open(unix_path(held), "wb") as f:
        f.write(b"an older build of the converter\r\n")
    holder = subprocess.Popen(["wine", os.path.join(BUILD, "tests", "client", "qmholdopen.exe"), held],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        check(holder.stdout.readline().strip() == "held", "a program holds %s open without sharing" % held)
        ran_before = len(record_lines())
        server = start_server()
        run = start_setup(env=QUICK_ENV)
        page(13)
        drive("command", "--title", PAGE, "--id", "18")
        page(10)
        drive("command", "--title", PAGE, "--id", "4")
        rc, _ = drive("answer", "--title", "Update Complete - Reboot Needed", "--timeout", "180", timeout=240)
        check(rc == 0, "\"Reboot Needed\" is shown")
        rc, _ = drive("answer", "--title", "Install", "--button", "2", "--timeout", "30", timeout=60)
        check(rc == 0, "the restart question follows; Cancel declines it")
        check(finish(run) == 0, "the run ends with 0")
        got = reports(server, 3)
        check(got == [("00", ""), ("01", ""), ("02", "")], "reports 0, 1 and 2 (%s)" % got)
        got = reg_value(RUN_ONCE, "TestInstall")
        check(got == '"%s\\ZibRebootDll.exe"' % OLD, "RunOnce runs the restart helper (%r)" % got)
        later = record_lines()[ran_before:]
        check(not any(l.lower().endswith(("\\zib.exe", "\\zibrebootdll.exe")) for l in later),
              "neither the client nor its restart helper ran (%s)" % later)
        with open(unix_path(held), "rb") as f:
            check(f.read().startswith(b"an older build"), "the file in use still holds its old bytes")
    finally:
        holder.stdin.close()
        holder.wait(timeout=30)
    r = wine("wineboot", "-r", timeout=120)
    check(r.returncode == 0, "wineboot -r runs")
    subprocess.run(["wineserver", "-w"], timeout=120)
    check(digest(unix_path(held)) == digest(client_file(work, "DbConvert.exe")),
          "after the restart the new %s is in place" % held)


CASES.update({"upgrade": case_upgrade, "upgrade_file_in_use": case_upgrade_file_in_use})
