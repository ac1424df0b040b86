#!/usr/bin/env python3
"""vardek --serial-pty driven as a terminal program drives it: the SDCC echo
firmware (every byte back, lower case in upper case) at 9600 baud, reached
through the pseudo-terminal vardek names on standard error. In the console
its run keeps to the wall clock until Ctrl+C; a terminal at another rate is
told so and still talks; one that quits and comes back starts afresh. With
the window, the same under Qt's offscreen platform.

    serial_pty_test.py VARDEK SERIAL_ECHO_IMAGE HAS_WINDOW

Nothing is timed: every wait is for bytes, with a generous bound.
"""
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

VARDEK = IMAGE = None
HAS_WINDOW = False
BOUND = 60.0  # seconds, for a loaded machine
PART = ["--serial-pty", "--model", "at89c2051", "--crystal", "11059200"]


def read_until(fd, wanted, what):
    """What fd gives until `wanted` is in it."""
    got = b""
    deadline = time.monotonic() + BOUND
    while wanted not in got:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("timed out waiting for %s; got %r" % (what, got))
        if select.select([fd], [], [], left)[0]:
            more = os.read(fd, 4096)
            if not more:
                raise AssertionError("%s ended before %s came; got %r" % (fd, what, got))
            got += more
    return got


class Terminal:
    """The terminal program's side of the pseudo-terminal: raw, at `speed`."""

    def __init__(self, name, speed):
        self.fd = os.open(name, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        line = termios.tcgetattr(self.fd)
        line[4] = line[5] = speed
        termios.tcsetattr(self.fd, termios.TCSANOW, line)

    def talk(self, text):
        os.write(self.fd, text)
        return read_until(self.fd, text.upper(), "the echo of %r" % text)

    def close(self):
        os.close(self.fd)


class SerialPtyTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vardek_serial_pty_")
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        self.environment = dict(os.environ, HOME=self.work, XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                                XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy")
        self.vardek = None

    def tearDown(self):
        if self.vardek and self.vardek.poll() is None:
            self.vardek.kill()
        if self.vardek:
            self.vardek.communicate()
        shutil.rmtree(self.work, ignore_errors=True)

    def start(self, *arguments):
        self.vardek = subprocess.Popen([VARDEK] + list(arguments), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, env=self.environment)
        said = read_until(self.vardek.stderr.fileno(), b"\n", "the pseudo-terminal's name").decode()
        name = re.search(r"/dev/pts/[0-9]+", said)
        self.assertIsNotNone(name, said)
        return name.group(0)

    def test_the_console_runs_in_real_time_with_a_terminal_at_any_rate(self):
        name = self.start("--console", *PART, IMAGE)
        first = Terminal(name, termios.B115200)
        self.vardek.stdin.write(b"run\n")
        self.vardek.stdin.flush()
        self.assertTrue(first.talk(b"hello").endswith(b"HELLO"))
        first.close()

        second = Terminal(name, termios.B9600)
        self.assertEqual(second.talk(b"again"), b"AGAIN", "the second terminal starts afresh")

        self.vardek.send_signal(signal.SIGINT)  # stops the run, not the program
        out, err = self.vardek.communicate(timeout=BOUND)
        second.close()
        self.assertEqual(self.vardek.returncode, 0, err)
        self.assertRegex(out.decode(), r"\npaused, [0-9,]+ steps, pc 0x")
        self.assertIn("vardek: The terminal is at 115200 baud, the firmware at 9600 8N1.\n", err.decode())

    def test_the_window_joins_it_too(self):
        if not HAS_WINDOW:
            self.skipTest("this build has no window")
        terminal = Terminal(self.start(*PART, IMAGE), termios.B9600)
        self.assertTrue(terminal.talk(b"window").endswith(b"WINDOW"))
        terminal.close()
        self.vardek.terminate()
        self.vardek.communicate(timeout=BOUND)


if __name__ == "__main__":
    VARDEK, IMAGE = sys.argv[1], sys.argv[2]
    HAS_WINDOW = sys.argv[3].upper() in ("1", "ON", "TRUE")
    del sys.argv[1:4]
    unittest.main(verbosity=2)
