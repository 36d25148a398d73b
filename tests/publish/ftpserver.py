#!/usr/bin/python3
"""An FTP server for the publishing tests: one user, one folder, explicit TLS unless --plain.

Listens on 127.0.0.1 on a free port and prints "PORT <n>" once it listens. The test starts it
in a process group that ends when the test does (startServer in tests/support)."""
import argparse

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--plain", action="store_true")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    if args.plain:
        from pyftpdlib.handlers import FTPHandler
        handler = FTPHandler
    else:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class DataHandler(TLS_DTPHandler):
            # Clients may start TLS on the data connection before they send the transfer
            # command; pyftpdlib would take that early handshake for a hang-up.
            def readable(self):
                if self._ssl_accepting:
                    return True
                return super().readable()

        handler = TLS_FTPHandler
        handler.dtp_handler = DataHandler
        handler.certfile = args.cert
        handler.keyfile = args.key
        handler.tls_control_required = True
        handler.tls_data_required = True
        # Clients resume the control connection's TLS session on the data connection, as
        # many real servers require; that needs a session id context.
        context = handler.get_ssl_context()
        context.set_session_id(b"tandeo-test")
        handler.ssl_context = context
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
