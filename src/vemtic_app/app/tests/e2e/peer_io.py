"""What the test masters share: reading what the display sends for a while."""
import socket
import time


def collect(peer, seconds, enough=lambda received: False):
    """The bytes the display sends within seconds, up to its close or until enough(bytes)."""
    peer.settimeout(0.2)
    received = b""
    end = time.monotonic() + seconds
    while time.monotonic() < end and not enough(received):
        try:
            chunk = peer.recv(4096)
        except socket.timeout:
            continue
        if not chunk:
            break
        received += chunk
    return received
