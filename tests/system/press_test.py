"""The whole press as real processes, as examples/press/demo --hold starts it: each process of the machine killed and
started again, and every program told to end in several orders."""

import os
import queue
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

DEMO = Path(__file__).resolve().parents[2] / "examples/press/demo"
BIN = Path(os.environ["PROJECT_BIN"])
SANITIZED = "san.so" in os.environ.get("LD_PRELOAD", "")
SLOWNESS = 3 if SANITIZED else 1
PERIOD = 30 if SANITIZED else 10  # ms per frame of 100 lines
LINE = ["ipm0", "ipm1", "ccm"]
HOSTS = {"store": "store.config", "machine": "machine.config", "press": "press.config"}
# The CAN I/O module of the sample press is guarded every 100 ms, and lost after three guard times without an answer
# (examples/press/can/candrv.toml); a loop turn of the host and of the client may come on top.
GUARD_LIMIT = 0.3 + 0.5 * SLOWNESS


class Lines:
    """The lines of a process's standard output, read as they come."""

    def __init__(self, stream):
        self.lines, self.times, self.fresh = [], [], queue.Queue()
        threading.Thread(target=self.read, args=(stream,), daemon=True).start()

    def read(self, stream):
        for line in stream:
            self.fresh.put((line.rstrip("\n"), time.monotonic()))
        self.fresh.put((None, None))

    def expect(self, pattern, seconds, start=0):
        """The first line from `start` on that matches; fails after `seconds`. `came` is the time that it came."""
        deadline = time.monotonic() + seconds * SLOWNESS
        while True:
            for index in range(start, len(self.lines)):
                if match := re.fullmatch(pattern, self.lines[index]):
                    self.came = self.times[index]
                    return match
            start = len(self.lines)
            try:
                line, came = self.fresh.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError(f"no line {pattern!r} within {seconds * SLOWNESS} s; the last:\n"
                                     + "\n".join(self.lines[-20:])) from None
            if line is None:
                raise AssertionError(f"the output ended without {pattern!r}:\n" + "\n".join(self.lines[-20:]))
            self.lines.append(line)
            self.times.append(came)


class Press:
    """The demo holding the press, and press_client on the interfaces of its processes."""

    def __init__(self, folder):
        self.out = folder / "out"
        self.demo = subprocess.Popen([sys.executable, "-B", DEMO, "--hold", "--out", self.out, "--period", str(PERIOD)],
                                     env=os.environ | {"PRESS_BUILD": str(BIN.parent)}, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                     start_new_session=True)
        self.output = Lines(self.demo.stdout)
        self.output.expect("running", 300)
        broker = self.output.expect(r"broker (\S+)", 1)[1]
        self.pids = {}
        for line in self.output.lines:
            if match := re.fullmatch(r"started (\S+) (\d+)", line):
                self.pids[match[1]] = int(match[2])
        self.tag = f"press{self.demo.pid}"  # in the names of the press's shared memory
        self.client = subprocess.Popen([BIN / "press_client"], env=os.environ | {"VORN_BROKER": broker},
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.answers = Lines(self.client.stdout)
        self.answers.expect("ready", 30)

    def close(self):
        for process in (self.client, self.demo):
            process.stdin.close()
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL) if process is self.demo else process.kill()
                process.wait()
            process.stdout.close()

    def tell(self, line):
        self.demo.stdin.write(line + "\n")
        self.demo.stdin.flush()

    def ask(self, line, pattern, seconds=60):
        """press_client's answer to a command."""
        start = len(self.answers.lines)
        self.client.stdin.write(line + "\n")
        self.client.stdin.flush()
        return self.answers.expect(pattern, seconds, start)

    def signal(self, name, number):
        os.kill(self.pids[name], number)
        return time.monotonic()

    def ended(self, name, seconds=10, start=0):
        return int(self.output.expect(rf"ended {name} (-?\d+)", seconds, start)[1])

    def restart(self, name):
        start = len(self.output.lines)
        self.tell(f"restart {name}")
        self.pids[name] = int(self.output.expect(rf"(?:started|failed) {name}( \d+|: .*)", 120, start)[1])

    def tellNodes(self, line):
        with open(self.out / "run/nodes.control", "w") as control:
            control.write(line + "\n")

    def sanitizerReports(self):
        """The logs in which a sanitizer has reported something."""
        return [log.name for log in (self.out / "run").glob("*.log")
                if re.search("Sanitizer|runtime error", log.read_text(errors="replace"))]

    def sharedMemory(self):
        return [name for name in os.listdir("/dev/shm") if self.tag in name]


class KilledAndStartedAgain(unittest.TestCase):
    """One press for all: each test kills one process with SIGKILL, and leaves the press whole again."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.press = Press(Path(cls.folder.name))

    @classmethod
    def tearDownClass(cls):
        cls.press.close()
        reports = cls.press.sanitizerReports()
        cls.folder.cleanup()
        if reports:
            raise AssertionError(f"sanitizer reports in {reports}")

    def kill(self, name):
        """Kills it and checks that every other process goes on and answers."""
        start = len(self.press.output.lines)
        self.press.signal(name, signal.SIGKILL)
        self.assertEqual(self.press.ended(name, start=start), -signal.SIGKILL)
        configs = [f"{other}.config" for other in LINE] + [address for host, address in HOSTS.items() if host != name]
        for address in configs:
            self.press.ask(f"alive {address}", rf"alive {re.escape(address)}")
        if name != "imgserver":
            self.press.ask("imgserver zur-ovo", r"version zur-ovo 2\.0\.0")
        time.sleep(1)
        ended = [line for line in self.press.output.lines[start:] if line.startswith("ended")]
        self.assertEqual(ended, [f"ended {name} -9"])

    def assertGrabs(self, address, seconds):
        """Grabs until one succeeds: a driver finds its image server again within 30 s."""
        deadline = time.monotonic() + seconds * SLOWNESS
        while True:
            answer = self.press.ask(f"grab {address}", rf"(grabbed|fault|error) .*")
            if answer[1] == "grabbed" or time.monotonic() > deadline:
                break
            time.sleep(1)
        self.assertEqual(answer[1], "grabbed", answer[0])
        return answer[0]

    def test_a_killed_data_manager_loses_no_committed_job_setting(self):
        self.assertEqual(self.press.ask("note before", r"noted before|refused|error .*")[0], "noted before")
        self.kill("store")
        self.press.restart("store")
        self.assertEqual(self.press.ask("comment", r"comment .*")[0], "comment {before}")
        self.assertEqual(self.press.ask("note after", r"noted after|refused|error .*")[0], "noted after")
        self.assertEqual(self.press.ask("comment", r"comment .*")[0], "comment {after}")

    def test_a_killed_machine_drives_its_web_again(self):
        self.press.ask("speed machine.web", r"speed machine\.web .*")
        self.kill("machine")
        self.press.restart("machine")
        self.assertGreaterEqual(float(self.press.ask("speed machine.web", r"speed machine\.web (\S+)")[1]), 0)
        self.press.ask("alive machine.config", r"alive machine\.config")

    def test_a_killed_press_host_grabs_both_cameras_again(self):
        self.assertGrabs("press.cam2.grab", 60)
        self.kill("press")
        self.press.restart("press")
        self.press.ask("alive press.config", r"alive press\.config")
        self.assertEqual(self.assertGrabs("press.cam2.grab", 60), "grabbed press.cam2.grab 512 512")
        self.assertEqual(self.assertGrabs("press.cam1.grab", 60), "grabbed press.cam1.grab 400 300")

    def test_a_killed_image_server_is_found_again(self):
        self.assertGrabs("press.cam2.grab", 60)
        self.kill("imgserver")
        self.assertEqual(self.press.ask("grab press.cam2.grab", r"(grabbed|fault|error) .*")[1], "fault")
        self.press.restart("imgserver")
        self.press.ask("imgserver zur-ovo", r"version zur-ovo 2\.0\.0")
        self.assertGrabs("press.cam2.grab", 45)

    def test_a_killed_can_node_is_noticed_by_its_guarding_and_works_again(self):
        start = len(self.press.answers.lines)
        self.press.ask("watch press.webbreak", r"open press\.webbreak 0")
        killed = self.press.signal("nodes", signal.SIGKILL)
        self.press.answers.expect(r"closed press\.webbreak", GUARD_LIMIT + 1, start)
        self.assertLess(self.press.answers.came - killed, GUARD_LIMIT)
        print(f"the CAN node was missed after {self.press.answers.came - killed:.3f} s", file=sys.stderr)
        self.assertEqual(self.press.ended("nodes"), -signal.SIGKILL)
        start = len(self.press.answers.lines)
        self.press.restart("nodes")
        self.press.answers.expect(r"open press\.webbreak 0", 30, start)
        self.press.tellNodes("input 5 0 1")
        self.press.answers.expect(r"state press\.webbreak 1", 10, start)

    def test_a_killed_trigger_unit_is_missed_by_its_driver_and_driven_again(self):
        start = len(self.press.answers.lines)
        self.press.ask("follow press.tcu.encoder", r"open press\.tcu\.encoder 1000")
        killed = time.monotonic()
        self.kill("tcu")
        # The driver's unit is guarded as the I/O module is (examples/press/devices.toml), and the driver serves only
        # while its unit answers.
        self.press.answers.expect(r"closed press\.tcu\.encoder", GUARD_LIMIT + 1, start)
        self.assertLess(self.press.answers.came - killed, GUARD_LIMIT)
        print(f"the trigger unit was missed after {self.press.answers.came - killed:.3f} s", file=sys.stderr)
        start = len(self.press.answers.lines)
        self.press.restart("tcu")
        self.press.answers.expect(r"open press\.tcu\.encoder 1000", 30, start)
        self.press.ask("alive press.config", r"alive press\.config")


    """Groups of programs: those of one group are told together, once those of the group before have ended; the
    last group is every program left but the display server that the demo may have started for the image server,
    which goes with the demo. Each ends with status 0 within 3 s, and no shared memory stays behind."""

    ORDERS = [
        [],
        [["press"], ["machine"], ["store"], ["imgserver"], ["nodes", "tcu"], ["ccm"], ["ipm0", "ipm1"]],
        [["broker"], ["nodes"], ["store", "ipm1"], ["press", "imgserver"], ["simacq"]],
    ]

    def test_ends_every_program_in_time_and_leaves_no_shared_memory(self):
        for order in self.ORDERS:
            with self.subTest(order=order), tempfile.TemporaryDirectory() as folder:
                press = Press(Path(folder))
                try:
                    self.assertTrue(any("vorn_can" in name for name in press.sharedMemory()), press.sharedMemory())
                    rest = [name for name in press.pids
                            if name != "xvfb" and all(name not in group for group in order)]
                    for group in order + [rest]:
                        start = len(press.output.lines)
                        told = {name: press.signal(name, signal.SIGTERM) for name in group}
                        for name in group:
                            self.assertEqual(press.ended(name, 10, start), 0, name)
                            self.assertLess(press.output.came - told[name], 3, name)
                    press.tell("end")
                    self.assertEqual(press.demo.wait(30), 0)
                    self.assertEqual(press.sharedMemory(), [])
                    self.assertEqual(press.sanitizerReports(), [])
                finally:
                    press.close()


if __name__ == "__main__":
    unittest.main()
