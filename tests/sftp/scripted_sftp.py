#!/usr/bin/python3
# An SFTP subsystem for sshd that answers as a test needs, for what OpenSSH's
# own will not do on demand. The mode (first argument):
#   plain      version 3 without extensions; REALPATH, STAT, LSTAT and RENAME
#              answered, every other request refused as unsupported
#   oversized  REALPATH answered with a packet longer than any server may send
#   badnames   REALPATH answered with a NAME claiming far more names than it holds
#   files      a whole version 3 server on the file system, without any
#              extension: RENAME never replaces, and there is no posix-rename
#   hashing    files, announcing check-file-name with md5 and sha256 and
#              answering it with the first of the client's algorithms it has
#   hashing-bare  as hashing, its answers without the leading "check-file"
#              (as some servers send them)
#   hashing-refused  as hashing, but refusing every check-file-name as
#              unsupported
import errno
import hashlib
import os
import stat as statmod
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


def u32(b, at):
    return struct.unpack(">I", b[at:at + 4])[0], at + 4


def u64(b, at):
    return struct.unpack(">Q", b[at:at + 8])[0], at + 8


def sstring(b, at):
    n, at = u32(b, at)
    return b[at:at + n], at + n


def attrs_of(st):
    return struct.pack(">IQIIIII", 0x1 | 0x2 | 0x4 | 0x8, st.st_size, st.st_uid, st.st_gid,
                       st.st_mode, int(st.st_atime), int(st.st_mtime))


def parse_attrs(b, at):
    flags, at = u32(b, at)
    a = {}
    if flags & 0x1:
        a["size"], at = u64(b, at)
    if flags & 0x2:
        _, at = u32(b, at)
        _, at = u32(b, at)
    if flags & 0x4:
        a["mode"], at = u32(b, at)
    if flags & 0x8:
        atime, at = u32(b, at)
        mtime, at = u32(b, at)
        a["times"] = (atime, mtime)
    if flags & 0x80000000:
        count, at = u32(b, at)
        for _ in range(count):
            _, at = sstring(b, at)
            _, at = sstring(b, at)
    return a, at


def os_status(rid, e):
    code = {errno.ENOENT: 2, errno.EACCES: 3, errno.EPERM: 3}.get(e.errno, 4)
    status(rid, code, os.strerror(e.errno).encode())


def apply_attrs(path, fd, a):
    if "size" in a:
        os.truncate(fd if fd is not None else path, a["size"])
    if "mode" in a:
        if fd is not None:
            os.fchmod(fd, a["mode"] & 0o7777)
        else:
            os.chmod(path, a["mode"] & 0o7777)
    if "times" in a:
        os.utime(fd if fd is not None else path, a["times"])


def check_file(rid, p, at):
    what, at = sstring(p, at)
    if what != b"check-file-name" or mode == "hashing-refused":
        status(rid, 8, b"Not here")
        return
    name, at = sstring(p, at)
    wanted, at = sstring(p, at)
    start, at = u64(p, at)
    length, at = u64(p, at)
    block, at = u32(p, at)
    if start != 0 or length != 0 or block != 0:
        status(rid, 4, b"Only whole files")
        return
    chosen = next((a for a in wanted.split(b",") if a in (b"md5", b"sha256")), None)
    if chosen is None:
        status(rid, 8, b"No such algorithm")
        return
    with open(name, "rb") as f:
        digest = hashlib.new(chosen.decode(), f.read()).digest()
    lead = b"" if mode == "hashing-bare" else string(b"check-file")
    send(201, struct.pack(">I", rid) + lead + string(chosen) + digest)


def serve_files():
    handles = {}
    serial = 0
    while True:
        length = struct.unpack(">I", read_exact(4))[0]
        p = read_exact(length)
        kind = p[0]
        if kind == 1:  # INIT: no extensions, or check-file-name alone
            extensions = b""
            if mode.startswith("hashing"):
                extensions = string(b"check-file-name") + string(b"md5,sha256")
            send(2, struct.pack(">I", 3) + extensions)
            continue
        rid, at = u32(p, 1)
        try:
            if kind == 200:  # EXTENDED
                check_file(rid, p, at)
                continue
            if kind == 3:  # OPEN
                name, at = sstring(p, at)
                pflags, at = u32(p, at)
                a, at = parse_attrs(p, at)
                flags = os.O_RDWR if (pflags & 3) == 3 else (os.O_WRONLY if pflags & 2 else os.O_RDONLY)
                if pflags & 4:
                    flags |= os.O_APPEND
                if pflags & 8:
                    flags |= os.O_CREAT
                if pflags & 0x10:
                    flags |= os.O_TRUNC
                if pflags & 0x20:
                    flags |= os.O_EXCL
                fd = os.open(name, flags, a.get("mode", 0o644) & 0o7777)
                serial += 1
                h = b"f%d" % serial
                handles[h] = ("file", fd)
                send(102, struct.pack(">I", rid) + string(h))
            elif kind == 11:  # OPENDIR
                name, at = sstring(p, at)
                entries = [b".", b".."] + os.listdir(name)
                serial += 1
                h = b"d%d" % serial
                handles[h] = ("dir", (name, entries))
                send(102, struct.pack(">I", rid) + string(h))
            elif kind == 4:  # CLOSE
                h, at = sstring(p, at)
                what, value = handles.pop(h)
                if what == "file":
                    os.close(value)
                status(rid, 0, b"Closed")
            elif kind == 5:  # READ
                h, at = sstring(p, at)
                offset, at = u64(p, at)
                n, at = u32(p, at)
                data = os.pread(handles[h][1], n, offset)
                if data:
                    send(103, struct.pack(">I", rid) + string(data))
                else:
                    status(rid, 1, b"End of file")
            elif kind == 6:  # WRITE
                h, at = sstring(p, at)
                offset, at = u64(p, at)
                data, at = sstring(p, at)
                os.pwrite(handles[h][1], data, offset)
                status(rid, 0, b"Written")
            elif kind == 12:  # READDIR
                h, at = sstring(p, at)
                folder, entries = handles[h][1]
                if not entries:
                    status(rid, 1, b"End of folder")
                else:
                    batch, handles[h] = entries[:100], ("dir", (folder, entries[100:]))
                    body = b""
                    for e in batch:
                        st = os.lstat(os.path.join(folder, e))
                        body += string(e) + string(e) + attrs_of(st)
                    send(104, struct.pack(">II", rid, len(batch)) + body)
            elif kind in (7, 17, 8):  # LSTAT, STAT, FSTAT
                if kind == 8:
                    h, at = sstring(p, at)
                    st = os.fstat(handles[h][1])
                else:
                    name, at = sstring(p, at)
                    st = os.lstat(name) if kind == 7 else os.stat(name)
                send(105, struct.pack(">I", rid) + attrs_of(st))
            elif kind in (9, 10):  # SETSTAT, FSETSTAT
                target, at = sstring(p, at)
                a, at = parse_attrs(p, at)
                if kind == 10:
                    apply_attrs(None, handles[target][1], a)
                else:
                    apply_attrs(target, None, a)
                status(rid, 0, b"Set")
            elif kind == 13:  # REMOVE
                name, at = sstring(p, at)
                os.unlink(name)
                status(rid, 0, b"Removed")
            elif kind == 14:  # MKDIR
                name, at = sstring(p, at)
                a, at = parse_attrs(p, at)
                os.mkdir(name, a.get("mode", 0o755) & 0o7777)
                status(rid, 0, b"Made")
            elif kind == 15:  # RMDIR
                name, at = sstring(p, at)
                os.rmdir(name)
                status(rid, 0, b"Removed")
            elif kind == 16:  # REALPATH
                name, at = sstring(p, at)
                real = os.path.realpath(name)
                send(104, struct.pack(">II", rid, 1) + string(real) + string(real) + struct.pack(">I", 0))
            elif kind == 18:  # RENAME, as version 3 has it: never over an existing name
                old, at = sstring(p, at)
                new, at = sstring(p, at)
                if os.path.lexists(new):
                    status(rid, 4, b"Target exists")
                else:
                    os.rename(old, new)
                    status(rid, 0, b"Renamed")
            elif kind == 19:  # READLINK
                name, at = sstring(p, at)
                target = os.readlink(name)
                send(104, struct.pack(">II", rid, 1) + string(target) + string(target) +
                     struct.pack(">I", 0))
            else:
                status(rid, 8, b"Not here")
        except OSError as e:
            os_status(rid, e)
        except (KeyError, IndexError, struct.error):
            status(rid, 4, b"Bad request")


if mode == "files" or mode.startswith("hashing"):
    serve_files()
    sys.exit(0)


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
