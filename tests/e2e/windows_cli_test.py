#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Windows command-line host with the four shipped plug-ins, run under Wine
on files made by sox and on URLs of http, ftp and https servers on 127.0.0.1.

ctest runs it in the Windows build; the environment names the programs:
  QUELMAR_E2E_EMULATOR         what runs Windows programs (wine)
  QUELMAR_E2E_CLI              quelmar.exe
  QUELMAR_E2E_PLUGIN_DIR       the build's folder of Windows plug-ins
  QUELMAR_E2E_TRUST            e2e_trust_certificate.exe
  QUELMAR_E2E_MAKE_COMPRESSED  a build-machine program that writes AAC in M4A
  QUELMAR_E2E_DECODE_REFERENCE a build-machine program that decodes as the Linux plug-ins do
  QUELMAR_E2E_MAKE_WIDE_FLAC   a build-machine program that writes FLAC of 32-bit samples
  QUELMAR_E2E_MISSING_DEPENDENCY  a plug-in DLL that imports a library not there
  QUELMAR_E2E_HOSTILE          the hostile fixture plug-in (tests/fixtures/HostilePlugin.cpp)
Paths given to the Windows programs are in drive form on Wine's Z: drive, which
maps the build machine's root folder.
"""
import functools
import glob
import http.server
import json
import os
import signal
import struct
import re
import shutil
import ssl
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse
import wave

EMULATOR = os.environ.get("QUELMAR_E2E_EMULATOR", "wine")
CLI = os.environ.get("QUELMAR_E2E_CLI", "")
PLUGIN_DIR = os.environ.get("QUELMAR_E2E_PLUGIN_DIR", "")
TRUST = os.environ.get("QUELMAR_E2E_TRUST", "")
MAKE_COMPRESSED = os.environ.get("QUELMAR_E2E_MAKE_COMPRESSED", "")
DECODE_REFERENCE = os.environ.get("QUELMAR_E2E_DECODE_REFERENCE", "")
MAKE_WIDE_FLAC = os.environ.get("QUELMAR_E2E_MAKE_WIDE_FLAC", "")
MISSING_DEPENDENCY = os.environ.get("QUELMAR_E2E_MISSING_DEPENDENCY", "")
HOSTILE = os.environ.get("QUELMAR_E2E_HOSTILE", "")
PLUGINS = ["zqsndfile", "zqsoxr", "zqcurl", "zqffmpeg"]


def windows_path(path):
    """The drive form of a path of the build machine: /tmp/a b -> Z:\\tmp\\a b."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(argv, cwd=None):
    # One run takes seconds; a fault that Wine leaves waiting for a debugger
    # ends here rather than at the test's own limit.
    return subprocess.run(argv, capture_output=True, text=True, errors="replace", timeout=120, cwd=cwd)


def sox(*args):
    subprocess.run(["sox", "-q", *args], check=True, timeout=120)


def soxi(path):
    """What sox reads from a file: "rate bits channels frames"."""
    out = run(["soxi", path]).stdout
    fields = [r"Sample Rate\s*:\s*(\d+)", r"Precision\s*:\s*(\d+)-bit", r"Channels\s*:\s*(\d+)", r"= (\d+) samples"]
    return " ".join((re.search(f, out) or [None, "?"])[1] for f in fields)


def tone(path, rate, bits, channels, seconds):
    sox("-n", "-r", str(rate), "-b", str(bits), "-c", str(channels), path,
        "synth", str(seconds), "sine", "440", "sine", "880", "gain", "-3")
    return path


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class StallingHandler(http.server.BaseHTTPRequestHandler):
    """Promises 100 MiB, sends the first 64 KiB and then nothing more until the
    server stops: a download that is always in progress."""

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", str(100 << 20))
        self.end_headers()
        self.wfile.write(b"\0" * 65536)
        self.wfile.flush()
        self.server.stopping.wait(600)

    def log_message(self, *args):
        pass


class Server:
    """A folder served on 127.0.0.1 from a thread: http, https with the given
    certificate, anonymous read-only ftp, or "stall": http whose every download
    stalls (StallingHandler)."""

    def __init__(self, kind, folder, cert=None, key=None):
        self.kind = kind
        self.stopping = threading.Event()
        if kind == "ftp":
            from pyftpdlib.authorizers import DummyAuthorizer
            from pyftpdlib.handlers import FTPHandler
            from pyftpdlib.servers import FTPServer
            import logging
            quiet = logging.getLogger("pyftpdlib")  # a handler of its own keeps pyftpdlib from adding one
            quiet.addHandler(logging.NullHandler())
            quiet.propagate = False
            authorizer = DummyAuthorizer()
            authorizer.add_anonymous(folder)
            handler = type("Handler", (FTPHandler,), {"authorizer": authorizer})
            self.server = FTPServer(("127.0.0.1", 0), handler)
            self.port = self.server.socket.getsockname()[1]
            self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"timeout": 0.2}, daemon=True)
        else:
            handler = StallingHandler if kind == "stall" else functools.partial(QuietHandler, directory=folder)
            self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
            self.server.stopping = self.stopping
            self.server.handle_error = lambda *args: None  # refused handshakes
            if kind == "https":
                context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                context.load_cert_chain(cert, key)
                self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
            self.port = self.server.server_address[1]
            self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, name="", host="127.0.0.1"):
        scheme = "http" if self.kind == "stall" else self.kind
        return f"{scheme}://{host}:{self.port}/{name}"

    def stop(self):
        self.stopping.set()
        if self.kind == "ftp":
            self.server.close_all()
        else:
            self.server.shutdown()
            self.server.server_close()


def certificate(folder, name, subject_alt_name):
    """A self-signed certificate for one day: (cert.pem, key.pem, cert.der)."""
    cert, key, der = (os.path.join(folder, name + suffix) for suffix in (".pem", ".key", ".der"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=" + subject_alt_name.split(":", 1)[1], "-addext", "subjectAltName=" + subject_alt_name,
                    "-keyout", key, "-out", cert], check=True, capture_output=True, timeout=120)
    subprocess.run(["openssl", "x509", "-in", cert, "-outform", "der", "-out", der], check=True, timeout=60)
    return cert, key, der


class WindowsCliTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="quelmar-wine-e2e-")
        cls.plugins = os.path.join(cls.top, "plug-ins")
        os.makedirs(cls.plugins)
        for name in PLUGINS:
            shutil.copy(os.path.join(PLUGIN_DIR, name + ".dll"), cls.plugins)
            # The library that some plug-ins open on first use lies beside them.
            library = os.path.join(PLUGIN_DIR, "libquelmar-" + name[2:] + ".dll")
            if os.path.exists(library):
                shutil.copy(library, cls.plugins)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, ignore_errors=True)

    def setUp(self):
        self.work = tempfile.mkdtemp(dir=self.top)

    def quelmar(self, *args, cwd=None):
        return run([EMULATOR, CLI, "--plugins", windows_path(self.plugins), *args], cwd=cwd)

    def assertSucceeded(self, result):
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def make(self, name, rate=44100, bits=16, channels=2, seconds=1.25):
        return tone(os.path.join(self.work, name), rate, bits, channels, seconds)

    def test_list_shows_the_four_plugins(self):
        r = self.quelmar("list")
        self.assertSucceeded(r)
        expected = [r"libsndfile decoder +Quelmar project \(libsndfile\) +zqsndfile\.dll",
                    r"FFmpeg decoder +Quelmar project \(FFmpeg\) +zqffmpeg\.dll",
                    r"Encoders:\n.*\n +FFmpeg AAC encoder +Quelmar project \(FFmpeg\) +zqffmpeg\.dll[^\n]*\n"
                    r" +libsndfile encoder +Quelmar project \(libsndfile\) +zqsndfile\.dll",
                    r"Converters:\n.*\n \* libsoxr converter +Quelmar project \(libsoxr\) +zqsoxr\.dll",
                    r"Downloaders:\n.*\n \* libcurl downloader +Quelmar project \(libcurl\) +zqcurl\.dll"]
        for pattern in expected:
            self.assertRegex(r.stdout, pattern)

    def test_a_plugin_whose_dependency_is_missing_is_left_out(self):
        folder = os.path.join(self.work, "plug-ins")
        shutil.copytree(self.plugins, folder)
        shutil.copy(MISSING_DEPENDENCY, folder)
        r = run([EMULATOR, CLI, "--plugins", windows_path(folder), "list"])
        self.assertSucceeded(r)
        components, _, problems = r.stdout.partition("Modules that did not load:\n")
        for module in PLUGINS:
            self.assertIn(module + ".dll", components)
        # Not among the components, but among the modules that did not load,
        # with the system's reason.
        missing = os.path.basename(MISSING_DEPENDENCY)
        self.assertNotIn(missing, components)
        self.assertIn("  " + missing + ": not a module: LoadLibraryExA: ", problems)

    def test_info_reads_each_format_with_artist_and_title_from_the_name(self):
        # sox writes the lossless files and Ogg Vorbis; the Windows libsndfile
        # encoder writes Opus and MP3; FFmpeg's encoder on this machine AAC.
        self.make("Band A - Song A.wav", 44100, 16, 2)
        self.make("Band B - Song B.flac", 96000, 24, 1)
        self.make("Band C - Song C.ogg", 48000, 16, 2)
        made = tempfile.mkdtemp(dir=self.top)
        source = tone(os.path.join(made, "Band D - Song D.wav"), 48000, 16, 2, 1.25)
        shutil.copy(source, os.path.join(made, "Band E - Song E.wav"))
        for name, kind in (("Band D - Song D.wav", "opus"), ("Band E - Song E.wav", "mp3")):
            self.assertSucceeded(self.quelmar("convert", "-q", "-t", kind, "-d", windows_path(self.work),
                                              windows_path(os.path.join(made, name))))
        m4a = os.path.join(self.work, "Band F - Song F.m4a")
        self.assertEqual(run([MAKE_COMPRESSED, m4a, "1.25"]).returncode, 0)
        cases = [  # file, decoder, format
            ("Band A - Song A.wav", "", "44100 Hz, 16 bits, 2 channels"),
            ("Band B - Song B.flac", "", "96000 Hz, 24 bits, 1 channel"),
            ("Band C - Song C.ogg", "", "48000 Hz, 16 bits, 2 channels"),
            ("Band D - Song D.opus", "", "48000 Hz, 16 bits, 2 channels"),
            ("Band E - Song E.mp3", "", "48000 Hz, 16 bits, 2 channels"),
            ("Band F - Song F.m4a", "FFmpeg decoder", "48000 Hz, 16 bits, 2 channels"),
        ]
        r = self.quelmar("info", *(windows_path(os.path.join(self.work, c[0])) for c in cases))
        self.assertSucceeded(r)
        for name, decoder, audio in cases:
            with self.subTest(name):
                letter = name[5]
                block = (r"Input: +Z:\\[^\n]*" + re.escape(name) + r"\n(?:[^\n]*\n)*?Decoder: +" + decoder +
                         r"[^\n]*\nFormat: +" + audio + r"\n(?:[^\n]*\n)*?Duration: +0:01\.2\d\d\n"
                         r"Artist: +Band " + letter + r"\nTitle: +Song " + letter + r"\n")
                self.assertRegex(r.stdout, block)

    def test_convert_to_cd_format_keeps_the_exact_frame_count(self):
        source = self.make("studio.wav", 48000, 24, 2, 1.0)
        # libsndfile reads the MP3 encoder's delay and padding from its tag.
        self.assertSucceeded(self.quelmar("order", "set", "libsndfile"))
        try:
            for kind in ("wav", "flac", "ogg", "mp3"):
                with self.subTest(kind):
                    out = tempfile.mkdtemp(dir=self.top)
                    r = self.quelmar("convert", "-q", "-t", kind, "-r", "44100", "-b", "16", "-d", windows_path(out),
                                     windows_path(source))
                    self.assertSucceeded(r)
                    result = os.path.join(out, "studio." + kind)
                    info = self.quelmar("info", windows_path(result))
                    self.assertSucceeded(info)
                    self.assertIn("Format:    44100 Hz, 16 bits, 2 channels\n", info.stdout)
                    self.assertRegex(info.stdout, r"Length: +\d+ bytes, 44100 frames\n")
                    if kind in ("wav", "flac"):
                        self.assertEqual(soxi(result), "44100 16 2 44100")
        finally:
            self.quelmar("order", "set", "ffmpeg")

    def test_lossy_files_decode_to_the_samples_of_the_linux_build(self):
        # The Windows libraries and plug-ins round floating-point values as the
        # Linux ones do. Left out: codecs whose decoders call the C runtime's
        # mathematical functions while decoding (Opus and Speex through FFmpeg,
        # WMA), which differ between the runtimes, and MP3 through libsndfile,
        # whose decoder picks its code by the processor (AVX only in 64-bit code).
        rich = os.path.join(self.work, "rich.wav")
        sox("-n", "-r", "44100", "-b", "16", "-c", "2", rich, "synth", "1.5", "sine", "220-880", "sine", "330",
            "pinknoise", "remix", "1,3", "2,3", "gain", "-6")
        made = {}
        for name in ("vorbis.ogg", "lame.mp3"):
            made[name] = os.path.join(self.work, name)
            sox(rich, made[name])
        for name in ("opus.libopus.opus", "dolby.ac3", "adts.aac", "layer2.mp2.mka"):
            made[name] = os.path.join(self.work, name)
            self.assertEqual(run([MAKE_COMPRESSED, made[name], "1.5"]).returncode, 0, name)
        cases = {"ffmpeg": ["vorbis.ogg", "lame.mp3", "dolby.ac3", "adts.aac", "layer2.mp2.mka"],
                 "libsndfile": ["vorbis.ogg", "opus.libopus.opus"]}
        try:
            for decoder, names in cases.items():
                # One batch for each decoder: every run under Wine costs about a second.
                self.assertSucceeded(self.quelmar("order", "set", decoder))
                out = tempfile.mkdtemp(dir=self.work)
                self.assertSucceeded(self.quelmar("convert", "-q", "-b", "16", "-d", windows_path(out),
                                                  *(windows_path(made[name]) for name in names)))
                for name in names:
                    with self.subTest(name=name, decoder=decoder):
                        reference = os.path.join(out, name + ".raw")
                        library = "sndfile" if decoder == "libsndfile" else "ffmpeg"
                        r = run([DECODE_REFERENCE, library, made[name], reference])
                        self.assertEqual(r.returncode, 0, r.stderr)
                        with wave.open(os.path.join(out, os.path.splitext(name)[0] + ".wav")) as w:
                            got = w.readframes(w.getnframes())
                        with open(reference, "rb") as f:
                            expected = f.read()
                        self.assertEqual(len(got), len(expected))
                        if got != expected:
                            a, b = (struct.unpack(f"<{len(x) // 2}h", x) for x in (got, expected))
                            steps = [abs(x - y) for x, y in zip(a, b) if x != y]
                            self.fail(f"{len(steps)} of {len(a)} samples differ, by up to {max(steps)}")
        finally:
            self.quelmar("order", "set", "ffmpeg")

    def test_batches_with_four_jobs_into_every_container(self):
        # Several conversions at once, each on a thread of its own (the encoders'
        # and the resampler's vector code runs on threads other than the main
        # one), into every container the libsndfile encoder writes and into MP4
        # through FFmpeg: each output whole, with its exact frame count, and no
        # temporary file left.
        sources = tempfile.mkdtemp(dir=self.top)
        seconds = [1.0, 0.5, 1.5, 0.25, 0.75, 2.0]
        inputs = [tone(os.path.join(sources, "take %d.wav" % i), 48000, 24, 2, s) for i, s in enumerate(seconds)]
        kinds = ("wav", "aiff", "flac", "ogg", "opus", "mp3", "caf", "w64", "au", "m4a")
        rates = {kind: 48000 if kind == "opus" else 44100 for kind in kinds}  # Opus takes 48 kHz only
        outputs = []
        self.assertSucceeded(self.quelmar("order", "set", "libsndfile"))
        try:
            for kind in kinds:
                with self.subTest(kind):
                    out = tempfile.mkdtemp(dir=self.top)
                    r = self.quelmar("convert", "-q", "-j", "4", "-t", kind, "-r", str(rates[kind]), "-b", "16",
                                     "-d", windows_path(out), *map(windows_path, inputs))
                    self.assertSucceeded(r)
                    names = ["take %d.%s" % (i, kind) for i in range(len(inputs))]
                    self.assertEqual(sorted(os.listdir(out)), sorted(names))
                    outputs += [(kind, os.path.join(out, name)) for name in names]
            info = self.quelmar("info", *(windows_path(path) for _, path in outputs))
        finally:
            self.quelmar("order", "set", "ffmpeg")
        self.assertSucceeded(info)
        frames = re.findall(r"Length: +\d+ bytes, (\d+) frames\n", info.stdout)
        expected = [str(round(s * rates[kind])) for kind in kinds for s in seconds]
        self.assertEqual(frames, expected, info.stdout)

    def test_tags_and_cover_art_go_to_each_container(self):
        # sox writes the FLAC file's Vorbis comments; its PICTURE block goes in
        # by hand, after STREAMINFO.
        tags = {"ARTIST": "Wine Band", "TITLE": "Wine Song", "ALBUMARTIST": "Various", "DISCNUMBER": "1/2",
                "COMPOSER": "K\u00f6nig \u4f5c\u66f2", "REPLAYGAIN_TRACK_GAIN": "-3.20 dB", "MY_FIELD": "mine"}
        source = os.path.join(self.work, "pictured.flac")
        comments = [a for key, value in tags.items() for a in ("--add-comment", key + "=" + value)]
        sox("-r", "44100", "-c", "2", "-n", "-r", "44100", "-b", "16", "-c", "2", *comments, source,
            "synth", "44100s", "sine", "440")
        picture = b"\x89PNG\r\n\x1a\n" + bytes(i * 7 % 251 for i in range(2000))
        body = (struct.pack(">II", 3, 9) + b"image/png" + struct.pack(">IIIIII", 0, 1, 1, 24, 0, len(picture)) +
                picture)
        data = open(source, "rb").read()
        last = data[4] & 0x80
        block = bytes([6 | last]) + struct.pack(">I", len(body))[1:] + body
        open(source, "wb").write(data[:4] + bytes([data[4] & 0x7F]) + data[5:42] + block + data[42:])
        for kind in ("flac", "mp3", "ogg", "aiff", "m4a"):
            with self.subTest(kind):
                out = tempfile.mkdtemp(dir=self.top)
                self.assertSucceeded(self.quelmar("convert", "-q", "-t", kind, "-d", windows_path(out),
                                                  windows_path(source)))
                r = self.quelmar("info", "--json", windows_path(os.path.join(out, "pictured." + kind)))
                self.assertSucceeded(r)
                entry = json.loads(r.stdout)["inputs"][0]
                for key, value in tags.items():
                    self.assertEqual(entry["tags"].get(key), [value], key)
                self.assertEqual([(p["kind"], p["mime_type"], p["bytes"]) for p in entry["pictures"]],
                                 [("front cover", "image/png", len(picture))])
                if kind == "m4a":  # gapless: exactly the frames that went in
                    self.assertEqual(entry["frames"], 44100)

    def test_http_and_ftp_urls(self):
        served = tempfile.mkdtemp(dir=self.top)
        tone(os.path.join(served, "Net Band - Net Song.flac"), 44100, 16, 2, 0.8)
        servers = [Server("http", served), Server("ftp", served)]
        try:
            for server in servers:
                with self.subTest(server.kind):
                    url = server.url("Net%20Band%20-%20Net%20Song.flac")
                    r = self.quelmar("info", url)
                    self.assertSucceeded(r)
                    self.assertIn("Artist:    Net Band\nTitle:     Net Song\n", r.stdout)
                    # The downloaded file's path has one kind of separator.
                    local = re.search(r"File: +([^\n]*)", r.stdout)
                    self.assertTrue(local, r.stdout)
                    self.assertNotIn("/", local[1])
                    out = tempfile.mkdtemp(dir=self.top)
                    r = self.quelmar("convert", "-q", "-r", "8000", "-c", "1", "-d", windows_path(out), url)
                    self.assertSucceeded(r)
                    self.assertEqual(soxi(os.path.join(out, "Net Band - Net Song.wav")), "8000 16 1 6400")
        finally:
            for server in servers:
                server.stop()

    def test_downloads_named_like_devices_are_renamed(self):
        served = tempfile.mkdtemp(dir=self.top)
        names = ["COM0", "LPT0", "COM1", "CONIN$", "CONOUT$", "nul"]
        for name in names:
            tone(os.path.join(served, name + ".flac"), 8000, 16, 1, 0.1)
        server = Server("http", served)
        try:
            for name in names:
                with self.subTest(name):
                    r = self.quelmar("info", server.url(name.replace("$", "%24") + ".flac"))
                    self.assertSucceeded(r)
                    local = re.search(r"File: +([^\n]*)", r.stdout)
                    self.assertTrue(local, r.stdout)
                    self.assertTrue(local[1].endswith("\\_" + name + ".flac"), local[1])
        finally:
            server.stop()

    def windows_temp(self):
        """The Windows programs' temporary folder, as a path of the build machine."""
        temp = run([EMULATOR, "cmd", "/c", "echo %TEMP%"]).stdout.strip()
        unix_temp = run(["winepath", "-u", temp]).stdout.strip()
        self.assertTrue(os.path.isdir(unix_temp), temp)
        return unix_temp

    def test_downloads_left_by_a_dead_process_go(self):
        # A private folder whose lock file nobody holds open belongs to a process
        # that died; the next download removes it, and only it.
        unix_temp = self.windows_temp()
        dead = os.path.join(unix_temp, "quelmar-downloads-deadtest")
        other = os.path.join(unix_temp, "quelmar-downloads-nolock")  # no lock file: maybe being made
        for folder in (dead, other):
            os.makedirs(os.path.join(folder, "sub"), exist_ok=True)
            with open(os.path.join(folder, "sub", "partial.wav"), "wb") as f:
                f.write(b"RIFF")
        open(os.path.join(dead, ".lock"), "wb").close()
        served = tempfile.mkdtemp(dir=self.top)
        tone(os.path.join(served, "a.wav"), 8000, 16, 1, 0.1)
        server = Server("http", served)
        try:
            self.assertSucceeded(self.quelmar("info", server.url("a.wav")))
            self.assertTrue(os.path.isdir(other))
        finally:
            server.stop()
            shutil.rmtree(other, ignore_errors=True)
        self.assertFalse(os.path.exists(dead))

    def test_stopped_downloads_go(self):
        # Wine turns a SIGINT into the console's CTRL_C_EVENT, handled on a thread
        # of its own: `info URL` then ends with 130, as on Linux, and its partial
        # download goes with it. A SIGTERM ends a Wine process outright, before any
        # of its code runs; what it left goes with the next process's download.
        # The signal goes to the process group, as a terminal's Ctrl-C does: a
        # 64-bit program under the 32-bit loader runs in a process of its own.
        temp = self.windows_temp()
        served = tempfile.mkdtemp(dir=self.top)
        tone(os.path.join(served, "a.wav"), 8000, 16, 1, 0.1)
        stall, http = Server("stall", served), Server("http", served)
        try:
            for sig, status in ((signal.SIGINT, 130), (signal.SIGTERM, -signal.SIGTERM)):
                with self.subTest(sig.name):
                    name = "Stopped %s %s.wav" % (sig.name, os.path.basename(self.work))
                    pattern = os.path.join(temp, "quelmar-downloads-*", "*", name)
                    program = subprocess.Popen(
                        [EMULATOR, CLI, "--plugins", windows_path(self.plugins), "info",
                         stall.url(urllib.parse.quote(name))],
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace",
                        start_new_session=True)
                    try:
                        # Bounded only so that a broken program cannot hang the test.
                        deadline = time.monotonic() + 300
                        while not glob.glob(pattern) and program.poll() is None and time.monotonic() < deadline:
                            time.sleep(0.05)
                        partial = glob.glob(pattern)
                        self.assertTrue(partial, "the download never started: %s" % program.poll())
                        os.killpg(program.pid, sig)
                        out, err = program.communicate(timeout=120)
                    finally:
                        if program.poll() is None:
                            os.killpg(program.pid, signal.SIGKILL)
                            program.wait()
                    self.assertEqual(program.returncode, status, out + err)
                    private = os.path.dirname(os.path.dirname(partial[0]))
                    if sig == signal.SIGINT:
                        self.assertEqual(glob.glob(pattern), [])
                    self.assertSucceeded(self.quelmar("info", http.url("a.wav")))
                    self.assertEqual(glob.glob(pattern), [])
                    self.assertFalse(os.path.exists(private), os.listdir(private) if os.path.exists(private) else "")
        finally:
            stall.stop()
            http.stop()

    def test_https_needs_a_trusted_certificate_for_the_host(self):
        served = tempfile.mkdtemp(dir=self.top)
        tone(os.path.join(served, "Safe Band - Safe Song.wav"), 44100, 16, 2, 0.5)
        keys = tempfile.mkdtemp(dir=self.top)
        # The servers listen on 127.0.0.1, reached as localhost.
        untrusted = certificate(keys, "untrusted", "DNS:localhost")
        trusted = certificate(keys, "trusted", "DNS:localhost")
        other_host = certificate(keys, "other", "DNS:elsewhere.example")
        added = []
        servers = []
        try:
            for cert in (trusted, other_host):
                self.assertEqual(run([EMULATOR, TRUST, "add", windows_path(cert[2])]).returncode, 0)
                added.append(cert)
            cases = [  # certificate, what the message says (None: the download works)
                (untrusted, "not issued by a trusted authority"),
                (trusted, None),
                (other_host, "not made out to localhost"),
            ]
            for cert, refusal in cases:
                with self.subTest(os.path.basename(cert[0])):
                    server = Server("https", served, cert[0], cert[1])
                    servers.append(server)
                    r = self.quelmar("info", server.url("Safe%20Band%20-%20Safe%20Song.wav", "localhost"))
                    if refusal is None:
                        self.assertSucceeded(r)
                        self.assertIn("Artist:    Safe Band\nTitle:     Safe Song\n", r.stdout)
                    else:
                        self.assertEqual(r.returncode, 1, r.stdout)
                        self.assertIn("certificate is " + refusal, r.stderr)
        finally:
            for server in servers:
                server.stop()
            for cert in added:
                run([EMULATOR, TRUST, "remove", windows_path(cert[2])])

    def test_flac_of_32_bit_samples_comes_out_whole(self):
        # The Windows libFLAC decodes what libsndfile refuses, sample for sample
        # as sox's libFLAC does; FFmpeg first refuses it and libsndfile takes it.
        source = os.path.join(self.work, "wide.flac")
        self.assertEqual(run([MAKE_WIDE_FLAC, source, "1"]).returncode, 0)
        expected = os.path.join(self.work, "wide-sox.raw")
        sox(source, "-t", "s32", expected)
        try:
            for decoder in ("libsndfile", "ffmpeg"):
                with self.subTest(decoder):
                    self.assertSucceeded(self.quelmar("order", "set", decoder))
                    info = self.quelmar("info", windows_path(source))
                    self.assertSucceeded(info)
                    self.assertIn("Format:    44100 Hz, 32 bits, 2 channels\n", info.stdout)
                    self.assertIn("Length:    352800 bytes, 44100 frames\n", info.stdout)
                    out = os.path.join(self.work, "wide-" + decoder + ".wav")
                    r = self.quelmar("convert", "-q", "-f", "-o", windows_path(out), windows_path(source))
                    self.assertSucceeded(r)
                    self.assertEqual(r.stderr, "")
                    raw = os.path.join(self.work, "wide-" + decoder + ".raw")
                    sox(out, "-t", "s32", raw)
                    with open(raw, "rb") as got, open(expected, "rb") as want:
                        self.assertTrue(got.read() == want.read(), "other samples than libFLAC's")
        finally:
            self.quelmar("order", "set", "ffmpeg")

    def test_names_beyond_ascii(self):
        # A name in the ANSI code page opens, also through FFmpeg (the only
        # decoder of M4A), which takes its paths in UTF-8; a name outside it
        # fails with a message that says so, rather than opening another file.
        ansi = os.path.join(self.work, "Caf\u00e9 - Cr\u00e8me.m4a")
        self.assertEqual(run([MAKE_COMPRESSED, ansi, "0.5"]).returncode, 0)
        r = self.quelmar("info", windows_path(ansi))
        self.assertSucceeded(r)
        self.assertRegex(r.stdout, r"Decoder: +FFmpeg decoder")
        # The characters that cp1252 puts at 0x80-0x9F, with either decoder first.
        punctuated = "Band \u2019s \u2013 Song \u20ac\u2026 \u0152\u017d"
        for decoder in ("libsndfile", "ffmpeg"):
            with self.subTest(decoder):
                self.assertSucceeded(self.quelmar("order", "set", decoder))
                source = self.make(punctuated + ".wav")
                r = self.quelmar("info", windows_path(source))
                self.assertSucceeded(r)
                self.assertIn("Length:    220500 bytes, 55125 frames", r.stdout)
                out = os.path.join(self.work, punctuated + ".flac")
                self.assertSucceeded(self.quelmar("convert", "-q", "-f", "-o", windows_path(out), windows_path(source)))
                self.assertEqual(soxi(out), "44100 16 2 55125")
        beyond = self.make("Band \u0416 - Song \u65e5\u672c.wav")
        self.make("Band _ - Song __.wav")  # what stand-ins could have named
        r = self.quelmar("info", windows_path(beyond))
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("has characters outside the system's ANSI code page", r.stderr)
        self.assertEqual(r.stdout, "")

    def test_paths_longer_than_max_path(self):
        folder = self.work
        while len(windows_path(folder)) < 300:
            folder = os.path.join(folder, "A folder with a rather long name for a deep path")
        os.makedirs(folder)
        source = tone(os.path.join(folder, "Deep Band - Deep Song.wav"), 44100, 16, 2, 0.5)
        r = self.quelmar("info", windows_path(source))
        self.assertSucceeded(r)
        self.assertIn("Artist:    Deep Band\nTitle:     Deep Song\n", r.stdout)
        out = os.path.join(self.work, "From Deep")
        os.makedirs(out)
        r = self.quelmar("convert", "-q", "-t", "flac", "-d", windows_path(out), windows_path(source))
        self.assertSucceeded(r)
        self.assertEqual(soxi(os.path.join(out, "Deep Band - Deep Song.flac")), "44100 16 2 22050")
        # And into the long folder: the temporary file, each encoder's file, the
        # tags written into it afterwards, the rename, and a folder made there.
        tagged = os.path.join(self.work, "tagged.flac")
        sox("-n", "--comment", "ARTIST=Tagged Band", "-r", "44100", "-b", "16", "-c", "2", tagged,
            "synth", "0.5", "sine", "440")
        for container in ("wav", "flac", "m4a"):
            with self.subTest(container):
                r = self.quelmar("convert", "-q", "-t", container, "-d", windows_path(folder), windows_path(tagged))
                self.assertSucceeded(r)
                written = os.path.join(folder, "tagged." + container)
                r = self.quelmar("info", windows_path(written))
                self.assertSucceeded(r)
                self.assertIn("22050 frames", r.stdout)
                self.assertIn("Artist:    Tagged Band\n", r.stdout)
        # The times of the files there are read: -u leaves what is up to date.
        r = self.quelmar("convert", "-u", "-t", "flac", "-d", windows_path(folder), windows_path(tagged))
        self.assertSucceeded(r)
        self.assertIn("skipped", r.stdout)
        made = os.path.join(folder, "made here", "Deep Copy.flac")
        self.assertSucceeded(self.quelmar("convert", "-q", "-o", windows_path(made), windows_path(source)))
        self.assertEqual(soxi(made), "44100 16 2 22050")
        self.assertEqual([n for n in os.listdir(folder) if n.endswith(".part")], [])

    def test_the_output_is_compared_with_the_input_by_identity(self):
        # Another case of the input's name is the input: refused, the input kept.
        self.make("a.wav", seconds=0.5)
        r = self.quelmar("convert", "-f", "-r", "8000", "-o", "A.WAV", "a.wav", cwd=self.work)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("would replace its input", r.stderr)
        self.assertEqual(soxi(os.path.join(self.work, "a.wav")), "44100 16 2 22050")
        # A device is written to, not replaced.
        for container in ("wav", "m4a"):
            with self.subTest(container):
                r = self.quelmar("convert", "-t", container, "-o", "NUL", "a.wav", cwd=self.work)
                self.assertSucceeded(r)
                self.assertIn("a.wav -> \\\\.\\NUL", r.stdout)
        self.assertEqual(sorted(os.listdir(self.work)), ["a.wav"])

    def test_temporary_files_of_dead_runs_go(self):
        # A plug-in that kills the process leaves the output's temporary file; a
        # run that is still going holds its own. The next run that writes into the
        # folder removes the first and leaves the second.
        plugins = tempfile.mkdtemp(dir=self.top)
        for name in os.listdir(self.plugins):
            shutil.copy(os.path.join(self.plugins, name), plugins)
        shutil.copy(HOSTILE, os.path.join(plugins, "zqhostile.dll"))
        source = self.make("a.wav", 8000, 16, 1, 0.1)
        hostile = os.path.join(self.work, "input.hx")
        with open(hostile, "w") as f:
            f.write("hostile input\n")
        out = os.path.join(self.work, "out")
        os.makedirs(out)
        mark = os.path.join(self.work, "waiting")
        notes = tempfile.mkdtemp(dir=self.top)  # what the library notes of the module, kept apart

        def hostile_run(what, name):
            env = dict(os.environ, QUELMAR_HOSTILE="read " + what, QUELMAR_HOSTILE_MARK=windows_path(mark),
                       LOCALAPPDATA=windows_path(notes))
            return [EMULATOR, CLI, "--plugins", windows_path(plugins), "convert", "-o",
                    windows_path(os.path.join(out, name)), windows_path(hostile)], env

        def temporary_files():
            return sorted(n for n in os.listdir(out) if re.fullmatch(r"\..+\.[a-z0-9]{10}\.part", n))

        argv, env = hostile_run("kill", "dead.wav")
        killed = subprocess.run(argv, env=env, capture_output=True, text=True, errors="replace", timeout=120)
        self.assertNotEqual(killed.returncode, 0)
        dead = temporary_files()
        self.assertEqual(len(dead), 1, dead)
        self.assertTrue(dead[0].startswith(".dead.wav."), dead)
        argv, env = hostile_run("wait", "live.wav")
        live = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(1200):
                if os.path.exists(mark) or live.poll() is not None:
                    break
                time.sleep(0.1)
            self.assertTrue(os.path.exists(mark), "the run never reached the plug-in")
            # That run, writing into the folder, has already removed the dead one's file.
            living = temporary_files()
            self.assertEqual(len(living), 1, living)
            self.assertTrue(living[0].startswith(".live.wav."), living)
            self.assertSucceeded(self.quelmar("convert", "-q", "-o", windows_path(os.path.join(out, "next.wav")),
                                              windows_path(source)))
            self.assertEqual(temporary_files(), living)
        finally:
            live.kill()
            live.wait(timeout=120)
        self.assertSucceeded(self.quelmar("convert", "-q", "-o", windows_path(os.path.join(out, "last.wav")),
                                          windows_path(source)))
        self.assertEqual(temporary_files(), [])

    def test_windows_path_forms(self):
        folder = os.path.join(self.work, "My Music")
        os.makedirs(folder)
        tone(os.path.join(folder, "Path Band - Path Song.flac"), 44100, 16, 2, 0.5)
        drive = windows_path(os.path.join(folder, "Path Band - Path Song.flac"))
        forms = [
            drive,                                    # drive letter and backslashes
            "z" + drive[1:],                          # a lower-case drive letter
            drive.replace("\\", "/"),                 # forward slashes
            "\\\\?\\" + drive,                        # UNC form
        ]
        for path in forms:
            with self.subTest(path):
                r = self.quelmar("info", path)
                self.assertSucceeded(r)
                self.assertIn("Artist:    Path Band\nTitle:     Path Song\n", r.stdout)
        out = os.path.join(self.work, "Converted Files")
        os.makedirs(out)
        r = self.quelmar("convert", "-q", "-t", "wav", "-d", "\\\\?\\" + windows_path(out), drive)
        self.assertSucceeded(r)
        self.assertEqual(soxi(os.path.join(out, "Path Band - Path Song.wav")), "44100 16 2 22050")

    def test_a_library_with_bit_rates_its_tree_and_parallel_jobs(self):
        music = os.path.join(self.work, "music")
        for name in ("A/B/x.wav", "A/y.flac", "C/z.wav", "top.wav"):
            os.makedirs(os.path.dirname(os.path.join(music, name)), exist_ok=True)
            sox("-n", "-r", "44100", "-b", "16", "-c", "2", os.path.join(music, name),
                "synth", "2", "whitenoise", "gain", "-6")
        with open(os.path.join(music, "A", "cover.jpg"), "w") as f:
            f.write("not audio")
        out = os.path.join(self.work, "out")
        r = self.quelmar("convert", "-R", "-j", "3", "-t", "mp3", "-B", "320", "-d", windows_path(out),
                         windows_path(music))
        self.assertSucceeded(r)
        self.assertIn("4 converted, 0 skipped, 0 failed, 1 left out", r.stdout)
        made = sorted(os.path.relpath(os.path.join(d, f), out) for d, _, files in os.walk(out) for f in files)
        self.assertEqual(made, ["A/B/x.mp3", "A/y.mp3", "C/z.mp3", "top.mp3"])
        for name in made:  # 320 kb/s over two seconds
            self.assertAlmostEqual(os.path.getsize(os.path.join(out, name)) * 8 / 2 / 1000, 320, delta=20)
        r = self.quelmar("convert", "-R", "-n", "-t", "mp3", "-d", windows_path(out), windows_path(music))
        self.assertSucceeded(r)
        self.assertIn("0 converted, 4 skipped", r.stdout)
        # A setting the encoder does not take stops it before any work.
        r = self.quelmar("convert", "-R", "-f", "-t", "flac", "--compression", "12", "-d", windows_path(out),
                         windows_path(music))
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("--compression 12: flac takes 0 .. 8", r.stderr)

    def test_pipes_both_ways(self):
        source = self.make("piped.flac", 44100, 16, 2, 1.0)
        with open(source, "rb") as f:
            data = f.read()
        # Binary bytes in and out: no text-mode translation on either side.
        r = subprocess.run([EMULATOR, CLI, "--plugins", windows_path(self.plugins), "convert", "-q", "-t", "wav",
                            "-o", "-", "-"], input=data, capture_output=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout[:4], b"RIFF")
        self.assertEqual(r.stdout[4:8], b"\xff\xff\xff\xff")  # streamed
        self.assertEqual(len(r.stdout), 44 + 44100 * 4)
        r = subprocess.run([EMULATOR, CLI, "--plugins", windows_path(self.plugins), "info", "-"], input=data,
                           capture_output=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"Input:     stdin", r.stdout)
        self.assertIn(b"44100 frames", r.stdout)


if __name__ == "__main__":
    missing = [n for n, v in (("QUELMAR_E2E_CLI", CLI), ("QUELMAR_E2E_PLUGIN_DIR", PLUGIN_DIR),
                              ("QUELMAR_E2E_TRUST", TRUST), ("QUELMAR_E2E_MAKE_COMPRESSED", MAKE_COMPRESSED),
                              ("QUELMAR_E2E_DECODE_REFERENCE", DECODE_REFERENCE),
                              ("QUELMAR_E2E_MAKE_WIDE_FLAC", MAKE_WIDE_FLAC),
                              ("QUELMAR_E2E_MISSING_DEPENDENCY", MISSING_DEPENDENCY),
                              ("QUELMAR_E2E_HOSTILE", HOSTILE)) if not v]
    if missing:
        raise SystemExit("windows_cli_test.py: set " + ", ".join(missing))
    unittest.main(verbosity=2, warnings="ignore")  # pyftpdlib's deprecated imports
