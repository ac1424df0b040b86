#!/usr/bin/env python3
"""A small Debug Adapter Protocol client for vardek --dap.

As a module: DapClient starts the adapter and sends requests, waiting for
their responses and for events, each with a time limit.

As a program: one session on an image built with SDCC's --debug, printed
as it goes:

    tools/dap_client.py [--vardek PATH] [--window] IMAGE FILE.c:LINE [STEPS]

It stops at the breakpoint, shows the call stack and each frame's locals,
steps over STEPS lines (1), continues and disconnects. With --window,
vardek's window shows the same session and plays the firmware's sound.
"""
import argparse
import json
import os
import select
import subprocess
import sys
import time


class DapError(Exception):
    pass


def marked_line(path, mark):
    """The number of the line of the C file `path` marked /* line: MARK */."""
    with open(path) as source:
        for number, text in enumerate(source, 1):
            if "line: %s " % mark in text:
                return number
    raise DapError("no line of %s is marked %s" % (path, mark))


class DapClient:
    def __init__(self, command, timeout=20.0):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.timeout = timeout
        self.seq = 1
        self.buffer = b""
        self.pending = []  # messages read but not yet asked for

    # --------------------------------------------------------------- wire
    def send_raw(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def framed(self, command, arguments=None):
        """The next request's seq and its bytes, framed, for send_raw."""
        message = {"seq": self.seq, "type": "request", "command": command}
        if arguments is not None:
            message["arguments"] = arguments
        self.seq += 1
        body = json.dumps(message).encode()
        return message["seq"], b"Content-Length: %d\r\n\r\n" % len(body) + body

    def send(self, command, arguments=None):
        seq, data = self.framed(command, arguments)
        self.send_raw(data)
        return seq

    def send_together(self, *requests):
        """(command, arguments) pairs in one write, as a client that does
        not wait for the answers sends them; their seqs."""
        framed = [self.framed(*request) for request in requests]
        self.send_raw(b"".join(data for _, data in framed))
        return [seq for seq, _ in framed]

    def _read_message(self, deadline):
        while True:
            end = self.buffer.find(b"\r\n\r\n")
            if end >= 0:
                header = self.buffer[:end].decode()
                length = int(header.split(":", 1)[1])
                if len(self.buffer) >= end + 4 + length:
                    body = self.buffer[end + 4:end + 4 + length]
                    self.buffer = self.buffer[end + 4 + length:]
                    return json.loads(body)
            left = deadline - time.monotonic()
            if left <= 0:
                raise DapError("no message from the adapter in time")
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    raise DapError("the adapter closed its output")
                self.buffer += chunk

    def wait_for(self, match, timeout=None):
        """The first message, read or pending, for which match() is true."""
        for i, message in enumerate(self.pending):
            if match(message):
                return self.pending.pop(i)
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            message = self._read_message(deadline)
            if match(message):
                return message
            self.pending.append(message)

    def response(self, seq):
        return self.wait_for(lambda m: m.get("type") == "response" and m.get("request_seq") == seq)

    def event(self, name, timeout=None):
        return self.wait_for(lambda m: m.get("type") == "event" and m.get("event") == name, timeout)

    def request(self, command, arguments=None):
        """The body of a successful response; DapError with its message otherwise."""
        reply = self.response(self.send(command, arguments))
        if not reply.get("success"):
            raise DapError("%s: %s" % (command, reply.get("message")))
        return reply.get("body", {})

    def close(self):
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        status = self.process.wait(timeout=self.timeout)
        self.process.stdout.close()
        return status

    def kill(self):
        self.process.kill()
        self.process.wait()
        for pipe in (self.process.stdin, self.process.stdout):
            try:
                pipe.close()
            except BrokenPipeError:
                pass

    # --------------------------------------------------------------- views
    def frames(self):
        return self.request("stackTrace", {"threadId": 1})["stackFrames"]

    def locals(self, frame_id):
        scopes = self.request("scopes", {"frameId": frame_id})["scopes"]
        reference = next(s["variablesReference"] for s in scopes if s["name"] == "Locals")
        return self.request("variables", {"variablesReference": reference})["variables"]


def print_stop(client, stopped):
    body = stopped["body"]
    print("stopped (%s): %s" % (body["reason"], body.get("description", "")))
    for frame in client.frames():
        print("  #%d %s at %s:%d (pc %s)" % (frame["id"], frame["name"], frame.get("source", {}).get("name", "?"),
                                            frame["line"], frame["instructionPointerReference"]))
        for variable in client.locals(frame["id"]):
            print("      %s = %s  [%s]" % (variable["name"], variable["value"], variable["type"]))


def main():
    parser = argparse.ArgumentParser(description="One scripted session with vardek --dap.")
    parser.add_argument("--vardek", default="vardek", help="the vardek program (vardek)")
    parser.add_argument("--window", action="store_true", help="open vardek's window too")
    parser.add_argument("image")
    parser.add_argument("breakpoint", help="FILE.c:LINE")
    parser.add_argument("steps", nargs="?", type=int, default=1)
    options = parser.parse_args()
    source, _, line = options.breakpoint.rpartition(":")

    client = DapClient([options.vardek, "--dap"] + (["--window"] if options.window else []))
    client.request("initialize", {"adapterID": "vardek", "clientID": "dap_client.py"})
    client.request("launch", {"program": os.path.abspath(options.image), "stopOnEntry": False})
    client.event("initialized")
    placed = client.request("setBreakpoints", {"source": {"path": os.path.abspath(source)},
                                               "breakpoints": [{"line": int(line)}]})["breakpoints"][0]
    print("breakpoint at line %s: %s" % (line, placed.get("line", placed.get("message"))))
    client.request("configurationDone")
    print_stop(client, client.event("stopped"))
    for _ in range(options.steps):
        client.request("next", {"threadId": 1})
        print_stop(client, client.event("stopped"))
    client.request("setBreakpoints", {"source": {"path": os.path.abspath(source)}, "breakpoints": []})
    client.request("continue", {"threadId": 1})
    try:
        client.event("exited", timeout=5)
        print("the firmware ended")
    except DapError:
        client.request("pause", {"threadId": 1})
        print_stop(client, client.event("stopped"))
    client.request("disconnect")
    return client.close()


if __name__ == "__main__":
    sys.exit(main())
