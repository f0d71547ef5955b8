"""A submission server for tests (aiosmtpd), started by SmtpPeer in tests/support/smtp_peer.cpp.

Listens on 127.0.0.1 at two free ports: one plain with STARTTLS, one with TLS from the first byte.
AUTH on the plain port needs STARTTLS first unless --plain-auth.
AUTH LOGIN and PLAIN check the configured user and password, XOAUTH2 the configured token.
Each accepted message becomes one JSON file in the folder (written whole, then renamed):
{"from": ..., "to": [...], "login": ..., "data": base64 of the DATA bytes, dot-stuffing undone}.
Recipients listed in <folder>/refused (one a line, read at each RCPT) get 550, or the code given
after a blank on their line (a 4xx says: try later).
While <folder>/hold exists, a message is stored as usual once its final dot arrived but gets no
reply: the server holds the connection until the file goes.
The chosen ports go to standard output as one JSON line once both listeners accept; nothing else
is written there. The server ends when its standard input closes or on SIGTERM.
"""

import argparse
import asyncio
import base64
import json
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, MISSING


class Handler:
    def __init__(self, folder, user, password, token):
        self.folder = folder
        self.user = user
        self.password = password
        self.token = token
        self.count = 0

    def refused(self):
        try:
            with open(os.path.join(self.folder, "refused"), encoding="utf-8") as f:
                pairs = (line.split() for line in f if line.strip())
                return {p[0].lower(): (p[1] if len(p) > 1 else "550") for p in pairs}
        except FileNotFoundError:
            return {}

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        code = self.refused().get(address.lower())
        if code and code.startswith("4"):
            return "%s 4.2.1 <%s>: Mailbox busy, try again later" % (code, address)
        if code:
            return "%s 5.1.1 <%s>: Recipient address rejected: User unknown" % (code, address)
        envelope.rcpt_tos.append(address)
        return "250 2.1.5 Ok"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        login = session.login_data
        if isinstance(login, bytes):
            login = login.decode("utf-8", "replace")
        record = {
            "from": envelope.mail_from,
            "to": list(envelope.rcpt_tos),
            "login": login or "",
            "data": base64.b64encode(envelope.original_content or b"").decode("ascii"),
        }
        name = "msg-%06d.json" % self.count
        temporary = os.path.join(self.folder, name + ".part")
        with open(temporary, "w", encoding="utf-8") as f:
            json.dump(record, f)
        os.replace(temporary, os.path.join(self.folder, name))
        while os.path.exists(os.path.join(self.folder, "hold")):
            await asyncio.sleep(0.05)
        return "250 2.0.0 Ok: queued as %d" % self.count

    async def auth_XOAUTH2(self, server, args):
        if len(args) == 2:
            try:
                blob = base64.b64decode(args[1], validate=True)
            except Exception:
                await server.push("501 5.5.2 Can't decode base64")
                return AuthResult(success=False, handled=True)
        else:
            blob = await server.challenge_auth("")
            if blob is MISSING:
                return AuthResult(success=False, handled=True)
        fields = {}
        for part in blob.split(b"\x01"):
            if b"=" in part:
                key, value = part.split(b"=", 1)
                fields[key.decode("utf-8", "replace")] = value.decode("utf-8", "replace")
        user = fields.get("user", "")
        bearer = fields.get("auth", "")
        if user == self.user and bearer == "Bearer " + self.token:
            return AuthResult(success=True, auth_data=LoginPassword(user.encode(), b""))
        # As the large providers do: an error challenge, then the final reply after the
        # client's empty line.
        details = json.dumps({"status": "401", "schemes": "bearer", "scope": "https://mail.example.com/"})
        await server.challenge_auth(details)
        return AuthResult(success=False, handled=False,
                          message="535 5.7.8 Username and Password not accepted")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--token", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--no-auth-required", action="store_true")
    parser.add_argument("--plain-auth", action="store_true")
    options = parser.parse_args()
    # AUTH without required TLS on the implicit-TLS listener warns on every connection.
    warnings.simplefilter("ignore")

    handler = Handler(options.folder, options.user, options.password, options.token)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == options.user.encode()
              and auth_data.password == options.password.encode())
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(options.cert, options.key)

    async def serve():
        loop = asyncio.get_running_loop()
        # A mail at the composer's 25 MB attachment limit is about 35 MB in base64: above
        # aiosmtpd's default of 32 MiB, below the 50 MB that providers take.
        common = dict(hostname="localhost", authenticator=authenticator, enable_SMTPUTF8=True,
                      data_size_limit=50 * 1024 * 1024,
                      auth_required=not options.no_auth_required, loop=loop)
        plain = await loop.create_server(
            lambda: SMTP(handler, tls_context=context, auth_require_tls=not options.plain_auth, **common),
            host="127.0.0.1", port=0)
        # aiosmtpd 1.4 does not count TLS from the first byte as TLS for AUTH.
        tls = await loop.create_server(
            lambda: SMTP(handler, auth_require_tls=False, **common), host="127.0.0.1", port=0, ssl=context)
        ports = {"plain": plain.sockets[0].getsockname()[1], "tls": tls.sockets[0].getsockname()[1]}
        sys.stdout.write(json.dumps(ports) + "\n")
        sys.stdout.flush()

        stop = loop.create_future()

        def on_input():
            if not os.read(sys.stdin.fileno(), 4096) and not stop.done():
                stop.set_result(None)

        loop.add_reader(sys.stdin.fileno(), on_input)
        await stop

    asyncio.run(serve())


if __name__ == "__main__":
    main()
