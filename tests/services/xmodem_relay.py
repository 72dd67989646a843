#!/usr/bin/env python3
"""A line between the terminal (this program's standard input and output)
and an XMODEM peer (a command run on a socket pair), which can
pace the bytes to a baud rate and inject one fault.

  xmodem_relay.py [--rate BAUD] [--fault KIND] [--at N] [--peer-sends] -- COMMAND...

--peer-sends: the peer is the sender (sx); else the terminal is. The fault
acts on the sender's stream once N of its bytes have passed (default 600):
  drop     one byte is lost
  flip     one bit of one byte is flipped
  dup      the next whole block goes twice
  stall    nothing moves either way for 15 s
  kill     the peer is killed (SIGKILL) and the line stays open, silent
  hangup   the peer is killed and the line closes
  cancel   the peer is interrupted (SIGINT): lrzsz then cancels with CANs
"""
import argparse
import os
import select
import signal
import socket
import subprocess
import sys
import termios
import time
import tty

ap = argparse.ArgumentParser()
ap.add_argument("--rate", type=int, default=0)
ap.add_argument("--fault", default="none")
ap.add_argument("--at", type=int, default=600)
ap.add_argument("--peer-sends", action="store_true")
ap.add_argument("command", nargs=argparse.REMAINDER)
a = ap.parse_args()
cmd = a.command[1:] if a.command and a.command[0] == "--" else a.command

# The peer's end is a socket pair, not a terminal: lrzsz flushes its
# terminal's queues as it exits, which would throw away its last bytes (the
# CANs of a cancel) before they were read.
ours, theirs = socket.socketpair()
peer = subprocess.Popen(cmd, stdin=theirs, stdout=theirs, close_fds=True)
theirs.close()
master = ours.fileno()
term_in, term_out = sys.stdin.fileno(), sys.stdout.fileno()
try:
    tty.setraw(term_in)
except termios.error:
    pass

state = {"passed": 0, "done": False, "crc": None, "dup": None}


def fault(data):
    """The sender's stream, with the fault applied once."""
    if a.fault == "none" or state["done"]:
        return data
    start = state["passed"]
    state["passed"] += len(data)
    if a.fault == "dup":
        # Looks for the next block start past the mark and repeats it whole.
        buf = state["dup"]
        if buf is None:
            if state["passed"] < a.at:
                return data
            for i, c in enumerate(data):
                if c in (1, 2):
                    state["dup"] = bytearray(data[i:])
                    return data[:i]
            return data
        buf += data
        size = 3 + (1024 if buf[0] == 2 else 128) + (2 if state["crc"] else 1)
        if len(buf) < size:
            return b""
        state["done"] = True
        return bytes(buf[:size]) + bytes(buf[:size]) + bytes(buf[size:])
    if state["passed"] <= a.at:
        return data
    i = max(0, a.at - start)
    state["done"] = True
    sys.stderr.write("relay: %s after %d bytes\n" % (a.fault, a.at))
    if a.fault == "drop":
        return data[:i] + data[i + 1:]
    if a.fault == "flip":
        return data[:i] + bytes([data[i] ^ 0x10]) + data[i + 1:]
    if a.fault == "stall":
        time.sleep(15)
    elif a.fault in ("kill", "hangup"):
        peer.kill()
        if a.fault == "hangup":
            os._exit(0)
    elif a.fault == "cancel":
        # lrzsz answers SIGINT with its CANs and ends; one that has not
        # ended a second later is ended for it, with the same CANs.
        peer.send_signal(signal.SIGINT)
        try:
            peer.wait(1)
        except subprocess.TimeoutExpired:
            sys.stderr.write("relay: the peer ignored SIGINT\n")
            peer.kill()
            write_all(term_out, b"\x18" * 8)
    return data


def pace(n):
    if a.rate:
        time.sleep(n * 10.0 / a.rate)


def write_all(fd, data):
    while data:
        try:
            n = os.write(fd, data)
        except BlockingIOError:
            select.select([], [fd], [])
            continue
        data = data[n:]


peer_open = True
chunk = 64 if a.rate else 4096
while True:
    fds = [term_in] + ([master] if peer_open else [])
    try:
        ready, _, _ = select.select(fds, [], [], 0.5)
    except InterruptedError:
        continue
    if term_in in ready:
        data = os.read(term_in, chunk)
        if not data:
            break
        if a.peer_sends and state["crc"] is None:
            if b"C" in data:
                state["crc"] = True
            elif b"\x15" in data:
                state["crc"] = False
        if not a.peer_sends:
            data = fault(data)
        pace(len(data))
        if peer_open:
            try:
                write_all(master, data)
            except OSError:
                pass  # the peer has gone: its last bytes are still to be read
    if peer_open and master in ready:
        try:
            data = os.read(master, chunk)
        except OSError:
            data = b""
        if not data:
            peer_open = False
            # The peer has gone: a killed one leaves the line silent, a
            # finished one ends the relay after its last bytes.
            if a.fault != "kill":
                break
            continue
        if not a.peer_sends and state["crc"] is None:
            if b"C" in data:
                state["crc"] = True
            elif b"\x15" in data:
                state["crc"] = False
        if a.peer_sends:
            data = fault(data)
        pace(len(data))
        write_all(term_out, data)
peer.wait()
