#!/usr/bin/env python3
"""Runs a BASIC example as the demo host does and answers it as the terminal
would, so that its whole output, drawings included, can be compared.

usage: feed_examples.py RENDER_TOOL EXAMPLE.bas OUTPUT

bwBASIC runs the example on a pseudo terminal (echo on, as behind the demo
host's socat). Whenever it has been quiet for a moment, everything it wrote
so far goes through the Linux render tool (--online), and the replies the
terminal would have sent that are new since the last time are typed back.
It ends when the program ends, or when it stays quiet with nothing to
answer; OUTPUT receives every byte the program wrote.
"""
import json
import os
import pty
import select
import signal
import subprocess
import sys
import time

QUIET = 0.3        # seconds without output before answering
GIVE_UP = 2.0      # seconds of quiet with nothing left to answer
LIMIT = 30.0       # seconds for the whole example


def replies_for(render, output):
    run = subprocess.run([render, "--online", "--no-trace", "--json", "-", "-"], input=output,
                         capture_output=True, check=True)
    return bytes.fromhex(json.loads(run.stdout)["replies"])


def main():
    render, example, out_path = sys.argv[1:4]
    folder, name = os.path.split(os.path.abspath(example))
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execvp("bwbasic", ["bwbasic", name])
    output = bytearray()
    sent = 0
    start = last = time.monotonic()
    try:
        while time.monotonic() - start < LIMIT:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(fd, 65536)
                except OSError:
                    break  # the program ended
                if not chunk:
                    break
                output += chunk
                last = time.monotonic()
                continue
            quiet = time.monotonic() - last
            if quiet < QUIET:
                continue
            replies = replies_for(render, bytes(output))
            if len(replies) > sent:
                os.write(fd, replies[sent:])
                sent = len(replies)
                last = time.monotonic()
            elif quiet > GIVE_UP:
                break
    finally:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
    with open(out_path, "wb") as f:
        f.write(output)
    print(f"{name}: {len(output)} bytes, {sent} reply bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
