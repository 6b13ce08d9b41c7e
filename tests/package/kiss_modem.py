#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A radio modem's KISS port on loopback, for a live session in a test: it
# listens on a free port of 127.0.0.1 and writes the port's number to
# PORT_FILE, then serves one client: each line of FRAMES becomes a UI packet
# NEVO1>APRS with the line as its text, one packet of another station
# follows, all in one write, and the connection is held until the client
# closes it.
# Usage: kiss_modem.py FRAMES PORT_FILE
import os
import socket
import sys

FEND, FESC, TFEND, TFESC = 0xC0, 0xDB, 0xDC, 0xDD


def address(call, last):
    name, _, ssid = call.partition("-")
    field = bytes(ord(c) << 1 for c in name.ljust(6))
    return field + bytes([0x60 | (int(ssid or 0) << 1) | (1 if last else 0)])


def kiss(source, text):
    packet = address("APRS", False) + address(source, True) + b"\x03\xf0" + text
    escaped = packet.replace(bytes([FESC]), bytes([FESC, TFESC])).replace(bytes([FEND]), bytes([FESC, TFEND]))
    return bytes([FEND, 0x00]) + escaped + bytes([FEND])


def main():
    frames_path, port_path = sys.argv[1], sys.argv[2]
    with open(frames_path, "rb") as frames:
        lines = [line.rstrip(b"\r\n") for line in frames if line.strip()]
    data = b"".join(kiss("NEVO1", line) for line in lines) + kiss("OTHER", b"!4237.14N/07120.83W#hello")
    with socket.create_server(("127.0.0.1", 0)) as server:
        with open(port_path + ".new", "w") as port_file:
            port_file.write(str(server.getsockname()[1]))
        os.rename(port_path + ".new", port_path)
        client, _ = server.accept()
        with client:
            client.sendall(data)
            while client.recv(4096):
                pass


if __name__ == "__main__":
    main()
