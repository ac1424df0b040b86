#!/usr/bin/env python3
"""vardek --dap driven as an editor drives it, on frames.c built by SDCC
with --debug: breakpoints, the call stack and locals at both calls of
scale(), stepping by line, a data breakpoint on P1, memory, disassembly,
the end of the program; malformed messages; a client that goes away.

    dap_session_test.py VARDEK FRAMES_IHX FRAMES_C [PART_PROGRAMS_DIR]

and with the folder of the SDCC part programs, the AT89C2051's serial
port in the debug console: a polled printf, and an echo answering lines.
"""
import base64
import json
import os
import shutil
import threading
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools"))
from dap_client import DapClient, DapError, marked_line as line_in  # noqa: E402

VARDEK = IMAGE = SOURCE = None
PART_IMAGES = {}  # name -> the SDCC part program's image, when they are built


def marked_line(mark):
    return line_in(SOURCE, mark)


class Session:
    """A launched adapter, stopped on entry."""

    def __init__(self):
        self.client = DapClient([VARDEK, "--dap"])

    def start(self, **launch):
        c = self.client
        capabilities = c.request("initialize", {"adapterID": "vardek"})
        c.request("launch", dict({"program": IMAGE, "stopOnEntry": True}, **launch))
        c.event("initialized")
        return capabilities

    def start_configured(self):
        """Started and configured, stopped on entry."""
        self.start()
        self.client.request("configurationDone")
        return self.stop()

    def stop(self):
        body = self.client.event("stopped")["body"]
        return body

    def write(self, reference, data):
        self.client.request("writeMemory", {"memoryReference": reference, "data": base64.b64encode(data).decode()})

    def frames(self):
        return [(f["name"], f["line"]) for f in self.client.frames()]

    def locals(self, frame):
        return {v["name"]: v for v in self.client.locals(frame)}

    def parts(self, variable):
        found = self.client.request("variables", {"variablesReference": variable["variablesReference"]})
        return {v["name"]: v["value"] for v in found["variables"]}

    def evaluate(self, expression, frame=0, context=None):
        arguments = {"expression": expression, "frameId": frame}
        if context:
            arguments["context"] = context
        return self.client.request("evaluate", arguments)

    def read(self, reference, count, offset=0):
        body = self.client.request("readMemory", {"memoryReference": reference, "offset": offset, "count": count})
        return body, list(base64.b64decode(body["data"]))


class DebugSessionTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.client = self.session.client

    def tearDown(self):
        self.client.kill()

    def test_a_whole_session(self):
        s, c = self.session, self.client
        capabilities = s.start()
        self.assertTrue(capabilities["supportsDataBreakpoints"])
        placed = c.request("setBreakpoints", {"source": {"path": SOURCE},
                                              "breakpoints": [{"line": marked_line("scale") - 1},
                                                              {"line": 1000}]})["breakpoints"]
        self.assertEqual((placed[0]["verified"], placed[0]["line"]), (True, marked_line("scale")))
        self.assertFalse(placed[1]["verified"])
        c.request("configurationDone")
        self.assertEqual(s.stop()["reason"], "entry")

        # The first call, from first().
        c.request("continue", {"threadId": 1})
        self.assertEqual(s.stop()["reason"], "breakpoint")
        self.assertEqual(s.frames(), [("scale", marked_line("scale")), ("first", marked_line("first")),
                                      ("main", marked_line("main first"))])
        self.assertEqual(c.frames()[0]["source"]["path"], SOURCE)
        scale = s.locals(0)
        self.assertEqual((scale["factor"]["value"], scale["base"]["value"]), ("2", "100"))
        self.assertTrue(scale["factor"]["type"].startswith("unsigned char (in r7; may be stale"))
        self.assertEqual(scale["base"]["type"], "int")
        self.assertEqual(s.locals(1)["offset"]["type"], "signed char (optimised out here)")
        buffer = s.locals(2)["buffer"]
        self.assertEqual(buffer["type"], "unsigned char [3]")
        self.assertEqual(buffer["value"], "{1, 2, 3}")
        self.assertEqual(s.parts(buffer), {"[0]": "1", "[1]": "2", "[2]": "3"})

        # The second call, from second(): its struct, and an argument set.
        c.request("continue", {"threadId": 1})
        self.assertEqual(s.stop()["reason"], "breakpoint")
        self.assertEqual([f[0] for f in s.frames()], ["scale", "second", "main"])
        self.assertEqual(s.frames()[1][1], marked_line("second"))
        self.assertEqual(s.locals(0)["factor"]["value"], "7")
        p = s.locals(1)["p"]
        self.assertEqual(p["type"], "struct pair")
        self.assertEqual(s.parts(p), {"low": "7", "high": "-2"})
        self.assertEqual(p["value"], "{low = 7, high = -2}")
        hover = s.evaluate("p", 1, "hover")
        self.assertEqual((hover["result"], hover["type"]), ("{low = 7, high = -2}", "struct pair"))
        self.assertGreater(hover["variablesReference"], 0)
        self.assertEqual(s.locals(1)["wide"]["type"], "long (optimised out here)")
        self.assertEqual(s.evaluate("base")["result"], "-2")
        self.assertEqual(s.evaluate("p.high", 1)["result"], "-2")
        self.assertRegex(s.evaluate("SP")["result"], "^0x[0-9a-f]{2}$")
        locals_reference = next(x["variablesReference"] for x in c.request("scopes", {"frameId": 0})["scopes"]
                                if x["name"] == "Locals")
        with self.assertRaisesRegex(DapError, "out of range"):
            c.request("setVariable", {"variablesReference": locals_reference, "name": "base", "value": "40000"})
        c.request("setVariable", {"variablesReference": locals_reference, "name": "base", "value": "10"})

        # By line: over, out to the caller, in.
        c.request("setBreakpoints", {"source": {"path": SOURCE}, "breakpoints": []})
        c.request("next", {"threadId": 1})
        self.assertEqual(s.stop()["reason"], "step")
        self.assertEqual(s.frames()[0], ("scale", marked_line("scale") + 1))
        c.request("stepOut", {"threadId": 1})
        s.stop()
        self.assertEqual(s.frames()[0], ("second", marked_line("second")))
        c.request("next", {"threadId": 1})
        s.stop()
        c.request("next", {"threadId": 1})
        s.stop()
        self.assertEqual(s.frames()[0][0], "main")
        self.assertEqual(s.evaluate("results[1]")["result"], "71")  # 10 * 7 + (70000 >> 16)
        self.assertEqual(s.evaluate("results", 0, "hover")["result"], "{197, 71, 0}")

        # A data breakpoint on P1.
        info = c.request("dataBreakpointInfo", {"name": "P1"})
        self.assertEqual(info["dataId"], "sfr:0x90")
        self.assertEqual(c.request("setDataBreakpoints", {"breakpoints": [{"dataId": info["dataId"]}]})
                         ["breakpoints"][0]["verified"], True)
        c.request("continue", {"threadId": 1})
        stopped = s.stop()
        self.assertEqual(stopped["reason"], "data breakpoint")
        self.assertIn("0xff -> 0x03", stopped["description"])
        # It stops after the write, the port line's last instruction.
        self.assertEqual(s.frames()[0], ("main", marked_line("port") + 1))

        # Memory of each space, the variables' references into it.
        _, sfr = s.read("sfr:0x90", 1)
        self.assertEqual(sfr, [3])
        buffer_reference = s.locals(0)["buffer"]["memoryReference"]
        self.assertTrue(buffer_reference.startswith("iram:"))
        _, buffer = s.read(buffer_reference, 3)
        self.assertEqual(buffer, [1, 2, 3])
        results_reference = s.evaluate("results")["memoryReference"]
        self.assertTrue(results_reference.startswith("xram:"))
        _, results = s.read(results_reference, 4)
        self.assertEqual(results, [197, 0, 71, 0])
        body, iram_top = s.read("iram:0x7e", 4)
        self.assertEqual((len(iram_top), body["unreadableBytes"]), (2, 2))
        c.request("writeMemory", {"memoryReference": "iram:0x7e", "data": base64.b64encode(b"\x12\x34").decode()})
        self.assertEqual(s.read("iram:0x7e", 2)[1], [0x12, 0x34])
        _, code = s.read("code", 3)

        # The disassembly around the pc, and of the first bytes.
        pc = c.frames()[0]["instructionPointerReference"]
        around = c.request("disassemble", {"memoryReference": pc, "instructionOffset": -2,
                                           "instructionCount": 5})["instructions"]
        self.assertEqual(len(around), 5)
        self.assertEqual(around[2]["address"], pc)
        self.assertEqual(around[2].get("line"), marked_line("port") + 1)
        addresses = [int(i["address"], 16) for i in around]
        self.assertEqual(addresses, sorted(addresses))
        start = c.request("disassemble", {"memoryReference": "code:0x0000", "instructionCount": 1})["instructions"]
        self.assertEqual(start[0]["instructionBytes"], " ".join("%02x" % b for b in code[:len(start[0]
                                                                 ["instructionBytes"].split())]))

        # To the end: the firmware waits in while (1) with interrupts off.
        c.request("setDataBreakpoints", {"breakpoints": []})
        c.request("continue", {"threadId": 1})
        self.assertEqual(c.event("exited")["body"]["exitCode"], 0)
        c.event("terminated")
        c.request("disconnect")
        self.assertEqual(c.process.wait(timeout=10), 0)

    def test_stepping_into_a_call_by_line(self):
        s, c = self.session, self.client
        s.start()
        c.request("setBreakpoints", {"source": {"path": SOURCE}, "breakpoints": [{"line": marked_line("main second")}]})
        c.request("configurationDone")
        s.stop()
        c.request("continue", {"threadId": 1})
        s.stop()
        c.request("stepIn", {"threadId": 1})
        self.assertEqual(s.stop()["reason"], "step")
        self.assertEqual(s.frames()[0][0], "second")
        self.assertEqual(s.frames()[1], ("main", marked_line("main second")))
        c.request("stepIn", {"threadId": 1, "granularity": "instruction"})
        s.stop()
        c.request("stepOut", {"threadId": 1})
        s.stop()
        self.assertEqual(s.frames()[0], ("main", marked_line("main second")))

        # The debug console takes the console's commands too.
        typed = lambda line: c.request("evaluate", {"expression": line, "context": "repl"})["result"]
        self.assertRegex(typed("regs"), r"^PC +0x[0-9a-f]{4}\n")
        self.assertRegex(typed("bt"), r"^#0  0x[0-9a-f]{4} in main at frames.c:%d$" % marked_line("main second"))
        self.assertTrue(typed("step 2").startswith("stepped 2"))
        self.assertEqual(s.stop()["reason"], "step")
        with self.assertRaisesRegex(DapError, "no variable nonsense"):
            typed("nonsense")

    def test_frames_and_references_are_taken_afresh_after_edits_and_loads(self):
        s, c = self.session, self.client
        s.start()
        placed = c.request("setBreakpoints", {"source": {"path": SOURCE}, "breakpoints": [
            {"line": marked_line("scale")}, {"line": marked_line("main second")}]})["breakpoints"]
        main = placed[1]["instructionReference"]
        c.request("configurationDone")
        s.stop()
        c.request("continue", {"threadId": 1})
        s.stop()
        self.assertEqual([f[0] for f in s.frames()], ["scale", "first", "main"])
        scopes = {x["name"]: x["variablesReference"] for x in c.request("scopes", {"frameId": 0})["scopes"]}

        # SP with nothing on the stack: one frame, and the references of the stop are gone.
        c.request("writeMemory", {"memoryReference": "sfr:0x81", "data": base64.b64encode(b"\x07").decode()})
        self.assertEqual([f[0] for f in s.frames()], ["scale"])
        with self.assertRaisesRegex(DapError, "not one of this stop"):
            c.request("variables", {"variablesReference": scopes["Locals"]})

        registers = next(x["variablesReference"] for x in c.request("scopes", {"frameId": 0})["scopes"]
                         if x["name"] == "Registers")
        c.request("setVariable", {"variablesReference": registers, "name": "PC", "value": main})
        self.assertEqual(s.frames(), [("main", marked_line("main second"))])

        # The same program with its lines in again.c: the frames are of its debug file.
        with tempfile.TemporaryDirectory() as folder:
            again = os.path.join(folder, "again.ihx")
            shutil.copyfile(IMAGE, again)
            with open(os.path.splitext(IMAGE)[0] + ".cdb") as cdb, open(os.path.join(folder, "again.cdb"), "w") as out:
                out.write(cdb.read().replace("$frames.c$", "$again.c$"))
            c.request("evaluate", {"expression": "load " + again, "context": "repl"})
        s.stop()
        self.assertEqual(c.frames()[0]["instructionPointerReference"], "0x0000")
        c.request("evaluate", {"expression": "set pc " + main, "context": "repl"})
        s.stop()
        shown = c.frames()
        self.assertEqual((shown[0]["name"], shown[0]["source"]["name"]), ("main", "again.c"))

    def test_instruction_breakpoints_and_the_models(self):
        s, c = self.session, self.client
        with self.assertRaisesRegex(DapError, 'is not "designed" or "at89c2051"'):
            s.start(model="AT89C2051")
        with self.assertRaisesRegex(DapError, "crystal"):
            c.request("launch", {"program": IMAGE, "model": "at89c2051", "crystal": 100})
        with self.assertRaisesRegex(DapError, "goes with the model at89c2051"):
            c.request("launch", {"program": IMAGE, "model": "designed", "crystal": 12000000})
        c.request("launch", {"program": IMAGE, "stopOnEntry": True, "model": "at89c2051", "crystal": 11059200})
        c.event("initialized")
        placed = c.request("setInstructionBreakpoints",
                           {"breakpoints": [{"instructionReference": "0x0003"}]})["breakpoints"]
        self.assertTrue(placed[0]["verified"])
        c.request("configurationDone")
        s.stop()
        c.request("continue", {"threadId": 1})
        stopped = s.stop()
        self.assertEqual(stopped["reason"], "instruction breakpoint")
        self.assertEqual(c.frames()[0]["instructionPointerReference"], "0x0003")
        # The part counts machine cycles as it runs.
        regs = c.request("evaluate", {"expression": "regs", "context": "repl"})["result"]
        self.assertRegex(regs, r"\ncycles [1-9][0-9]*$")

    def test_the_stack_overflow_filter_stops_as_an_exception(self):
        s, c = self.session, self.client
        capabilities = s.start(model="at89c2051")
        self.assertEqual([(f["filter"], f["default"]) for f in capabilities["exceptionBreakpointFilters"]],
                         [("stackOverflow", True)])
        placed = c.request("setExceptionBreakpoints", {"filters": ["stackOverflow", "nonesuch"]})["breakpoints"]
        self.assertEqual([b["verified"] for b in placed], [True, False])
        c.request("setBreakpoints", {"source": {"path": SOURCE}, "breakpoints": [{"line": marked_line("main first")}]})
        c.request("configurationDone")
        s.stop()
        c.request("continue", {"threadId": 1})
        self.assertEqual(s.stop()["reason"], "breakpoint")
        # SP one below the top of the part's RAM: the call to first() runs over it.
        c.request("evaluate", {"expression": "set sfr 0x81 0x7e", "context": "repl"})
        s.stop()  # the edit moved the machine: the editor fetches its frames again
        c.request("continue", {"threadId": 1})
        stopped = s.stop()
        self.assertEqual(stopped["reason"], "exception")
        self.assertTrue(stopped["description"].startswith("stack overflow: SP 0x80 is past the top of RAM (0x7f)"),
                        stopped["description"])
        # Off, the same call runs on.
        c.request("setExceptionBreakpoints", {"filters": []})
        c.request("evaluate", {"expression": "set sfr 0x81 0x7e", "context": "repl"})
        s.stop()
        c.request("next", {"threadId": 1, "granularity": "instruction"})
        self.assertNotEqual(s.stop()["reason"], "exception")

    def test_a_launch_plays_its_stimulus_on_the_part(self):
        """A 10 kHz clock on T0, counted by timer 0 as the firmware runs: one
        falling edge every 100 machine cycles at 12 MHz."""
        s, c = self.session, self.client
        with tempfile.TemporaryDirectory() as folder:
            bench = os.path.join(folder, "bench.txt")
            with open(bench, "w") as out:
                out.write("# T0 clocked\n0 clock t0 10000\n")
            bad = os.path.join(folder, "bad.txt")
            with open(bad, "w") as out:
                out.write("0 clock t0 10000\n0.5 pin t0 2\n")
            with self.assertRaisesRegex(DapError, "The argument 'stimulus' goes with the model at89c2051"):
                s.start(stimulus=bench)
            with self.assertRaisesRegex(DapError, "bad.txt:2: expected 0, 1 or free after the pin, found \"2\""):
                c.request("launch", {"program": IMAGE, "model": "at89c2051", "stimulus": bad})
            c.request("launch", {"program": IMAGE, "stopOnEntry": True, "model": "at89c2051", "stimulus": bench})
        c.event("initialized")
        c.request("configurationDone")
        s.stop()
        s.write("sfr:0x89", bytes([0x05]))  # TMOD: timer 0 counts T0
        s.write("sfr:0x88", bytes([0x10]))  # TCON: TR0
        c.request("evaluate", {"expression": "step 20000", "context": "repl"})
        s.stop()
        regs = c.request("evaluate", {"expression": "regs", "context": "repl"})["result"]
        cycles = int(regs.rsplit("cycles ", 1)[1].split()[0])
        _, counts = s.read("sfr:0x8a", 3)
        counted = counts[0] | counts[2] << 8
        self.assertGreater(cycles, 20000)
        self.assertLessEqual(abs(counted - (cycles + 50) // 100), 1, (counted, cycles))

    def test_the_coverage_written_at_disconnect(self):
        """scale() ran twice, first() and second() once each, from launch to
        disconnect; the image itself is no place for the tracefile."""
        s, c = self.session, self.client
        with tempfile.TemporaryDirectory() as folder:
            tracefile = os.path.join(folder, "frames.info")
            with self.assertRaisesRegex(DapError, "Cannot write the coverage file"):
                s.start(coverage=IMAGE)
            c.request("launch", {"program": IMAGE, "stopOnEntry": True, "coverage": tracefile})
            c.event("initialized")
            c.request("configurationDone")
            s.stop()
            c.request("evaluate", {"expression": "step 20000", "context": "repl"})
            s.stop()
            c.request("disconnect")
            with open(tracefile) as written:
                text = written.read()
        for expected in ("FNDA:2,scale\n", "FNDA:1,first\n", "FNDA:1,second\n", "FNDA:1,main\n",
                         "DA:%d,2\n" % marked_line("scale"), "end_of_record\n"):
            self.assertIn(expected, text)

    def test_disassembly_around_an_address_has_exactly_the_rows_asked(self):
        """As VS Code's disassembly view asks: 400 rows with the pc on row 200,
        rows with no instruction before address 0 and past 0xffff."""
        s, c = self.session, self.client
        s.start()
        c.request("setBreakpoints", {"source": {"path": SOURCE}, "breakpoints": [{"line": marked_line("scale")}]})
        c.request("configurationDone")
        s.stop()
        entry = c.frames()[0]["instructionPointerReference"]
        c.request("continue", {"threadId": 1})
        s.stop()
        in_scale = c.frames()[0]["instructionPointerReference"]
        for reference, offset, count, row in [(entry, -200, 400, 200), (in_scale, -200, 400, 200),
                                              (in_scale, -3, 7, 3), (in_scale, -200, 50, None),
                                              ("0xfffe", -1, 400, 1), ("0xfff0", 10, 400, None)]:
            with self.subTest(reference=reference, offset=offset, count=count):
                rows = c.request("disassemble", {"memoryReference": reference, "instructionOffset": offset,
                                                 "instructionCount": count})["instructions"]
                self.assertEqual(len(rows), count)
                if row is not None:
                    self.assertEqual(rows[row]["address"], reference)
                code = [r for r in rows if r.get("presentationHint") != "invalid"]
                self.assertTrue(all(r["address"] == "-1" for r in rows if r not in code))
                # One run of code, each instruction where the last ended.
                first = rows.index(code[0]) if code else len(rows)
                self.assertEqual(rows[first:first + len(code)], code)
                ends = [int(r["address"], 16) + len(r["instructionBytes"].split()) for r in code]
                self.assertEqual([int(r["address"], 16) for r in code[1:]], ends[:-1])
                if code and first > 0:  # read back to the reset vector
                    self.assertEqual(code[0]["address"], "0x0000")
                if ends and ends[-1] > 0xffff:
                    self.assertEqual(ends[-1], 0x10000)
        # The rows read back carry the functions' labels too.
        rows = c.request("disassemble", {"memoryReference": in_scale, "instructionOffset": -200,
                                         "instructionCount": 201})["instructions"]
        self.assertIn("scale", [r.get("symbol") for r in rows])

    def test_pause_and_a_client_that_goes_away_mid_run(self):
        s, c = self.session, self.client
        s.start_configured()
        # Interrupts on: the final while (1) is no longer the end.
        s.write("sfr:0xa8", b"\x80")
        c.request("continue", {"threadId": 1})
        time.sleep(0.2)
        c.request("pause", {"threadId": 1})
        self.assertEqual(s.stop()["reason"], "pause")
        self.assertEqual(c.request("threads")["threads"], [{"id": 1, "name": "8051"}])
        c.request("continue", {"threadId": 1})
        time.sleep(0.2)
        self.assertIsNone(c.process.poll())
        self.assertEqual(c.request("threads")["threads"][0]["id"], 1)  # answered while running
        with self.assertRaisesRegex(DapError, "running"):
            c.request("stackTrace", {"threadId": 1})
        c.process.stdin.close()
        self.assertEqual(c.process.wait(timeout=10), 0)

    def test_a_pause_sent_right_behind_a_step_stops_it(self):
        c = self.client
        # From the reset, a return never comes: only the pause can end the step.
        _, _, _, step_out, pause = c.send_together(
            ("initialize", {"adapterID": "vardek"}), ("launch", {"program": IMAGE, "stopOnEntry": True}),
            ("configurationDone", None), ("stepOut", {"threadId": 1}), ("pause", {"threadId": 1}))
        self.assertEqual(self.session.stop()["reason"], "entry")
        self.assertTrue(c.response(step_out)["success"])
        self.assertEqual(self.session.stop()["reason"], "pause")
        self.assertTrue(c.response(pause)["success"])

    def test_a_line_step_through_code_without_lines_can_be_paused(self):
        s, c = self.session, self.client
        s.start_configured()
        s.write("code:0x00f0", b"\x80\xfe")
        c.request("evaluate", {"expression": "set pc 0xf0", "context": "repl"})  # sjmp . where no line starts
        s.stop()
        for step in ("stepIn", "next"):
            with self.subTest(step):
                c.send_together((step, {"threadId": 1}), ("pause", {"threadId": 1}))
                self.assertEqual(s.stop()["reason"], "pause")
                self.assertEqual(c.frames()[0]["instructionPointerReference"], "0x00f0")

    def test_requests_are_answered_while_a_request_runs_the_firmware(self):
        s, c = self.session, self.client
        s.start_configured()
        # A run without end from the debug console, into the final while (1).
        run = c.send("evaluate", {"expression": "run", "context": "repl"})
        self.assertEqual(c.request("threads")["threads"][0]["id"], 1)
        placed = c.request("setBreakpoints", {"source": {"path": SOURCE},
                                              "breakpoints": [{"line": marked_line("port") + 1}]})
        # The breakpoint set meanwhile stops the run.
        reply = c.response(run)
        self.assertTrue(reply["success"], reply)
        self.assertTrue(reply["body"]["result"].startswith("breakpoint %d," % placed["breakpoints"][0]["id"]),
                        reply["body"]["result"])
        s.stop()

    def test_a_failed_set_breakpoints_request_changes_nothing(self):
        s, c = self.session, self.client
        s.start()
        line = marked_line("scale")
        c.request("setBreakpoints", {"source": {"path": SOURCE}, "breakpoints": [{"line": line}]})
        c.request("setInstructionBreakpoints", {"breakpoints": [{"instructionReference": "0x0003"}]})
        c.request("setDataBreakpoints", {"breakpoints": [{"dataId": "sfr:0x90"}]})
        typed = lambda line: c.request("evaluate", {"expression": line, "context": "repl"})["result"]
        c.request("configurationDone")
        s.stop()
        before = typed("info break")
        self.assertEqual(len(before.splitlines()), 3, before)
        source = {"path": SOURCE}
        for command, arguments, error in [
                ("setBreakpoints", {"source": source, "breakpoints": [{"line": line}, {"line": 1.5}]},
                 "not a whole number"),
                ("setBreakpoints", {"source": source, "breakpoints": [{"line": line}, {"line": 0}]}, "outside 1"),
                ("setBreakpoints", {"source": source, "breakpoints": {"line": line}}, "not a list"),
                ("setBreakpoints", {"source": source, "breakpoints": [{"line": line}, 7]}, "not an object"),
                ("setInstructionBreakpoints", {"breakpoints": [{"instructionReference": "0x0010"},
                                                               {"instructionReference": "nowhere"}]}, "names no memory"),
                ("setInstructionBreakpoints", {"breakpoints": [{"instructionReference": "0x0010", "offset": "x"}]},
                 "not a whole number"),
                ("setInstructionBreakpoints", {"breakpoints": {}}, "not a list"),
                ("setDataBreakpoints", {"breakpoints": [{"dataId": "iram:0x30"}, {"dataId": 5}]}, "not a string"),
                ("setDataBreakpoints", {"breakpoints": [{"dataId": "iram:0x30"}, {}]}, "'dataId' is missing")]:
            with self.subTest(command=command, arguments=arguments):
                with self.assertRaisesRegex(DapError, error):
                    c.request(command, arguments)
                self.assertEqual(typed("info break"), before)
        # An absent list clears the file's breakpoints, as the protocol has it.
        c.request("setBreakpoints", {"source": source})
        self.assertEqual(len(typed("info break").splitlines()), 2)

    def test_breakpoints_the_editor_set_and_another_front_end_deleted(self):
        """The debug console (or the window) deletes what the editor set: the
        editor's next request of each kind replaces the rest, and passes over
        the deleted one."""
        s, c = self.session, self.client
        s.start_configured()
        typed = lambda line: c.request("evaluate", {"expression": line, "context": "repl"})["result"]
        source = {"path": SOURCE}
        kinds = [("setBreakpoints", lambda line: {"source": source, "breakpoints": [{"line": line}]},
                  marked_line("scale"), marked_line("first")),
                 ("setInstructionBreakpoints", lambda at: {"breakpoints": [{"instructionReference": at}]},
                  "0x0003", "0x0006"),
                 ("setDataBreakpoints", lambda data: {"breakpoints": [{"dataId": data}]}, "sfr:0x90", "iram:0x30")]
        for command, arguments, first, _ in kinds:
            c.request(command, arguments(first))
        # The console's own breakpoint stays through all of it.
        own = typed("break 0x0010")
        for command, arguments, first, then in kinds:
            with self.subTest(command):
                number = c.request(command, arguments(first))["breakpoints"][0]["id"]
                self.assertEqual(typed("delete %d" % number), "deleted %d" % number)
                placed = c.request(command, arguments(then))["breakpoints"]
                self.assertTrue(placed[0]["verified"], placed)
                c.request(command, arguments(then))
        listed = typed("info break").splitlines()
        self.assertEqual(len(listed), 4, listed)
        self.assertTrue(own.startswith("breakpoint %s " % listed[0].split()[0]), (own, listed))

    def test_numbers_and_errors_are_answered_as_they_are(self):
        s, c = self.session, self.client
        s.start_configured()
        with self.assertRaisesRegex(DapError, "0x110 is outside iram"):
            c.request("readMemory", {"memoryReference": "iram:0x110", "count": 1})
        with self.assertRaisesRegex(DapError, "'line' is 18446744073709551615, outside"):
            c.request("setBreakpoints", {"source": {"path": SOURCE}, "breakpoints": [{"line": 2 ** 64 - 1}]})
        c.seq = 2 ** 64 - 1
        self.assertEqual(c.response(c.send("threads"))["request_seq"], 2 ** 64 - 1)
        c.seq = 100
        for data in ("A", "====AAAA", "AAE=C", "AB==", "AA=A"):
            with self.subTest(data=data):
                with self.assertRaisesRegex(DapError, "not base64"):
                    c.request("writeMemory", {"memoryReference": "iram:0x30", "data": data})
        self.assertEqual(c.request("writeMemory", {"memoryReference": "iram:0x30", "data": "AAE="})["bytesWritten"], 2)
        # A console command that fails is a failed request.
        with self.assertRaisesRegex(DapError, "The step count 0 is out of range"):
            c.request("evaluate", {"expression": "step 0", "context": "repl"})
        with self.assertRaisesRegex(DapError, "NUL character"):
            c.request("evaluate", {"expression": "load %s\0junk" % IMAGE, "context": "repl"})


def is_output(category):
    return lambda m: m.get("type") == "event" and m.get("event") == "output" and m["body"]["category"] == category


def firmware_text(client, until):
    """The firmware's output events read on until their text ends with `until`."""
    text = ""
    while not text.endswith(until):
        text += client.wait_for(is_output("stdout"))["body"]["output"]
    return text


class SerialPortTest(unittest.TestCase):
    """The AT89C2051's serial port in the debug console: what the firmware
    sends comes as output events, running or stopped, each byte once, and
    a line typed with '>' goes to RXD."""

    def setUp(self):
        if not PART_IMAGES:
            self.skipTest("the SDCC part programs are not built")
        self.client = DapClient([VARDEK, "--dap"])
        self.client.request("initialize", {"adapterID": "vardek"})

    def tearDown(self):
        self.client.kill()

    def launch(self, image, **more):
        self.client.request("launch", dict({"program": PART_IMAGES[image], "model": "at89c2051",
                                            "crystal": 11059200}, **more))
        self.client.event("initialized")
        self.client.request("configurationDone")

    def test_a_polled_printf_reaches_the_debug_console_once(self):
        c = self.client
        self.launch("polled_printf")
        self.assertEqual(firmware_text(c, "\n"), "ding 2051 dong\n")
        c.event("exited")
        c.event("terminated")
        rate = [m["body"]["output"] for m in c.pending if is_output("console")(m) and "8N1" in m["body"]["output"]]
        self.assertEqual(rate, ["9600 8N1\n"])
        self.assertFalse([m for m in c.pending if is_output("stdout")(m)], "sent twice")

    def test_an_echo_answers_the_lines_typed_running_or_stopped(self):
        c = self.client
        self.launch("serial_echo", stopOnEntry=True)
        c.event("stopped")
        typed = lambda line: c.request("evaluate", {"expression": line, "context": "repl"})["result"]
        # Stopped, a console command runs the firmware: its greeting comes.
        self.assertTrue(typed("step 20000").startswith("stepped"))
        self.assertEqual(firmware_text(c, "ready\n"), "ready\n")
        c.event("stopped")
        # Running, a line goes to RXD with its escapes, and comes back in upper case.
        c.request("continue", {"threadId": 1})
        self.assertEqual(typed(r">ok\x21\n"), "queued 4 bytes for RXD, 4 waiting")
        self.assertEqual(firmware_text(c, "\n"), "OK!\n")
        c.request("pause", {"threadId": 1})
        c.event("stopped")
        # Stopped, the line waits for the firmware to run.
        self.assertEqual(typed(">  x"), "queued 3 bytes for RXD, 3 waiting")
        c.request("continue", {"threadId": 1})
        self.assertEqual(firmware_text(c, "X"), "  X")
        with self.assertRaisesRegex(DapError, "escape C does not know"):
            typed(r">\q")

    def test_the_designed_machine_has_no_port_to_send_to(self):
        self.client.request("launch", {"program": IMAGE})
        with self.assertRaisesRegex(DapError, "the designed machine has none"):
            self.client.request("evaluate", {"expression": ">a", "context": "repl"})


def proc_numbers(pid, name, field):
    """A field of /proc/PID/NAME, "Field: 1234 kB" or "field: 1234"."""
    with open("/proc/%d/%s" % (pid, name)) as numbers:
        for line in numbers:
            key, _, value = line.partition(":")
            if key == field:
                return int(value.split()[0])
    raise KeyError(field)


class ClientThatStopsReadingTest(unittest.TestCase):
    """A client writes readMemory requests of 64 KiB each and never reads
    the answers: the adapter stops reading in turn, so what it has read and
    what it holds stay bounded, however much the client sends."""

    REQUEST_BYTES = 32 << 20  # about 240,000 requests, 20 GB of answers
    MOST_READ = 8 << 20
    MOST_RESIDENT_KB = 256 << 10

    def test_the_adapter_stops_reading_and_its_memory_stays_bounded(self):
        client = DapClient([VARDEK, "--dap"], timeout=30)
        try:
            client.request("initialize", {"adapterID": "vardek"})
            client.request("launch", {"program": IMAGE, "stopOnEntry": True})
            client.request("configurationDone")
            client.event("stopped")
            first_seq = client.seq
            requests = []
            size = 0
            while size < self.REQUEST_BYTES:
                _, data = client.framed("readMemory", {"memoryReference": "xram:0x0000", "count": 65536})
                requests.append(data)
                size += len(data)
            pid = client.process.pid
            read_before = proc_numbers(pid, "io", "rchar")

            def write_all():
                try:
                    client.send_raw(b"".join(requests))
                except (BrokenPipeError, ValueError):
                    pass  # the adapter was stopped

            writer = threading.Thread(target=write_all, daemon=True)
            writer.start()
            # Until the adapter reads no more (or has read everything).
            last, unchanged = -1, 0
            while writer.is_alive() and unchanged < 12:
                time.sleep(0.25)
                read = proc_numbers(pid, "io", "rchar") - read_before
                unchanged = unchanged + 1 if read == last else 0
                last = read
                self.assertLess(read, self.MOST_READ)
            self.assertTrue(writer.is_alive(), "the adapter read all %d bytes" % size)
            self.assertLess(proc_numbers(pid, "status", "VmHWM"), self.MOST_RESIDENT_KB)

            # Read again, the client gets its answers in order.
            for seq in range(first_seq, first_seq + 50):
                reply = client.response(seq)
                self.assertTrue(reply["success"], reply)
                self.assertEqual(reply["body"]["unreadableBytes"], 0)
        finally:
            client.kill()


def frame(content):
    return b"Content-Length: %d\r\n\r\n" % len(content) + content


class MalformedMessageTest(unittest.TestCase):
    """Each is answered with an error response, and the session goes on.
    After a bad header the adapter finds its feet at the next one, so each
    such case is followed by a whole message."""

    @staticmethod
    def cases():
        return [
        ("before initialize", frame(b'{"seq":1,"type":"request","command":"threads"}'), "must be initialize"),
        ("initialize", frame(b'{"seq":2,"type":"request","command":"initialize","arguments":{}}'), None),
        ("bad JSON", frame(b'{"seq":3,"type":"request",'), "not valid JSON"),
        ("not an object", frame(b"[1,2]"), "not an object"),
        ("no Content-Length", b"Content-Type: x\r\n\r\n{}", "without a Content-Length"),
        ("unknown command", frame(b'{"seq":4,"type":"request","command":"fly"}'), "not one vardek knows"),
        ("Content-Length not a number", b"Content-Length: ten\r\n\r\n{}", "not a number"),
        ("not a request", frame(b'{"seq":5,"type":"event","event":"x"}'), "not a request"),
        ("huge Content-Length", b"Content-Length: 99999999999999\r\n\r\n{...}", "longer than"),
        ("no seq", frame(b'{"type":"request","command":"threads"}'), "no seq"),
        ("seq not a number", frame(b'{"seq":"x","type":"request","command":"threads"}'), "no seq"),
        ("header too long", b"X: " + b"a" * 9000, "header block is longer"),
        ("launch without program", frame(b'{"seq":6,"type":"request","command":"launch","arguments":{}}'),
         "'program' is missing"),
        ("arguments not an object", frame(b'{"seq":7,"type":"request","command":"launch","arguments":3}'),
         "not an object"),
        ("stackTrace before launch", frame(b'{"seq":8,"type":"request","command":"stackTrace"}'), "launched"),
        ("launch of a missing file", frame(b'{"seq":9,"type":"request","command":"launch",'
                                           b'"arguments":{"program":"/nonexistent/x.ihx"}}'), "x.ihx"),
        ("launch of a path with a NUL", frame(json.dumps({"seq": 9, "type": "request", "command": "launch",
                                                          "arguments": {"program": IMAGE + "\0junk"}}).encode()),
         "'program' holds a NUL character"),
        ("launch", frame(('{"seq":10,"type":"request","command":"launch","arguments":{"program":"%s"}}'
                          % IMAGE).encode()), None),
        ("continue before configurationDone", frame(b'{"seq":11,"type":"request","command":"continue"}'),
         "configurationDone"),
        ("setBreakpoints without source", frame(b'{"seq":12,"type":"request","command":"setBreakpoints",'
                                                b'"arguments":{}}'), "'source' is missing"),
        ("a line that is not a number", frame(b'{"seq":13,"type":"request","command":"setBreakpoints",'
                                              b'"arguments":{"source":{"path":"frames.c"},'
                                              b'"breakpoints":[{"line":"x"}]}}'), "not a whole number"),
        ("readMemory of no space", frame(b'{"seq":14,"type":"request","command":"readMemory",'
                                         b'"arguments":{"memoryReference":"flash:0","count":1}}'), "names no memory"),
        ("readMemory too long", frame(b'{"seq":15,"type":"request","command":"readMemory",'
                                      b'"arguments":{"memoryReference":"xram","count":99999999}}'), "outside"),
        ("variables of no reference", frame(b'{"seq":16,"type":"request","command":"variables",'
                                            b'"arguments":{"variablesReference":99}}'), "not one of this stop"),
        ("threads still answered", frame(b'{"seq":17,"type":"request","command":"threads"}'), None),
    ]

    def test_a_table_of_malformed_messages(self):
        client = DapClient([VARDEK, "--dap"], timeout=10)
        try:
            for name, data, error in self.cases():
                with self.subTest(name):
                    client.send_raw(data)
                    reply = client.wait_for(lambda m: m.get("type") == "response")
                    if error is None:
                        self.assertTrue(reply["success"], reply)
                    else:
                        self.assertFalse(reply["success"], reply)
                        self.assertIn(error, reply["message"])
            client.send("disconnect")
            self.assertEqual(client.process.wait(timeout=10), 0)
        finally:
            client.kill()

    def test_a_header_with_bare_line_feeds_is_a_header(self):
        client = DapClient([VARDEK, "--dap"], timeout=10)
        try:
            threads = b'{"seq":2,"type":"request","command":"threads"}'
            client.send_raw(frame(b'{"seq":1,"type":"request","command":"initialize"}') +
                            b"Content-Length: %d\n\n" % len(threads) + threads)
            client.seq = 3
            client.send("threads")
            for seq in (1, 2, client.seq - 1):
                self.assertTrue(client.response(seq)["success"], seq)
        finally:
            client.kill()

    def test_end_of_input_in_the_middle_of_a_message(self):
        process = subprocess.Popen([VARDEK, "--dap"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        out, _ = process.communicate(b"Content-Length: 100\r\n\r\n{\"seq\":1", timeout=10)
        self.assertEqual((process.returncode, out), (0, b""))


if __name__ == "__main__":
    VARDEK, IMAGE, SOURCE = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    if len(sys.argv) > 4:
        PART_IMAGES.update(polled_printf=os.path.join(sys.argv[4], "polled_printf.bin"),
                           serial_echo=os.path.join(sys.argv[4], "serial_echo.bin"))
    unittest.main(argv=sys.argv[:1], verbosity=2)
