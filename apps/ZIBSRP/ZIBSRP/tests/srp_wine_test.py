#!/usr/bin/env python3
"""Runs ZIBSRP.EXE under Wine against the loopback report server.

usage: srp_wine_test.py transports|state|timeout
Environment: QM_BUILD, QM_SCRIPTS, QM_WINEPREFIX (a fresh prefix that the
caller made and drops).
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_server  # noqa: E402

BUILD = os.environ["QM_BUILD"]
WINE_RUN = os.path.join(os.environ["QM_SCRIPTS"], "wine-run")
EXE = os.path.join(BUILD, "apps", "ZIBSRP", "ZIBSRP", "ZIBSRP.EXE")

PREFS = r"HKCU\Software\Quillford\Zib\DefaultPrefs"
APP_PATHS = r"HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\Zib.exe"
INET = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
KEY_ORDER = ["GUID", "TIME_T", "GUIDCRC", "STAGE", "PARAM"]

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, flush=True)


def wine(args, extra_env=None, timeout=90):
    env = dict(os.environ)
    env.update(extra_env or {})
    return subprocess.run([WINE_RUN] + args, env=env, capture_output=True, text=True,
                          timeout=timeout)


def reg_set(key, name, value, kind="REG_SZ"):
    r = wine(["reg", "add", key, "/v", name, "/t", kind, "/d", str(value), "/f"])
    assert r.returncode == 0, r.stderr


def reg_delete(key, name):
    wine(["reg", "delete", key, "/v", name, "/f"])


def reg_get(key, name):
    r = wine(["reg", "query", key, "/v", name])
    for line in r.stdout.splitlines():
        parts = line.split(None, 2)
        if len(parts) >= 2 and parts[0] == name:
            return parts[2].strip() if len(parts) == 3 else ""
    return None


def report(server, args, sent, extra_env=None):
    """Runs the reporter; returns the request it sent, or None."""
    before = server.count()
    started = time.time()
    r = wine([EXE] + args.split(" "), extra_env)
    check(r.returncode == 0, "%s: exit code %d" % (args, r.returncode))
    if sent:
        got = server.wait_for(before + 1, 5)
        check(got, "%s: no request seen" % args)
        return (server.records[before] if got else None), time.time() - started
    time.sleep(0.3)
    check(server.count() == before, "%s: a request was sent" % args)
    return None, time.time() - started


def check_request(rec, what, transport, path, stage, param, guid=None):
    if rec is None:
        return
    q = rec["query"]
    check(rec["keys"] == KEY_ORDER, "%s: query keys %s" % (what, rec["keys"]))
    check(rec["path"] == path, "%s: path %r" % (what, rec["path"]))
    check(q.get("STAGE") == stage, "%s: STAGE %r" % (what, q.get("STAGE")))
    check(q.get("PARAM") == param, "%s: PARAM %r" % (what, q.get("PARAM")))
    check(re.fullmatch(r"[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}", q.get("GUID", "")),
          "%s: GUID %r" % (what, q.get("GUID")))
    if guid is not None:
        check(q.get("GUID") == guid, "%s: GUID %r, not %r" % (what, q.get("GUID"), guid))
    t = q.get("TIME_T", "")
    check(re.fullmatch(r"[0-9a-f]+", t) and abs(int(t, 16) - time.time()) < 90000,
          "%s: TIME_T %r" % (what, t))
    check(rec.get("crc_ok"), "%s: GUIDCRC %r, server computes %r" %
          (what, q.get("GUIDCRC"), rec.get("crc_expected")))
    check(rec["valid_line"], "%s: request line %r" % (what, rec["line"]))
    if transport == "wininet":
        check(rec["version"] == "HTTP/1.1" and "host" in rec["headers"],
              "%s: not the HTTP library's request: %r" % (what, rec["line"]))
    else:
        check(rec["version"] == "HTTP/1.0" and not rec["headers"],
              "%s: not the socket request: %r %r" % (what, rec["line"], rec["headers"]))


TRANSPORTS = {"wininet": {}, "socket": {"WINEDLLOVERRIDES": "wininet=d"}}

# command line -> (STAGE, PARAM, version in the path) or None for no report
REPORT_TABLE = [
    ("STPARAM=0 518", ("00", "", "518")),
    ("STPARAM=-2 518 PARAM=error1", ("-2", "error1", "518")),
    ("STPARAM=-1 518 PARAM=error3 Extraction failed: disk 100% full & more",
     ("-1", "error3 Extraction failed: disk 100% full & more", "518")),
    ("STPARAM=1 51 PARAM=x", ("01", "", "51")),
    ("STPARAM=12 518", None),
    ("stparam=0 518", None),
]


def suite_transports():
    server = report_server.ReportServer(lifetime=240)
    reg_set(PREFS, "CBPath", "127.0.0.1:%d" % server.port)
    for transport, env in TRANSPORTS.items():
        for args, want in REPORT_TABLE:
            rec, _ = report(server, args, want is not None, env)
            if want is not None:
                check_request(rec, "%s %s" % (transport, args), transport,
                              "/cb/zibsrp/%s/srp.cb" % want[2], want[0], want[1])
    # SRPPath wins over CBPath; the socket path asks in lower case.
    reg_set(APP_PATHS, "SRPPath", "http://127.0.0.1:%d/Reports/Stage.CB" % server.port)
    for transport, env in TRANSPORTS.items():
        rec, _ = report(server, "STPARAM=2 518", True, env)
        path = "/Reports/Stage.CB" if transport == "wininet" else "/reports/stage.cb"
        check_request(rec, "%s SRPPath" % transport, transport, path, "02", "")
    # A base URL too long for the report buffer: refused, nothing half sent.
    reg_set(APP_PATHS, "SRPPath", "http://127.0.0.1:%d/%s" % (server.port, "p" * 160))
    for transport, env in TRANSPORTS.items():
        report(server, "STPARAM=0 518", False, env)
    # A long PARAM is cut; what arrives is still a complete request.
    reg_delete(APP_PATHS, "SRPPath")
    long_param = "error3 " + "word " * 60
    for transport, env in TRANSPORTS.items():
        rec, _ = report(server, "STPARAM=-1 518 PARAM=" + long_param.strip(), True, env)
        if rec is not None:
            got = rec["query"].get("PARAM", "")
            check(len(got) > 10 and long_param.startswith(got),
                  "%s long PARAM: %r" % (transport, got))
            check(rec["valid_line"], "%s long PARAM line" % transport)
    server.stop()


def suite_state():
    observed = {}

    def autodial_now(rec):
        return reg_get(INET, "EnableAutodial")

    server = report_server.ReportServer(lifetime=240, on_request=autodial_now)
    reg_set(PREFS, "CBPath", "127.0.0.1:%d" % server.port)
    reg_delete(PREFS, "LastInstallKey")

    # Created once, stored with braces, then reused.
    rec, _ = report(server, "STPARAM=0 518", True)
    stored = reg_get(PREFS, "LastInstallKey")
    check(stored is not None and len(stored) == 38 and stored[0] == "{" and stored[-1] == "}",
          "stored identifier %r" % stored)
    first = rec["query"].get("GUID") if rec else None
    check(stored is not None and first == stored[1:-1], "sent %r, stored %r" % (first, stored))
    rec, _ = report(server, "STPARAM=1 518", True)
    check_request(rec, "second run", "wininet", "/cb/zibsrp/518/srp.cb", "01", "", first)

    # Reporters started together on a machine without an identifier (the
    # setup does not wait for them): one identifier, the stored one.
    reg_delete(PREFS, "LastInstallKey")
    before = server.count()
    runs = [subprocess.Popen([WINE_RUN, EXE, "STPARAM=%d" % i, "518"], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL) for i in range(4)]
    for run in runs:
        check(run.wait(timeout=90) == 0, "a reporter started with others ends with 0")
    check(server.wait_for(before + 4, 10), "four reports from four reporters started together")
    sent = {r["query"].get("GUID") for r in server.records[before:]}
    together = reg_get(PREFS, "LastInstallKey") or ""
    check(sent == {together[1:-1]}, "one identifier, the stored one: sent %s, stored %r" % (sorted(sent), together))
    stored = together
    first = together[1:-1]

    # An over-long stored value counts as missing and is replaced.
    reg_set(PREFS, "LastInstallKey", "{" + "A" * 55 + "}")
    rec, _ = report(server, "STPARAM=0 518", True)
    stored2 = reg_get(PREFS, "LastInstallKey")
    check(stored2 is not None and len(stored2) == 38 and stored2 != stored,
          "replaced identifier %r" % stored2)
    check(rec is not None and rec["query"].get("GUID") == (stored2 or "")[1:-1],
          "sent the replacement")

    # Automatic dial-up: off while sending, then as before.
    for before, after in (("1", "0x1"), (None, "0x0")):
        if before is None:
            reg_delete(INET, "EnableAutodial")
        else:
            reg_set(INET, "EnableAutodial", before, "REG_DWORD")
        rec, _ = report(server, "STPARAM=0 518", True)
        check(rec is not None and rec.get("observed") == "0x0",
              "autodial while sending: %r" % (rec or {}).get("observed"))
        check(reg_get(INET, "EnableAutodial") == after,
              "autodial after (%s): %r" % (before, reg_get(INET, "EnableAutodial")))

    # The check value's key is a setting shared with the server.
    reg_set(PREFS, "GUIDCRCKey", "01234567:89ABCDEF")
    rec, _ = report(server, "STPARAM=0 518", True)
    if rec is not None:
        q = rec["query"]
        check(not rec.get("crc_ok"), "default key accepted a report made with another key")
        check(q.get("GUIDCRC") == report_server.guid_crc(
            "{" + q["GUID"] + "}", q["TIME_T"], (0x01234567, 0x89ABCDEF)),
            "GUIDCRC with the configured key")
    reg_delete(PREFS, "GUIDCRCKey")

    # Neither address: nothing sent.
    reg_delete(PREFS, "CBPath")
    report(server, "STPARAM=0 518", False)
    # An address but no DefaultPrefs key to keep a new identifier in.
    reg_set(APP_PATHS, "SRPPath", "http://127.0.0.1:%d/srp.cb" % server.port)
    wine(["reg", "delete", PREFS, "/f"])
    report(server, "STPARAM=0 518", False)
    server.stop()


def suite_timeout():
    server = report_server.ReportServer(lifetime=120, silent=True)
    reg_set(PREFS, "CBPath", "127.0.0.1:%d" % server.port)
    env = {"ZIBSRP_TIMEOUT_MS": "1500"}
    rec, elapsed = report(server, "STPARAM=0 518", True, env)
    # One deadline for the whole report: the request went out and only its
    # answer is late, so the socket path does not send it a second time.
    check(elapsed < 8, "reporter took %.1f s against a silent server" % elapsed)
    check(not server.wait_for(2, 3), "the report was sent twice: %d requests" % server.count())
    versions = sorted(r["version"] for r in server.records)
    check(versions == ["HTTP/1.1"], "requests seen: %r" % versions)
    # Without the HTTP library the socket path sends it, within the deadline.
    env["WINEDLLOVERRIDES"] = "wininet=d"
    _, elapsed = report(server, "STPARAM=0 518", True, env)
    check(elapsed < 8, "socket path took %.1f s against a silent server" % elapsed)
    check(server.wait_for(2, 5), "socket path: %d requests" % server.count())
    versions = sorted(r["version"] for r in server.records)
    check(versions == ["HTTP/1.0", "HTTP/1.1"], "requests seen: %r" % versions)
    server.stop()


def main():
    suites = {"transports": suite_transports, "state": suite_state, "timeout": suite_timeout}
    started = time.time()
    suites[sys.argv[1]]()
    print("%s: %d failures in %.1f s" % (sys.argv[1], len(failures), time.time() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
