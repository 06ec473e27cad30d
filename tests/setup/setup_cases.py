"""Whole-setup cases: the product's setup (stub form, so that its exit code
is the engine's) run under Wine against the loopback report server, which
the reporter reaches through SRPPath.

    setup_cases.py CASE      (environment from setup_test.sh)

Cases of a kind may go into a module cases_KIND.py here, with a CASES table
of its own; it takes the helpers with `from setup_cases import *`.
"""
import importlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "apps", "ZIBSRP", "ZIBSRP", "tests"))
sys.path.insert(0, HERE)
import report_server  # noqa: E402

# The case modules import this one by name: let them find this very module,
# so that they share its Failed and its state.
if __name__ == "__main__":
    sys.modules.setdefault("setup_cases", sys.modules[__name__])

BUILD = os.environ["QM_BUILD"]
HOST = os.path.dirname(os.environ["QM_HOST_TOOLS"])
PREFIX = os.environ["WINEPREFIX"]
DRIVER = os.path.join(BUILD, "tests", "driver", "qmdriver.exe")
APP_PATHS = r"HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\Zib.exe"


class Failed(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failed(what)
    print("ok: " + what)


def wine(*args, timeout=60, env=None):
    return subprocess.run(["wine"] + list(args), capture_output=True, text=True, timeout=timeout, env=env)


def drive(*args, timeout=60):
    try:
        r = wine(DRIVER, *args, timeout=timeout)
    except subprocess.TimeoutExpired:
        return 2, ""
    return r.returncode, r.stdout.strip()


def build_setup(work, **overrides):
    env = dict(os.environ)
    env.update(overrides)
    out = os.path.join(work, "setup")
    r = subprocess.run(["bash", os.path.join(SOURCE, "script", "build_setup.sh"), HOST, BUILD, out],
                       capture_output=True, text=True, env=env)
    if r.returncode != 0:
        if "missing" in r.stderr:
            print("SKIP: " + r.stderr.strip())
            sys.exit(77)
        raise Failed("build_setup: " + r.stderr)
    shutil.copy(os.path.join(out, "SETUP_STUB.EXE"), os.path.join(PREFIX, "drive_c", "SETUP_STUB.EXE"))
    # A new prefix links Desktop and the like to the host's home folders;
    # shortcuts must land in the prefix, where the test reads them.
    users = os.path.join(PREFIX, "drive_c", "users")
    for user in os.listdir(users):
        for name in os.listdir(os.path.join(users, user)):
            path = os.path.join(users, user, name)
            if os.path.islink(path):
                os.unlink(path)
                os.mkdir(path)


def temp_dir():
    for root, dirs, _ in os.walk(os.path.join(PREFIX, "drive_c", "users")):
        for d in dirs:
            if d.lower() == "temp":
                return os.path.join(root, d)
    raise Failed("no temporary folder in the prefix")


def reports(server, count, wait=15):
    deadline = time.time() + wait
    while time.time() < deadline and len(server.records) < count:
        time.sleep(0.2)
    time.sleep(1)  # a late extra report would show here
    return sorted((r["query"].get("STAGE", ""), r["query"].get("PARAM", "")) for r in server.records)


def start_server():
    server = report_server.ReportServer(lifetime=280)
    r = wine("reg", "add", APP_PATHS, "/v", "SRPPath", "/d", "http://127.0.0.1:%d/cb/srp.cb" % server.port, "/f")
    check(r.returncode == 0, "SRPPath points at the loopback server")
    return server


def start_client(work, seconds="200"):
    """The client stand-in, holding the client's mutex until it is closed."""
    record = os.path.join(work, "standin_record.txt")
    env = dict(os.environ, QM_CLIENT_SECONDS=seconds, QM_CLIENT_RECORD=record)
    client = subprocess.Popen(["wine", os.path.join(BUILD, "tests", "client", "qmzibstandin.exe")], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(300):
        if os.path.exists(record) and "start" in open(record).read():
            break
        time.sleep(0.1)
    check(os.path.exists(record) and "start" in open(record).read(), "the client stand-in runs and holds its mutex")
    return client, record


def case_silent_client_running(work):
    build_setup(work)
    client, record = start_client(work, seconds="120")
    server = start_server()
    start = time.time()
    r = wine(r"C:\SETUP_STUB.EXE", "/S", timeout=90)
    took = time.time() - start
    check(r.returncode == 0, "a silent run over a running client ends with 0 (got %d)" % r.returncode)
    check(took < 30, "and within seconds (%.1f s)" % took)
    got = reports(server, 2)
    check(got == [("-1", "error2"), ("00", "")], "reports: stage 0 and error2 only (%s)" % got)
    check("end" not in open(record).read(), "the client was left running")
    client.kill()


def case_dll_check_failure(work):
    build_setup(work, QM_CHECK_DLL=os.path.join(BUILD, "tests", "setup", "qmcheckstandin.dll"))
    server = start_server()
    run = subprocess.Popen(["wine", r"C:\SETUP_STUB.EXE"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rc, _ = poll("wait", "--title", "Error Message")
    check(rc == 0, "the DLL error page is shown")
    rc, text = drive("text", "--title", "Error Message", "--id", "3")
    check(text == "Stand-in check: the system DLLs are too old", "it shows the check's message (%r)" % text)
    rc, link = drive("text", "--title", "Error Message", "--id", "4")
    check(link == "http://download.example.org/update", "and its address as the link (%r)" % link)
    drive("click", "--title", "Error Message", "--id", "5")
    try:
        code = run.wait(timeout=60)
    except subprocess.TimeoutExpired:
        run.kill()
        raise Failed("the setup did not end after Quit")
    check(code == 0, "Quit ends the run normally (exit %d)" % code)
    got = reports(server, 2)
    check(got == [("-1", "error1"), ("00", "")], "reports: stage 0 and error1 only (%s)" % got)
    names = {n.lower() for n in os.listdir(temp_dir())}
    check({"zibsetupcheckdll.dll", "dllvers.lst"} <= names, "the check DLL and its list stay in %TEMP%")


CASES = {"silent_client_running": case_silent_client_running, "dll_check_failure": case_dll_check_failure}



PAGE = " Zib V6b Beta"
MAINDIR_NEW = "C:\\Program Files\\Zib Client"
PREFS = "HKCU\\Software\\Quillford\\Zib\\DefaultPrefs"


def reg_value(key, name):
    """The data of a value as `reg query` prints it, or None when missing."""
    r = wine("reg", "query", key, *(["/ve"] if name == "" else ["/v", name]))
    if r.returncode != 0:
        return None
    for line in r.stdout.splitlines():
        parts = line.strip().split("    ")
        if len(parts) >= 2 and parts[1].startswith("REG_") and (parts[0] == name or (name == "" and parts[0].startswith("("))):
            return parts[2] if len(parts) > 2 else ""
    return None


def reg_key_exists(key):
    return wine("reg", "query", key).returncode == 0


def set_windows_version(version):
    """The Windows version the prefix reports from now on (win95, win98,
    nt40, ...); Wine reads it at each process start."""
    r = wine("reg", "add", "HKCU\\Software\\Wine", "/v", "Version", "/d", version, "/f")
    check(r.returncode == 0, "the prefix reports " + version)


def unix_path(windows_path):
    assert windows_path[1:3] == ":\\"
    return os.path.join(PREFIX, "drive_c", *windows_path[3:].split("\\"))


def start_setup(*args, env=None):
    return subprocess.Popen(["wine", r"C:\SETUP_STUB.EXE"] + list(args), env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def finish(run, timeout=240):
    try:
        return run.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        run.kill()
        raise Failed("the setup did not end")


def poll(*args, timeout=60):
    """A driver command repeated in short runs until it succeeds (a driver
    started while the prefix still starts up may not return): (rc, output)."""
    deadline = time.time() + timeout
    rc, out = 2, ""
    while rc != 0 and time.time() < deadline:
        rc, out = drive(*args, "--timeout", "3", timeout=15)
    return rc, out


def window(title, timeout=60):
    """The handle of the top-level window titled `title`."""
    rc, handle = poll("wait", "--title", title, timeout=timeout)
    if rc != 0:
        raise Failed("no window titled %r" % title)
    return handle


def page(control, timeout=60):
    """Waits for the wizard page that holds `control`."""
    rc, _ = poll("text", "--title", PAGE, "--id", str(control), timeout=timeout)
    check(rc == 0, "page with control %d is shown" % control)


def page_text(control, prefix, timeout=60):
    """Waits until control `control` of the wizard reads `prefix...`: pages
    share control ids, so an id alone may still find the page before."""
    deadline = time.time() + timeout
    text = ""
    while time.time() < deadline:
        rc, text = drive("text", "--title", PAGE, "--id", str(control), "--timeout", "3", timeout=15)
        if rc == 0 and text.startswith(prefix):
            break
        time.sleep(0.2)
    check(text.startswith(prefix), "the page reading %r... is shown (%r)" % (prefix, text[:40]))


def confirm_cancel():
    rc, _ = drive("answer", "--title", "Install", "--button", "3", "--timeout", "20", timeout=50)
    check(rc == 0, "the cancel question is answered with Exit Setup")


def choose_directory(path):
    drive("click", "--title", PAGE, "--id", "13")  # "..."
    page(6)
    drive("edit", "--title", PAGE, "--id", "6", "--value", path)
    drive("command", "--title", PAGE, "--id", "4")  # the hidden default button validates the path


def expected_tree(tree_dir):
    """Client files as the script leaves them under MAINDIR."""
    gone = ("msvcrt.dll", "mfc42.dll", "nt\\atl.dll", "95\\atl.dll", "setupapi.dll", "cfgmgr32.dll",
            "partner\\partneroffer.exe")
    out = set()
    for root, _, files in os.walk(tree_dir):
        for f in files:
            rel = os.path.relpath(os.path.join(root, f), tree_dir).replace("/", "\\").lower()
            if rel in gone or rel.endswith((".gid", ".scc")):
                continue
            out.add(rel)
    return out | {"zibv6b.log"}


def installed_tree(maindir):
    out = set()
    for root, _, files in os.walk(unix_path(maindir)):
        for f in files:
            out.add(os.path.relpath(os.path.join(root, f), unix_path(maindir)).replace("/", "\\").lower())
    return out


def shortcuts():
    found = {}
    for root, _, files in os.walk(os.path.join(PREFIX, "drive_c", "users")):
        for f in files:
            if f.lower().endswith(".lnk"):
                import lnk_reader
                with open(os.path.join(root, f), "rb") as fh:
                    found[os.path.join(os.path.basename(root), f)] = lnk_reader.read_link(fh.read())
    return found


def check_registry(maindir, report_host):
    rows = [
        (PREFS, "CBPath", report_host),
        (PREFS, "DataBase", maindir + "\\DB"),
        (PREFS, "New Database", maindir + "\\NewDb"),
        (PREFS, "Auto Update", "Yes"),
        (PREFS, "Zib Version", "0x206"),
        (PREFS, "NoFirstScreen", "No"),
        (PREFS + "\\ChatBmps\\EmoteBmps", "Emote7", maindir + "\\Bitmaps\\Chat\\Whining.bmp"),
        (PREFS + "\\SMS", "DefaultSignatureWithName", "From: %s, Zib# %u."),
        ("HKCR\\.zid", "Content Type", "application/x-zib"),
        ("HKCR\\zibuser\\shell\\open\\command", "", '"%s\\ZibRun.exe" "%%1"' % maindir),
        ("HKCR\\zibuser", "EditFlags", "00000100"),
        ("HKLM\\Software\\Classes\\.hpf", "", "zibhomepagefactory"),
        ("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zib.exe", "Path", maindir),
        ("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\PeerRosterServer.exe", "Path",
         maindir + "\\PeerRoster;" + maindir),
        ("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Quillford Zib", '"%s\\zib.exe" -minimize' % maindir),
        ("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zib", "DisplayName", "Zib"),
    ]
    for key, name, want in rows:
        got = reg_value(key, name)
        check(got == want, "%s [%s] = %r (got %r)" % (key, name or "default", want, got))
    un = reg_value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zib", "UninstallString") or ""
    check(un.startswith('"') and un.endswith('\\ZibUninstall.EXE"') and " " not in un,
          "the uninstall string is quoted and short (%r)" % un)
    check(not reg_key_exists(PREFS + "\\Yst\\ZibSurf"), "the ZibSurf add-on page is gone")


def case_full_path(work):
    build_setup(work)
    server = start_server()
    run = start_setup(env=dict(os.environ, QM_CLIENT_SECONDS="5"))
    page(13)
    choose_directory(MAINDIR_NEW)
    page(10)
    # The page reads its box from %TEMP%\LA.txt; Wine's edit answers an empty
    # text to another process here, so the file the box reads is compared.
    with open(os.path.join(work, "setup", "in", "LA.TXT"), "rb") as f:
        licence = f.read()
    shown = [n for n in os.listdir(temp_dir()) if n.lower() == "la.txt"]
    with open(os.path.join(temp_dir(), shown[0]) if shown else os.devnull, "rb") as f:
        check(f.read() == licence, "the licence page's file holds the whole licence text")
    drive("command", "--title", PAGE, "--id", "4")  # a zero-size button takes no click
    rc, _ = drive("answer", "--title", "Zib Setup ", "--timeout", "180", timeout=240)
    check(rc == 0, "\"Installation Complete\" is shown")
    check(finish(run) == 0, "the run ends with 0")
    check(reports(server, 3) == [("00", ""), ("01", ""), ("02", "")], "reports 0, 1 and 2")
    want = expected_tree(os.path.join(work, "setup", "in", "client", "tree"))
    got = installed_tree(MAINDIR_NEW)
    check(got == want, "installed tree = the client's files (missing %s, extra %s)" %
          (sorted(want - got)[:5], sorted(got - want)[:5]))
    for d in ("Install\\InfFiles", "Plugins\\VoiceMessage\\Outgoing", "YstBrowser", "Pictures", "Received Files",
              "ZID", "CL"):
        check(os.path.isdir(unix_path(MAINDIR_NEW + "\\" + d)), "folder %s exists" % d)
    check_registry(MAINDIR_NEW, "report.zib.example.net")
    links = shortcuts()
    check(len(links) == 8, "eight shortcuts (%s)" % sorted(links))
    for name, fields in links.items():
        check(fields.get("workdir") == MAINDIR_NEW, "%s works in the installation folder (%s)" % (name, fields))
    with open(unix_path(MAINDIR_NEW + "\\zibV6b.log"), "rb") as f:
        log = f.read()
    check(b"RegDB TREE: Software\\Quillford" in log, "the log names the key tree for the uninstaller")
    left = {n.lower() for n in os.listdir(temp_dir())}
    check(not left & {"zibsrp.exe", "zibsetupcheckdll.dll", "dllvers.lst", "la.txt"}, "%%TEMP%% cleaned (%s)" % left)
    record = os.path.join(temp_dir(), "qm_client_record.txt")  # the stand-ins' record
    lines = []
    for _ in range(150):  # the client is started without a wait; under load it takes a while
        if os.path.exists(record):
            with open(record) as f:
                # The stand-in records its end after its lifetime, which a
                # slow run may already have passed: only starts and runs order.
                lines = [l for l in f.read().splitlines() if l.strip() and not l.startswith("end ")]
            if lines and lines[-1].startswith("start "):
                break
        time.sleep(0.2)
    check(any("zibrebootdll.exe" in l.lower() for l in lines), "the client's restart helper ran (%s)" % lines)
    check(lines and lines[-1].startswith("start ") and lines[-1].lower().rstrip().endswith("\\zib.exe"),
          "the client is started last")


def cancel_case(steps, stage, param):
    def run_case(work):
        build_setup(work)
        server = start_server()
        run = start_setup()
        steps()
        confirm_cancel()
        check(finish(run) == 1, "a cancel ends with 1")
        check(reports(server, 2) == sorted([("00", ""), (stage, param)]), "one report: %s %s" % (stage, param))
        check(not os.path.exists(unix_path("C:\\Program Files\\Zib")), "no folder and no log after an early cancel")
    return run_case


def steps_welcome():
    page(13)
    drive("click", "--title", PAGE, "--id", "4")


def steps_licence():
    page(13)
    drive("command", "--title", PAGE, "--id", "18")
    page(10)
    drive("click", "--title", PAGE, "--id", "6")


def steps_directory():
    page(13)
    drive("click", "--title", PAGE, "--id", "13")
    page(6)
    drive("click", "--title", PAGE, "--id", "5")


def steps_licence_after_directory():
    page(13)
    choose_directory(MAINDIR_NEW)
    page(10)
    drive("click", "--title", PAGE, "--id", "6")


def case_silent(work):
    build_setup(work)
    server = start_server()
    check(finish(start_setup("/S")) == 0, "a silent run ends with 0")
    check(reports(server, 3) == [("00", ""), ("01", ""), ("02", "")], "reports 0, 1 and 2")
    check(os.path.exists(unix_path("C:\\Program Files\\Zib\\Zib.exe")), "the client is installed")


def case_testmode(work):
    build_setup(work)
    server = start_server()
    run = start_setup("/T")
    for control in (13, 10):
        page(control)
        drive("command", "--title", PAGE, "--id", "18" if control == 13 else "4")
    drive("answer", "--title", "Zib Setup ", "--timeout", "120", timeout=180)
    check(finish(run) == 0, "a test run ends with 0")
    check(not os.path.exists(unix_path("C:\\Program Files\\Zib")), "no installation folder")
    check(reg_value(PREFS, "DataBase") is None, "no preference written")


def case_existing_folder(work):
    build_setup(work)
    start_server()
    data = "C:\\Data"
    # Named like the clean-ups of an older client: none of them may go.
    planted = ["Zib1.txt", "zibmsav.dll", "zibV6b.log", "yst1.dll", "atl.dll", "Plugins\\a.dll",
               "Plugins\\Agent\\b.dll", "Plugins\\Agent\\c.ocx", "YstBrowser\\d.txt", "Partner\\e.txt",
               "Install\\f.txt", "PRCache\\g.dll", "ZibFiles\\updates\\update.dat", "ZibHook.dll", "ZibNet1.old",
               "temp\\h.txt", "temp\\Sub\\i.txt"]
    mine = "the user's own file\n"
    for rel in planted:
        path = unix_path(data + "\\" + rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(mine)
    run = start_setup()
    page(13)
    choose_directory(data)
    rc, text = drive("answer", "--title", "Install", "--text", "already exists", "--button", "1", "--timeout", "30",
                     timeout=60)
    check(rc == 0 and "C:\\Data" in text, "the folder question names the folder and is answered Yes (%r)" % text)
    page_text(8, "Please read the following license agreement")
    drive("command", "--title", PAGE, "--id", "4")
    rc, _ = drive("answer", "--title", "Zib Setup ", "--timeout", "180", timeout=240)
    check(rc == 0, "\"Installation Complete\" is shown")
    check(finish(run) == 0, "the run ends with 0")
    check(os.path.exists(unix_path(data + "\\Zib.exe")), "the client is installed into the chosen folder")
    # A file of the client's own (zibmsav.dll) is replaced by the client's
    # copy; the run's log is added at the end of one that is there.
    client = expected_tree(os.path.join(work, "setup", "in", "client", "tree")) - {"zibv6b.log"}
    for rel in planted:
        path = unix_path(data + "\\" + rel)
        if rel.lower() in client:
            check(os.path.exists(path), "%s, a client file, is installed over the user's" % rel)
            continue
        kept = os.path.exists(path) and open(path, errors="replace").read().startswith(mine)
        check(kept, "the user's %s is still there, unchanged" % rel)
    # The user's "temp" is not the run's: it worked in a folder of its own.
    check(not os.path.exists(unix_path(data + "\\Zib Setup Files")), "the run's temporary folder is gone")


CASES.update({
    "full_path": case_full_path,
    "cancel_welcome": cancel_case(steps_welcome, "-2", "error1"),
    "cancel_licence": cancel_case(steps_licence, "-2", "error2"),
    "cancel_directory": cancel_case(steps_directory, "-2", "error3"),
    "cancel_licence_after_directory": cancel_case(steps_licence_after_directory, "-2", "error2"),
    "silent": case_silent,
    "testmode": case_testmode,
    "existing_folder": case_existing_folder,
})


def run_in_work_folder(case, *args, prefix):
    """Runs `case` with a work folder of its own, dropped after; 1 on a failed check."""
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        case(work, *args)
    except Failed as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    cases = dict(CASES)
    # Further cases live in cases_*.py beside this file, each with a CASES
    # table of its own; they import this module for its helpers.
    for name in sorted(os.listdir(HERE)):
        if name.startswith("cases_") and name.endswith(".py"):
            cases.update(importlib.import_module(name[:-3]).CASES)
    case = cases.get(argv[1])
    if case is None:
        print("no case named %s" % argv[1])
        return 2
    return run_in_work_folder(case, prefix="qmsetup.")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
