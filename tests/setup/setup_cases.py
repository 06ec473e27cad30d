"""Whole-setup cases: the product's setup (stub form, so that its exit code
is the engine's) run under Wine against the loopback report server, which
the reporter reaches through SRPPath.

    setup_cases.py CASE      (environment from setup_test.sh)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "apps", "ZIBSRP", "ZIBSRP", "tests"))
import report_server  # noqa: E402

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
    r = wine(DRIVER, *args, timeout=timeout)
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


def case_silent_client_running(work):
    build_setup(work)
    record = os.path.join(work, "client_record.txt")
    env = dict(os.environ, QM_CLIENT_SECONDS="120", QM_CLIENT_RECORD=record)
    client = subprocess.Popen(["wine", os.path.join(BUILD, "tests", "client", "qmzibstandin.exe")], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.exists(record) and "start" in open(record).read():
            break
        time.sleep(0.1)
    check(os.path.exists(record), "the client stand-in runs and holds its mutex")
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
    rc, _ = drive("wait", "--title", "Error Message", "--timeout", "60", timeout=90)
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


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    case = CASES.get(argv[1])
    if case is None:
        print("SKIP: %s waits for engine pieces not on this branch" % argv[1])
        return 77
    work = tempfile.mkdtemp(prefix="qmsetup.")
    try:
        case(work)
    except Failed as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
