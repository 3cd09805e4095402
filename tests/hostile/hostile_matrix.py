#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The hostile plug-in matrix: the command-line host with a hostile decoder
module beside a good one, for every call point the library makes into plug-in
code and every misbehaviour the hostile module offers (tests/fixtures/
HostilePlugin.cpp). Whatever the hostile module does, the host must not die more
than once, its JSON must stay valid, and the good decoder must go on working.

  hostile_matrix.py CLI FIXTURE_DIR SUFFIX [EMULATOR [SANITIZERS]]

With an emulator (wine) the paths given to the program are in drive form and the
Windows table of cases is used. SANITIZERS names those the build uses.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

CLI, FIXTURES, SUFFIX = sys.argv[1:4]
EMULATOR = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] else ""
SANITIZERS = sys.argv[5] if len(sys.argv) > 5 else ""
WINDOWS = bool(EMULATOR) or SUFFIX == ".dll"

# Every call point of the hostile module.
POINTS = ["static", "entry", "count", "item", "type", "name", "vendor", "id", "query", "init", "error",
          "finish", "release", "extensions", "kinds", "flags", "openpath", "open", "close", "read", "format",
          "sourcequery", "ready", "unload"]
# Misbehaviours that an in-process guard survives.
SURVIVED = ["fault", "throw", "abort"]


def cases():
    table = []
    for point in POINTS:
        for what in SURVIVED:
            # Static constructors and destructors run inside the Windows loader,
            # under its lock: a guard that jumps back out of it leaves the lock
            # held, and the process then waits for it at exit.
            if WINDOWS and (point == "static" or (point == "unload" and what == "fault")):
                continue
            table.append((point, what))
    # A call through a pointer to no object is what the undefined-behaviour
    # sanitizer stops the program for, before the guard could see the fault.
    if "undefined" not in SANITIZERS:
        table.append(("garbage", "fault"))
    table.append(("init", "reenter"))
    for point in ["entry", "init", "read", "name", "finish"]:
        table.append((point, "print"))
    # A stack overflow in calls that the library guards in different ways: the
    # entry point and Initialize while modules load, the start-up probe, OpenPath,
    # the adapter's reads, Finish and the ready-to-finish export at shutdown.
    for point in ["entry", "init", "name", "openpath", "read", "finish", "ready"]:
        table.append((point, "overflow"))
    # An extension list that says it holds INT32_MAX entries: read neither by the
    # library nor by list (the fixture faults when a walk goes past a million).
    table.append(("extensions", "huge"))
    return table


def host_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\") if EMULATOR else path


def no_core_files():
    # A host that dies here is a finding, not a core file to write.
    import resource
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run(args, env):
    """The finished program; a program that hangs (a fault no guard caught can
    leave Wine waiting for a debugger) is stopped and ends with None."""
    argv = ([EMULATOR] if EMULATOR else []) + [CLI] + args
    try:
        return subprocess.run(argv, capture_output=True, text=True, errors="replace", timeout=60, env=env,
                              preexec_fn=None if os.name == "nt" else no_core_files)
    except subprocess.TimeoutExpired as stopped:
        return subprocess.CompletedProcess(argv, None, stopped.stdout or "", stopped.stderr or "")


def names(document, kind):
    return [c.get("name") for c in document.get(kind) or []]


def run_case(point, what):
    """What went wrong for one case, or an empty list."""
    problems = []
    with tempfile.TemporaryDirectory(prefix="quelmar-hostile-") as top:
        plugins = os.path.join(top, "plugins")
        data = os.path.join(top, "data")
        os.mkdir(plugins)
        os.mkdir(data)
        shutil.copy(os.path.join(FIXTURES, "hostile" + SUFFIX), os.path.join(plugins, "zqhostile" + SUFFIX))
        shutil.copy(os.path.join(FIXTURES, "fx_dec_open" + SUFFIX), os.path.join(plugins, "zqgood" + SUFFIX))
        with open(os.path.join(data, "a.hx"), "w") as f:
            f.write("hostile input\n")
        with open(os.path.join(data, "x.fx"), "w") as f:
            f.write("rate=44100\nbits=16\nchannels=2\nlength=4096\n")
        env = dict(os.environ)
        env["QUELMAR_HOSTILE"] = point + " " + what
        # What a plug-in had made before its code faulted is abandoned on purpose:
        # the library calls none of it again, not even to release it.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        env["QUELMAR_REGISTRY"] = os.path.join(top, "registry.reg")
        env["LOCALAPPDATA"] = host_path(top)
        env.pop("QUELMAR_PLUGIN_DIR", None)
        base = ["--plugins", host_path(plugins)]

        # The extension list is first read by list itself, a call of the host's
        # own that no library guard stands in: only info, where the library reads
        # it first, is asked to survive a fault there.
        listed = None
        if point != "extensions" or what == "huge":
            listed = run(base + ["list", "--json"], env)
            if listed.returncode != 0:
                problems.append("list --json ended with %s: %s" % (listed.returncode, listed.stderr.strip()[-300:]))
            if what == "huge" and "it is not read" not in listed.stderr:
                problems.append("list --json did not warn of the extension list: %s" % listed.stderr.strip()[-300:])
            try:
                document = json.loads(listed.stdout)
                if "open" not in names(document, "decoders"):
                    problems.append("list --json lacks the good decoder: %s" % names(document, "decoders"))
            except ValueError as e:
                problems.append("list --json is no JSON (%s): %r" % (e, listed.stdout[:300]))

        # The hostile decoder's input first: the good one's must still be shown.
        info = run(base + ["info", host_path(os.path.join(data, "a.hx")), host_path(os.path.join(data, "x.fx"))], env)
        if info.returncode not in (0, 1) or "44100 Hz" not in info.stdout:
            problems.append("info ended with %s and did not show the good input: %s | %s"
                            % (info.returncode, info.stdout.strip()[-300:], info.stderr.strip()[-300:]))
        printed = (listed.stdout if listed else "") + info.stdout
        if what == "print" and ("hostile noise" in printed or "hostile write" in printed):
            problems.append("the plug-in's output reached standard output")
    return problems


class HostileMatrix(unittest.TestCase):
    def test_the_host_survives_every_misbehaviour_at_every_call_point(self):
        table = cases()
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda c: (c, run_case(*c)), table))
        failed = [(c, p) for c, p in results if p]
        report = "\n".join("%s %s: %s" % (c[0], c[1], "; ".join(p)) for c, p in failed)
        self.assertEqual(failed, [], "%d of %d cases failed:\n%s" % (len(failed), len(table), report))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
