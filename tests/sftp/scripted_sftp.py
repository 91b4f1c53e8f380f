#!/usr/bin/python3
# An SFTP subsystem for sshd that answers as a test needs, for what OpenSSH's
# own will not do on demand. The mode (first argument):
#   plain      version 3 without extensions; REALPATH, STAT, LSTAT and RENAME
#              answered, every other request refused as unsupported
#   oversized  REALPATH answered with a packet longer than any server may send
#   badnames   REALPATH answered with a NAME claiming far more names than it holds
import struct
import sys

mode = sys.argv[1] if len(sys.argv) > 1 else "plain"
inp = sys.stdin.buffer
out = sys.stdout.buffer


def read_exact(n):
    data = b""
    while len(data) < n:
        chunk = inp.read(n - len(data))
        if not chunk:
            sys.exit(0)
        data += chunk
    return data


def string(b):
    return struct.pack(">I", len(b)) + b


def send(kind, body):
    packet = bytes([kind]) + body
    out.write(struct.pack(">I", len(packet)) + packet)
    out.flush()


def status(rid, code, text):
    send(101, struct.pack(">II", rid, code) + string(text) + string(b""))


folder_attrs = struct.pack(">IQIII", 0x1 | 0x4 | 0x8, 4096, 0o40755, 1700000000, 1700000000)

while True:
    length = struct.unpack(">I", read_exact(4))[0]
    packet = read_exact(length)
    kind = packet[0]
    if kind == 1:  # INIT
        send(2, struct.pack(">I", 3))
        continue
    rid = struct.unpack(">I", packet[1:5])[0]
    if kind == 16:  # REALPATH
        if mode == "oversized":
            out.write(struct.pack(">I", 0x7FFFFFF0) + bytes([104]) + struct.pack(">I", rid))
            out.flush()
        elif mode == "badnames":
            send(104, struct.pack(">II", rid, 1000000000) + string(b"/"))
        else:
            send(104, struct.pack(">II", rid, 1) + string(b"/srv") + string(b"") + struct.pack(">I", 0))
    elif kind in (7, 17):  # LSTAT, STAT
        send(105, struct.pack(">I", rid) + folder_attrs)
    elif kind == 18:  # RENAME
        status(rid, 0, b"Renamed")
    else:
        status(rid, 8, b"Not here")
