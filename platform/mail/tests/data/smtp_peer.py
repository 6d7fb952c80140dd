#!/usr/bin/python3
# SMTP peer of the mail tests on loopback: STARTTLS (required unless --plain), AUTH with one
# account (required unless --open), refuses recipients beginning with "refuse". Each message is
# stored in OUTDIR as
# mailN.eml with its subject in mailN.subject, its text in mailN.body, its date as read (seconds since 1970) in
# mailN.date and its attachments as mailN.att.<name>. Prints the port, then runs until stdin closes.
import argparse
import email
import email.policy
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

ap = argparse.ArgumentParser()
ap.add_argument("outdir")
ap.add_argument("--cert")
ap.add_argument("--key")
ap.add_argument("--plain", action="store_true")
ap.add_argument("--open", action="store_true")  # mail without login accepted
args = ap.parse_args()


class Handler:
    def __init__(self):
        self.n = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refuse"):
            return "550 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.n += 1
        base = os.path.join(args.outdir, "mail%d" % self.n)
        raw = envelope.original_content or envelope.content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        with open(base + ".subject", "w", encoding="utf-8") as f:
            f.write(str(msg["subject"]))
        # the Date header as a mail reader takes it: empty when it is no valid date
        date = msg["date"]
        with open(base + ".date", "w") as f:
            f.write(str(int(date.datetime.timestamp())) if date is not None and date.datetime is not None else "")
        with open(base + ".rcpt", "w") as f:
            f.write("\n".join(envelope.rcpt_tos))
        for part in msg.walk():
            if part.is_multipart():
                continue
            name = part.get_filename()
            if name:
                with open(base + ".att." + name, "wb") as f:
                    f.write(part.get_payload(decode=True))
            elif part.get_content_type() == "text/plain":
                with open(base + ".body", "w", encoding="utf-8") as f:
                    f.write(part.get_content())
        return "250 Message accepted"


def auth(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == b"mailer" and auth_data.password == b"S3cret!pw"
    return AuthResult(success=ok, handled=False)


s = socket.socket()
s.bind(("127.0.0.1", 0))
port = s.getsockname()[1]
s.close()

kw = dict(authenticator=auth, auth_required=not args.open)
if args.plain:
    kw.update(auth_require_tls=False)
else:
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(args.cert, args.key)
    kw.update(tls_context=ctx, require_starttls=True, auth_require_tls=True)

ctl = Controller(Handler(), hostname="127.0.0.1", port=port, **kw)
ctl.start()
print(port, flush=True)
sys.stdin.read()
ctl.stop()
