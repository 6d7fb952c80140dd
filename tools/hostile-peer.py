#!/usr/bin/env python3
"""Peers that misbehave in time, for tests, on 127.0.0.1 only.

  hostile-peer.py silent                 accepts and never answers
  hostile-peer.py greet-silent           sends a MariaDB greeting (no TLS) and never answers the login
  hostile-peer.py tls-silent             sends a MariaDB greeting that offers TLS, then never answers
  hostile-peer.py hang-up                accepts, reads what the client sends first, and closes
  hostile-peer.py login-silent           a MariaDB greeting, the login answered OK, then nothing more
  hostile-peer.py pg-login-silent        a PostgreSQL login (no TLS) answered and ready, then nothing more
  hostile-peer.py drip-greeting [-i S]   announces a 16 MiB MariaDB greeting and sends a byte every S s
  hostile-peer.py proxy -t PORT          forwards to 127.0.0.1:PORT; SIGUSR1 freezes it (nothing more
                                         is read or passed on, new connections are held unanswered);
                                         SIGUSR2 freezes it and closes the clients' side towards them
                                         (a server that said goodbye and reads no more);
                                         -r N passes the clients' bytes at N a second, for the
                                         first S seconds of each connection with -d S (then at
                                         once), and keeps only 64 KiB of them in its own buffer
                                         (a slow link: the sender's buffer fills, not the relay's)
  hostile-peer.py ftp MODE -s N [-i S]   an FTP server of one file of N bytes; MODE:
                                         drip   the data connection sends a byte every S s
                                         short  half the file, then the data connection closes
                                         whole  the file at once
                                         size0  SIZE answers 0, the data connection closes at once

The first line on standard output is "PORT <n>".
"""
import argparse
import os
import select
import signal
import socket
import sys
import threading
import time

frozen = threading.Event()
held = []
clients = []


def listen(rcvbuf=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    return s


def announce(s):
    print("PORT %d" % s.getsockname()[1], flush=True)


def silent(srv, _args):
    while True:
        c, _ = srv.accept()
        held.append(c)


MARIADB_GREETING = (b"\x0a10.11.0-hostile\x00" + b"\x01\x00\x00\x00" + b"abcdefgh" + b"\x00" + b"\xff\xf7" +
                    b"\x21\x02\x00" + b"\x0f\x80" + b"\x15" + b"\x00" * 10 + b"ijklmnopqrst\x00" +
                    b"mysql_native_password\x00")


def greet_silent(srv, _args):
    g = MARIADB_GREETING
    while True:
        c, _ = srv.accept()
        c.sendall(bytes([len(g) & 0xFF, len(g) >> 8, 0, 0]) + g)
        held.append(c)


def tls_silent(srv, _args):
    g = MARIADB_GREETING.replace(b"\xff\xf7", b"\xff\xff", 1)
    while True:
        c, _ = srv.accept()
        c.sendall(bytes([len(g) & 0xFF, len(g) >> 8, 0, 0]) + g)
        held.append(c)


def hang_up(srv, _args):
    # what the client sends first (PostgreSQL's TLS request) is read before the close, so that the
    # client hears the close as the answer, never as a refused send; a client that waits for the
    # server to speak first (MariaDB) hears it after a moment
    while True:
        c, _ = srv.accept()
        try:
            if select.select([c], [], [], 0.3)[0]:
                c.recv(64)
        except OSError:
            pass
        c.close()


def serve_each(srv, serve):
    """Every connection served on a thread of its own."""
    while True:
        c, _ = srv.accept()
        threading.Thread(target=serve, args=(c,), daemon=True).start()


def read_exact(c, n):
    b = b""
    while len(b) < n:
        part = c.recv(n - len(b))
        if not part:
            raise OSError("closed")
        b += part
    return b


def login_silent(srv, _args):
    def serve(c):
        try:
            g = MARIADB_GREETING
            c.sendall(bytes([len(g) & 0xFF, len(g) >> 8, 0, 0]) + g)
            head = read_exact(c, 4)
            read_exact(c, head[0] | head[1] << 8 | head[2] << 16)
            ok = b"\x00\x00\x00\x02\x00\x00\x00"  # OK: no rows, autocommit
            c.sendall(bytes([len(ok), 0, 0, (head[3] + 1) & 0xFF]) + ok)
            held.append(c)
        except OSError:
            c.close()

    serve_each(srv, serve)


def pg_login_silent(srv, _args):
    def serve(c):
        try:
            while True:
                n = int.from_bytes(read_exact(c, 4), "big")
                body = read_exact(c, n - 4)
                if body[:4] in (b"\x04\xd2\x16\x2f", b"\x04\xd2\x16\x30"):  # TLS or GSS request
                    c.sendall(b"N")
                    continue
                break
            c.sendall(b"R" + (8).to_bytes(4, "big") + (0).to_bytes(4, "big"))  # authenticated
            for k, v in ((b"server_version", b"15.0"), (b"client_encoding", b"UTF8"),
                         (b"standard_conforming_strings", b"on"), (b"integer_datetimes", b"on")):
                p = k + b"\x00" + v + b"\x00"
                c.sendall(b"S" + (len(p) + 4).to_bytes(4, "big") + p)
            c.sendall(b"K" + (12).to_bytes(4, "big") + (4711).to_bytes(4, "big") + (1).to_bytes(4, "big"))
            c.sendall(b"Z" + (5).to_bytes(4, "big") + b"I")
            held.append(c)
        except OSError:
            c.close()

    serve_each(srv, serve)


def drip_greeting(srv, args):
    def serve(c):
        try:
            c.sendall(b"\xff\xff\xff\x00")
            while True:
                c.sendall(b"\x0a")
                time.sleep(args.interval)
        except OSError:
            c.close()

    while True:
        c, _ = srv.accept()
        threading.Thread(target=serve, args=(c,), daemon=True).start()


def proxy(srv, args):
    def pump(a, b, rate=0):
        start = time.monotonic()
        try:
            while not frozen.is_set():
                r, _, _ = select.select([a], [], [], 0.05)
                if frozen.is_set():
                    break
                if r:
                    slow = rate > 0 and (args.slow_seconds <= 0 or time.monotonic() - start < args.slow_seconds)
                    data = a.recv(max(1, rate // 10) if slow else 65536)
                    if not data:
                        b.shutdown(socket.SHUT_WR)
                        return
                    b.sendall(data)
                    if slow:
                        time.sleep(len(data) / rate)
        except OSError:
            return
        held.extend([a, b])
        while True:
            time.sleep(3600)

    while True:
        c, _ = srv.accept()
        if frozen.is_set():
            held.append(c)
            continue
        u = socket.create_connection(("127.0.0.1", args.target))
        clients.append(c)
        threading.Thread(target=pump, args=(c, u, args.rate), daemon=True).start()
        threading.Thread(target=pump, args=(u, c), daemon=True).start()


def ftp(srv, args):
    body = bytes((i * 7 + 3) & 0xFF for i in range(args.size))

    def serve(c):
        f = c.makefile("rb")

        def say(line):
            c.sendall((line + "\r\n").encode())

        say("220 ready")
        data_srv = None
        rest = 0
        try:
            for raw in f:
                cmd, _, arg = raw.decode("latin-1").strip().partition(" ")
                cmd = cmd.upper()
                if cmd == "USER":
                    say("331 password")
                elif cmd == "PASS":
                    say("230 in")
                elif cmd == "PWD":
                    say('257 "/"')
                elif cmd in ("CWD", "TYPE"):
                    say("250 ok" if cmd == "CWD" else "200 ok")
                elif cmd == "SIZE":
                    say("213 %d" % (0 if args.mode == "size0" else args.size))
                elif cmd == "REST":
                    rest = int(arg)
                    say("350 rest")
                elif cmd in ("EPSV", "PASV"):
                    data_srv = listen()
                    port = data_srv.getsockname()[1]
                    if cmd == "EPSV":
                        say("229 Entering Extended Passive Mode (|||%d|)" % port)
                    else:
                        say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8, port & 0xFF))
                elif cmd == "RETR" and data_srv is not None:
                    say("150 sending")
                    d, _ = data_srv.accept()
                    part = body[rest:]
                    try:
                        if args.mode == "drip":
                            for i in range(len(part)):
                                d.sendall(part[i:i + 1])
                                time.sleep(args.interval)
                        elif args.mode == "short":
                            d.sendall(part[: len(part) // 2])
                        elif args.mode == "whole":
                            d.sendall(part)
                    except OSError:
                        pass
                    d.close()
                    data_srv.close()
                    data_srv = None
                    rest = 0
                    say("226 done")
                elif cmd == "QUIT":
                    say("221 bye")
                    break
                else:
                    say("502 not here")
        except OSError:
            pass
        c.close()

    while True:
        c, _ = srv.accept()
        threading.Thread(target=serve, args=(c,), daemon=True).start()


def freeze(*_):
    frozen.set()
    time.sleep(0.3)  # every pump has seen it
    print("FROZEN", flush=True)


def half_close(*_):
    frozen.set()
    time.sleep(0.3)
    for c in clients:
        try:
            c.shutdown(socket.SHUT_WR)
        except OSError:
            pass
    print("HALF-CLOSED", flush=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("kind", choices=["silent", "greet-silent", "tls-silent", "hang-up", "login-silent", "pg-login-silent",
                                    "drip-greeting", "proxy", "ftp"])
    p.add_argument("mode", nargs="?", default="drip", choices=["drip", "short", "whole", "size0"])
    p.add_argument("-i", "--interval", type=float, default=2.0)
    p.add_argument("-t", "--target", type=int, default=0)
    p.add_argument("-s", "--size", type=int, default=1000)
    p.add_argument("-r", "--rate", type=int, default=0)
    p.add_argument("-d", "--slow-seconds", type=float, default=0)
    args = p.parse_args()
    signal.signal(signal.SIGUSR1, freeze)
    signal.signal(signal.SIGUSR2, half_close)
    srv = listen(65536 if args.rate > 0 else 0)
    announce(srv)
    {"silent": silent, "greet-silent": greet_silent, "tls-silent": tls_silent,
     "hang-up": hang_up, "login-silent": login_silent, "pg-login-silent": pg_login_silent,
     "drip-greeting": drip_greeting, "proxy": proxy, "ftp": ftp}[args.kind](srv, args)


if __name__ == "__main__":
    sys.exit(main())
