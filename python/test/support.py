"""What the tests of the modules share: recording handlers, a client and a server joined in this process, programs."""

import contextlib
import io
import itertools
import os
import socket
import subprocess
import sys
import unittest
from pathlib import Path

import vorn
import zel

PATIENCE = 60  # s
_addresses = (f"port{number}" for number in itertools.count())


class Recorder:
    """A handler object that has every method and notes each call. Keywords give methods a body, or a result."""

    def __init__(self, **methods):
        self.calls = []
        self.methods = {"attachreq": True} | methods

    def __getattr__(self, name):
        def method(*arguments):
            self.calls.append((name, *arguments))
            body = self.methods.get(name)
            return body(*arguments) if callable(body) else body

        return method

    def names(self):
        return [name for name, *_ in self.calls]

    def last(self, name):
        """The arguments of the latest call, less the owner."""
        return next(call[2:] for call in reversed(self.calls) if call[0] == name)


def acceptor(prefix, handler, module=zel, address=None):
    """Provided and open."""
    servant = getattr(module, f"_{prefix}ServcPy")()
    port = getattr(module, f"_{prefix}AcptPy")("server", handler, servant, vorn.Commque())
    port.provide(address or next(_addresses))
    port.open()
    return port


def connector(prefix, handler, module=zel):
    return getattr(module, f"_{prefix}CnctPy")("client", handler, getattr(module, f"_{prefix}CallbPy")())


def settle():
    """Lets the ports of this process finish their talk."""
    for _ in range(20):
        vorn.run_until(lambda: False, 0)


def printed():
    """Collects what the bridge prints."""
    return contextlib.redirect_stderr(io.StringIO())


class TestCase(unittest.TestCase):
    def wait(self, condition):
        self.assertTrue(vorn.run_until(condition, PATIENCE))

    def join(self, prefix, module=zel, **server_methods):
        """Sets `acceptor` and `connector`, open to each other, and their handlers `server` and `client`."""
        self.server, self.client = Recorder(**server_methods), Recorder()
        self.acceptor = acceptor(prefix, self.server, module)
        self.connector = connector(prefix, self.client, module)
        self.connector.attach(self.acceptor.getName())
        self.wait(self.connector.isopen)
        (self.context,) = self.server.last("attachackn")

    def start(self, program, *arguments, **options):
        """One of this build's programs, or the interpreter, until the test ends."""
        path = Path(os.environ["PROJECT_BIN"], program)
        process = self.enterContext(subprocess.Popen([path, *arguments], stdout=subprocess.PIPE, text=True, **options))
        self.addCleanup(process.kill)
        return process

    def start_script(self, text):
        return self.start(sys.executable, "-B", "-u", "-c", text, stderr=subprocess.STDOUT, cwd=Path(__file__).parent)

    def start_broker(self):
        """For this process and those it starts."""
        with socket.create_server(("127.0.0.1", 0)) as probe:
            port = probe.getsockname()[1]
        self.assertIn("listening on", self.start("brokerhost", "-l", "-p", str(port)).stdout.readline())
        os.environ["VORN_BROKER"] = f"127.0.0.1:{port}"
        vorn.init("test")
        self.addCleanup(vorn.term)
