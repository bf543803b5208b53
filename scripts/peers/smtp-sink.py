#!/usr/bin/python3
"""A loopback SMTP sink for the `peer` tests: SMTP with STARTTLS and AUTH
(PLAIN, LOGIN), every accepted message kept as a file.

    SMTP_SINK_PASSWORD=... smtp-sink.py PORT DIR USER CERT KEY

Each message goes to DIR/NNNNNN.eml exactly as received (the DATA bytes), its
envelope to DIR/NNNNNN.json (sender, recipients, the authenticated user).
A file is written to a temporary name first and renamed, so a reader never
sees half a message."""
import asyncio, json, os, ssl, sys, itertools

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port, folder, user, cert, key = sys.argv[1:6]
password = os.environ["SMTP_SINK_PASSWORD"]  # not on the command line, which every user can read
counter = itertools.count(1)


class Keep:
    async def handle_DATA(self, server, session, envelope):
        n = next(counter)
        base = os.path.join(folder, "%06d" % n)
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.rename(base + ".tmp", base + ".eml")
        meta = {"from": envelope.mail_from, "to": envelope.rcpt_tos,
                "user": getattr(session, "login_data", None) and user}
        with open(base + ".jtmp", "w") as f:
            json.dump(meta, f)
        os.rename(base + ".jtmp", base + ".json")
        return "250 OK kept as %06d" % n


def check(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword) and \
            auth_data.login.decode() == user and auth_data.password.decode() == password:
        return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
controller = Controller(Keep(), hostname="127.0.0.1", port=int(port),
                        tls_context=context, require_starttls=False,
                        authenticator=check, auth_required=True,
                        auth_require_tls=False, decode_data=False,
                        data_size_limit=64 * 1024 * 1024)
controller.start()
print("smtp-sink: listening on 127.0.0.1:%s" % port, flush=True)
try:
    asyncio.new_event_loop().run_forever()
finally:
    controller.stop()
