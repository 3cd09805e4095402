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
import signal
import subprocess
import sys
import tempfile
import time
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


# Misbehaviours that end the process, at call points after loading: the calls
# as the load notes name them. The host may die, but the next runs must leave
# the module out, say in which call it stopped a process, and keep the good
# decoder working.
STOP_POINTS = {"init": "Initialize", "name": "GetName", "openpath": "OpenPath", "format": "GetFormat",
               "finish": "Finish", "thread": "own thread"}


def stop_cases():
    """(point, misbehaviour, runs that die before the module is left out)."""
    table = []
    # Under Wine the cases run one after another (see the test): fewer points.
    for point in ["init", "openpath", "finish", "thread"] if EMULATOR else STOP_POINTS:
        if point == "thread":
            # A fault on a thread of the module's own, where no call of the
            # library's stands to catch it: the notes tell it by where it faulted.
            table.append((point, "fault", 1))
            continue
        # exit() and a stop signal that the module raises itself are its own doing,
        # which the notes can tell: once is enough. _exit() and SIGKILL leave
        # nothing to tell them from a kill that meant the host: twice in a row.
        # (On Windows _exit ends the process through the same path as exit.)
        table.append((point, "exit", 1))
        table.append((point, "_exit", 1 if WINDOWS else 2))
        table.append((point, "kill", 2))
        if not WINDOWS:
            table.append((point, "term", 1))
    # A hang that someone ends with a kill counts like SIGKILL; one that the user
    # interrupts from outside (Ctrl-C, SIGTERM) is not held against the module.
    # (Wine turns SIGINT into the console's Ctrl-C, whose handler ends the process
    # on a thread of its own, in no call.)
    for point in ["init", "openpath"]:
        table.append((point, "wait-killed", 2))
        table.append((point, "wait-interrupted", 0))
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


def set_up_case(top, hostile):
    """Makes in `top` a plug-in folder with the hostile module (asked to do
    `hostile`) beside a good decoder, and an input for each; gives the data
    folder, the environment and the arguments that name the plug-in folder."""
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
    env["QUELMAR_HOSTILE"] = hostile
    # What a plug-in had made before its code faulted is abandoned on purpose:
    # the library calls none of it again, not even to release it.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    env["QUELMAR_REGISTRY"] = os.path.join(top, "registry.reg")
    env["LOCALAPPDATA"] = host_path(top)
    env.pop("QUELMAR_PLUGIN_DIR", None)
    return data, env, ["--plugins", host_path(plugins)]


def run_case(point, what):
    """What went wrong for one case, or an empty list."""
    problems = []
    with tempfile.TemporaryDirectory(prefix="quelmar-hostile-") as top:
        data, env, base = set_up_case(top, point + " " + what)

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


def run_until_marked(args, env, mark, sig):
    """Runs the program until the module has made the file `mark`, then sends it
    `sig`; its exit status, or None when the mark never came."""
    argv = ([EMULATOR] if EMULATOR else []) + [CLI] + args
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                               preexec_fn=None if os.name == "nt" else no_core_files)
    try:
        # The module waits up to a minute; the mark comes long before.
        for _ in range(600):
            if os.path.exists(mark) or process.poll() is not None:
                break
            time.sleep(0.1)
        if not os.path.exists(mark):
            return None
        process.send_signal(sig)
        return process.wait(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def module_step(document, module):
    for entry in (document.get("load_report") or {}).get("files") or []:
        if entry.get("file") == module:
            return entry.get("step"), entry.get("detail") or ""
    return None, ""


def run_stop_case(point, what, deaths):
    """What went wrong for one case of stop_cases(), or an empty list."""
    problems = []
    with tempfile.TemporaryDirectory(prefix="quelmar-stop-") as top:
        data, env, base = set_up_case(top, point + " " + what.split("-")[0])
        hostile = "zqhostile" + SUFFIX
        mark = os.path.join(top, "waiting")
        env["QUELMAR_HOSTILE_MARK"] = mark
        info = base + ["info", host_path(os.path.join(data, "a.hx")), host_path(os.path.join(data, "x.fx"))]

        # The runs that die: the module is tried each time.
        for run_number in range(max(deaths, 2 if what == "wait-interrupted" else 0)):
            if what.startswith("wait"):
                if os.path.exists(mark):
                    os.remove(mark)
                sig = signal.SIGKILL if what == "wait-killed" else signal.SIGINT
                status = run_until_marked(info, env, mark, sig)
                if status is None:
                    problems.append("run %d: the module never began to wait" % (run_number + 1))
                    return problems
                continue
            died = run(info, env)
            if died.returncode in (0, 1) and "44100 Hz" in died.stdout:
                problems.append("run %d: the host did not stop (%s): the module was not tried" %
                                (run_number + 1, died.returncode))
                return problems

        # Then the module is left out, and said to be, while the good decoder works;
        # an interrupted one is loaded again (behaving, this time).
        listed = run(base + ["list", "--json"], dict(env, QUELMAR_HOSTILE="") if deaths == 0 else env)
        try:
            document = json.loads(listed.stdout)
        except ValueError as e:
            problems.append("list --json is no JSON (%s): %r %s" % (e, listed.stdout[:300], listed.stderr[-300:]))
            return problems
        step, detail = module_step(document, hostile)
        if deaths == 0:
            if step != "loaded":
                problems.append("an interrupted module is not loaded: %s %s" % (step, detail))
        else:
            if step != "stopped-an-earlier-process":
                problems.append("after %d stops the module is not left out: %s %s" % (deaths, step, detail))
            elif "its " + STOP_POINTS[point] not in detail:
                problems.append("the report does not name the call %s: %s" % (STOP_POINTS[point], detail))
        if "open" not in names(document, "decoders"):
            problems.append("list --json lacks the good decoder: %s" % names(document, "decoders"))
        if deaths:
            shown = run(info, env)
            if shown.returncode not in (0, 1) or "44100 Hz" not in shown.stdout:
                problems.append("info ended with %s and did not show the good input: %s | %s"
                                % (shown.returncode, shown.stdout.strip()[-300:], shown.stderr.strip()[-300:]))
            # list --retry forgets the notes: the module is tried again.
            retried = run(base + ["list", "--retry", "--json"], dict(env, QUELMAR_HOSTILE=""))
            try:
                step, detail = module_step(json.loads(retried.stdout), hostile)
                if step != "loaded":
                    problems.append("after list --retry the module is not loaded: %s %s" % (step, detail))
            except ValueError as e:
                problems.append("list --retry --json is no JSON (%s): %r" % (e, retried.stdout[:300]))
    return problems


class HostileMatrix(unittest.TestCase):
    def check_every_case(self, table, run_one, workers=4):
        with ThreadPoolExecutor(max_workers=workers) as pool:
            results = list(pool.map(lambda c: (c, run_one(*c)), table))
        failed = [(c, p) for c, p in results if p]
        report = "\n".join("%s %s: %s" % (c[0], c[1], "; ".join(p)) for c, p in failed)
        self.assertEqual(failed, [], "%d of %d cases failed:\n%s" % (len(failed), len(table), report))

    def test_the_host_survives_every_misbehaviour_at_every_call_point(self):
        self.check_every_case(cases(), run_case)

    def test_a_module_that_ends_the_process_is_left_out_by_the_next_runs(self):
        # Under Wine every case's notes are in the one folder of the prefix's user
        # (Wine sets LOCALAPPDATA itself), where a case's list --retry would
        # forget the others' notes: there the cases run one after another.
        self.check_every_case(stop_cases(), run_stop_case, workers=1 if EMULATOR else 4)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
