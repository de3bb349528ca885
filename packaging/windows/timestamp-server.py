#!/usr/bin/env python3
"""A throwaway RFC 3161 time-stamp server for the signing check, on loopback:
    timestamp-server.py OPENSSL_TS_CONFIG PORT_FILE
answers each POSTed time-stamp query (at most 64 KiB) with `openssl ts
-reply` under the [tsa] section of OPENSSL_TS_CONFIG (its key and
certificate are the check's own), writes the port it listens on to
PORT_FILE, and serves until killed. Never for a real release: the stamps are
only as good as the throwaway key."""

import http.server
import subprocess
import sys
import tempfile
from pathlib import Path

MOST = 64 * 1024


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get('Content-Length', '0'))
        if not 0 < length <= MOST:
            self.send_error(413)
            return
        query = self.rfile.read(length)
        with tempfile.TemporaryDirectory() as tmp:
            (Path(tmp) / 'query.tsq').write_bytes(query)
            done = subprocess.run(['openssl', 'ts', '-reply', '-config', sys.argv[1],
                                   '-queryfile', str(Path(tmp) / 'query.tsq'), '-out', str(Path(tmp) / 'reply.tsr')],
                                  capture_output=True)
            if done.returncode != 0:
                sys.stderr.write(done.stderr.decode(errors='replace'))
                self.send_error(500)
                return
            reply = (Path(tmp) / 'reply.tsr').read_bytes()
        self.send_response(200)
        self.send_header('Content-Type', 'application/timestamp-reply')
        self.send_header('Content-Length', str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
port_file = Path(sys.argv[2])
port_file.with_suffix('.tmp').write_text(str(server.server_address[1]))
port_file.with_suffix('.tmp').replace(port_file)
server.serve_forever()
