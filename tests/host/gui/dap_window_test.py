#!/usr/bin/env python3
"""vardek --dap --window on a virtual X server of its own, its sound
recorded by SDL's disk driver: the editor's requests drive the window's
debugger, the window's own Debug keys reach the editor as events, the tune
plays while the editor runs the firmware, and the process ends with the
session from either side.

    dap_window_test.py VARDEK FRAMES_IHX FRAMES_C
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools"))
from dap_client import DapClient, DapError, marked_line as line_in  # noqa: E402

VARDEK = IMAGE = SOURCE = None

# P1.2 toggled for ever, a tone with a half period of 2,136 steps.
ENDLESS_TONE = bytes([0xB2, 0x92, 0x00, 0x7E, 0x08, 0x7F, 0x87, 0xDF, 0xFE, 0xDE, 0xFA, 0x80, 0xF3])
SPEAKER_HIGH, SPEAKER_LOW = 128, 110


def marked_line(mark):
    return line_in(SOURCE, mark)


class VirtualDisplay:
    """An Xvfb of the test's own; it writes its number once it listens, and
    -noreset keeps it from restarting as each vardek leaves."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24",
                                         "-nolisten", "tcp", "-noreset"], pass_fds=[write_end],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.name = ":" + numbers.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait()


def until(condition, seconds=20.0, what="a condition"):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


class WindowedAdapterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = VirtualDisplay()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vardek_dap_window_")
        self.recording = os.path.join(self.work, "sound.raw")
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        self.environment = dict(os.environ, DISPLAY=self.display.name, QT_QPA_PLATFORM="xcb",
                                SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.recording, HOME=self.work,
                                XDG_CONFIG_HOME=os.path.join(self.work, "config"), XDG_RUNTIME_DIR=runtime)
        self.client = None

    def tearDown(self):
        if self.client:
            self.client.kill()
        shutil.rmtree(self.work, ignore_errors=True)

    def start(self, *arguments):
        os.environ.update(self.environment)
        self.client = DapClient([VARDEK, "--dap", "--window"] + list(arguments))
        self.client.request("initialize", {"adapterID": "vardek"})

    def launch(self, **arguments):
        self.client.request("launch", arguments)
        self.client.event("initialized")

    def window(self):
        found = until(lambda: self.xdotool("search", "--onlyvisible", "--name", "^Vardek$"), what="the window")
        return found.split()[0]

    def xdotool(self, *arguments):
        run = subprocess.run(["xdotool"] + list(arguments), env=self.environment, capture_output=True, text=True)
        return run.stdout.strip() if run.returncode == 0 else ""

    def press(self, key):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window()], env=self.environment, check=True)
        subprocess.run(["xdotool", "key", key], env=self.environment, check=True)

    def frames(self):
        return [(f["name"], f["line"]) for f in self.client.frames()]

    def recorded(self):
        try:
            with open(self.recording, "rb") as sound:
                return sound.read()
        except FileNotFoundError:
            return b""

    def test_the_editor_and_the_window_drive_one_debugger(self):
        c = self.client_on_frames()
        scale = marked_line("scale")
        c.request("setBreakpoints", {"source": {"path": SOURCE}, "breakpoints": [{"line": scale}]})
        c.request("configurationDone")
        self.assertEqual(c.event("stopped")["body"]["reason"], "breakpoint")
        self.assertEqual(self.frames(), [("scale", scale), ("first", marked_line("first")),
                                         ("main", marked_line("main first"))])

        # The window's Step Over is the same debugger's: the editor hears of it.
        self.press("F10")
        self.assertEqual(c.event("stopped")["body"]["reason"], "step")
        self.assertNotEqual(self.client.frames()[0]["instructionPointerReference"], "0x0064")

        # The window's Run/Continue: continued, then the breakpoint's second call.
        self.press("F5")
        c.event("continued")
        self.assertEqual(c.event("stopped")["body"]["reason"], "breakpoint")
        self.assertEqual(self.frames()[1], ("second", marked_line("second")))

        # The editor steps the window's machine by line.
        c.request("next", {"threadId": 1})
        self.assertEqual(c.event("stopped")["body"]["reason"], "step")
        self.assertEqual(self.frames()[0][0], "scale")
        self.assertGreater(self.frames()[0][1], scale)

        c.request("disconnect")
        self.assertEqual(c.close(), 0)

    def client_on_frames(self):
        self.start()
        self.launch(program=IMAGE)
        return self.client

    def test_the_tune_plays_while_the_editor_runs_the_firmware(self):
        image = os.path.join(self.work, "endless_tone.bin")
        with open(image, "wb") as out:
            out.write(ENDLESS_TONE)
        self.start(image)
        self.launch()  # no program: the window's image
        self.client.request("configurationDone")
        self.client.event("continued")
        until(lambda: self.recorded().count(bytes([SPEAKER_LOW, SPEAKER_HIGH])) > 20, what="the tone")

        self.client.request("pause", {"threadId": 1})
        self.assertEqual(self.client.event("stopped")["body"]["reason"], "pause")
        self.client.request("continue", {"threadId": 1})

        # The editor goes away mid-run without a word: the window goes with it.
        self.client.process.stdin.close()
        self.assertEqual(self.client.process.wait(timeout=20), 0)

    def test_closing_the_window_ends_the_session(self):
        self.client_on_frames()
        self.client.request("configurationDone")
        self.window()
        self.press("alt+f")
        time.sleep(0.3)
        self.press("x")
        self.client.event("terminated")
        self.assertEqual(self.client.process.wait(timeout=20), 0)

    def test_a_launch_the_window_cannot_run_is_refused(self):
        self.start()
        with self.assertRaises(DapError) as refused:
            self.client.request("launch", {"program": os.path.join(self.work, "missing.ihx")})
        self.assertIn("missing.ihx", str(refused.exception))
        self.client.request("disconnect")
        self.assertEqual(self.client.close(), 0)


if __name__ == "__main__":
    VARDEK, IMAGE, SOURCE = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1], verbosity=2)
