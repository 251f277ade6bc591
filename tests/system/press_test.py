"""The whole press as real processes, as examples/press/demo --hold starts it: each process of the machine killed and
started again, and every program told to end in several orders."""

import hashlib
import os
import queue
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tomllib
import unittest
from pathlib import Path

PRESS = Path(__file__).resolve().parents[2] / "examples/press"
DEMO = PRESS / "demo"
BIN = Path(os.environ["PROJECT_BIN"])
SANITIZED = "san.so" in os.environ.get("LD_PRELOAD", "")
SLOWNESS = 3 if SANITIZED else 1
PERIOD = 30 if SANITIZED else 10  # ms per frame of 100 lines
LINE = ["ipm0", "ipm1", "ccm"]
HOSTS = {"store": "store.config", "machine": "machine.config", "press": "press.config"}
LOOP_TURN = 0.5 * SLOWNESS  # s, of the host that notices a silent node and of the client that hears of it


def guard_limit(file, section):
    """The time in s within which a silent CAN node is noticed: the node is guarded every GuardTime ms and lost after
    TimeFactor guard times without an answer, as the press's host file configures it, and a loop turn may come on
    top."""
    with open(PRESS / file, "rb") as configuration:
        node = tomllib.load(configuration)
    for name in section.split("."):
        node = node[name]
    return node["GuardTime"] * node["TimeFactor"] / 1000 + LOOP_TURN


# What the store holds of a stored web-video position and of a colour reference: the columns of each table, and the
# column that names the position, the source or the reference that a row belongs to.
POSITION_TABLES = {
    "VlMainList": ("Idx:int32,Prev:int32,Next:int32,Value:int32", "Value"),
    "VlPosDscr": ("PosId:int32,PosKey:string,Usage:mstr", "PosId"),
    "VlView": ("PosId:int32,SrcId:int32,SrcTyp:int16,ViewName:string,PrevView:string,NextView:string,SrcRect:drect,"
               "DstRect:drect", "PosId"),
    "VlThumbData": ("KeyId:int32,Type:int16,Thumbnail:image", "KeyId"),
}
SOURCE_TABLES = {
    "VlSource": ("SrcId:int32,SrcTyp:int16,CamId:string,PrintSide:string,CamRect:drect,Iris:double,Pict:image,"
                 "Grabed:bool", "SrcId"),
    "VlFlash": ("SrcId:int32,SrcTyp:int16,Name:string,Intensity:double", "SrcId"),
}
REFERENCE_TABLES = {
    "CMRefPos": ("RefId:string,PosId:int32,ShowPict:image,ModelDefined:bool,AlignQuality:double,Date:ymddate,"
                 "Time:hmstime", "RefId"),
    "CorrMdl": ("Id:string,ModId:string,Pos:lpnt,Pattern:image,Range:dpnt", "Id"),
    "CMField": ("FieldId:string,Comment:string,Area:lrect,AreaKey:string,Tolerance:double,L:string,a:string,b:string,"
                "Color:rgb24,RefId:string", "RefId"),
}
REFERENCE_POSITIONS = {"CMPosList": ("Idx:int32,Prev:int32,Next:int32,Value:int32", "Value")}
JOB = "job1"  # whose positions and references the press's tools store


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
        self.broker = broker = self.output.expect(r"broker (\S+)", 1)[1]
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

    def pressclient(self, *arguments):
        """pressclient's lines, each split into its fields (docs/programs/pressclient.md)."""
        run = subprocess.run([BIN / "pressclient", *arguments], capture_output=True, text=True, timeout=90 * SLOWNESS,
                             env=os.environ | {"VORN_BROKER": self.broker, "PRESSCLIENT_PATIENCE": str(SLOWNESS)})
        if run.returncode != 0:
            raise AssertionError(f"pressclient {' '.join(arguments)} ended with {run.returncode}: {run.stderr}")
        return [line.split("\t") for line in run.stdout.splitlines()]

    def rows(self, tables, keys):
        """By table, the rows of the job's tables whose key column holds one of `keys`; a picture is given by its
        size and digest."""
        found = {}
        for table, (columns, key) in tables.items():
            column = [column.split(":")[0] for column in columns.split(",")].index(key)
            found[table] = [[field if len(field) < 100 else f"{len(field)}:{hashlib.sha256(field.encode()).hexdigest()}"
                             for field in row[1:]]
                            for row in self.pressclient("table", JOB, table, columns) if row[1 + column] in keys]
        return found

    def stored(self, position, reference):
        """Every row that the store holds of a web-video position and of a colour reference, with the position at
        which the reference was stored."""
        found = self.rows(REFERENCE_TABLES, {reference})
        positions = {position} | {row[1] for row in found["CMRefPos"]}
        found |= self.rows(REFERENCE_POSITIONS, positions) | self.rows(POSITION_TABLES, positions)
        return found | self.rows(SOURCE_TABLES, {row[1] for row in found["VlView"]})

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
    """One press for all: each test kills one process with SIGKILL, and leaves the press whole again. Before the
    first, the web video's position tool stores a position and the colour measurement's reference tool a reference
    with a measuring field; after each restart every row of them must be in the store as it was committed."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.press = Press(Path(cls.folder.name))
        try:
            cls.commit()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def commit(cls):
        cls.position = cls.press.pressclient("goto", "-40", "0")[0][1]  # stored POSITION MM
        cls.reference = cls.press.pressclient("colourref", "0:0", "0:0")[0][1]  # reference REFID PLACE
        # A tool may write a row of what it stored, such as a thumbnail, after it has answered.
        cls.committed, deadline = None, time.monotonic() + 20 * SLOWNESS
        while (stored := cls.press.stored(cls.position, cls.reference)) != cls.committed:
            if time.monotonic() > deadline:
                raise AssertionError(f"the stored position and reference do not settle: {stored}")
            cls.committed = stored
            time.sleep(1)
        empty = [table for table, rows in cls.committed.items() if not rows]
        if empty:
            raise AssertionError(f"position {cls.position} and reference {cls.reference} have no rows in {empty}")

    @classmethod
    def tearDownClass(cls):
        cls.press.close()
        reports = cls.press.sanitizerReports()
        cls.folder.cleanup()
        if reports:
            raise AssertionError(f"sanitizer reports in {reports}")

    def kill(self, name):
        """Kills it and checks that every other process goes on and answers; gives the time of the kill."""
        start = len(self.press.output.lines)
        killed = self.press.signal(name, signal.SIGKILL)
        self.assertEqual(self.press.ended(name, start=start), -signal.SIGKILL)
        configs = ([f"{other}.config" for other in LINE if other != name] +
                   [address for host, address in HOSTS.items() if host != name])
        for address in configs:
            self.press.ask(f"alive {address}", rf"alive {re.escape(address)}")
        if name != "imgserver":
            self.press.ask("imgserver zur-ovo", r"version zur-ovo 2\.0\.0")
        time.sleep(1)
        ended = [line for line in self.press.output.lines[start:] if line.startswith("ended")]
        self.assertEqual(ended, [f"ended {name} -9"])
        return killed

    def restart(self, name):
        """Starts it again, and checks that the store still holds the position and the reference whole."""
        self.press.restart(name)
        # The store's data manager may still be starting: pressclient waits for it.
        self.assertEqual(self.press.stored(self.position, self.reference), self.committed)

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

    def trace(self):
        """The configuration manager's trace, in the log of the host store."""
        return (self.press.out / "run/store.log").read_text(errors="replace")

    def assertServesAgain(self, served):
        """The configuration manager, which had begun to serve `served` times, has given every node the store's
        values again and serves."""
        deadline = time.monotonic() + 60 * SLOWNESS
        while self.trace().count(".enter_stOperational()") <= served and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertGreater(self.trace().count(".enter_stOperational()"), served, "the configuration manager serves")

    def test_a_killed_central_control_closes_the_configuration_managers_channel_until_it_is_back(self):
        """The configuration manager serves while each node is there: it stops with the central control, and once
        that is back it gives it the store's values and serves again; the demo lays it out and runs the line, whose
        live view cam1 shows again."""
        self.assertGrabs("press.cam1.grab", 60)
        left, served = self.trace().count(".leave_stOperational"), self.trace().count(".enter_stOperational()")
        self.kill("ccm")
        self.restart("ccm")
        self.assertGreater(self.trace().count(".leave_stOperational"), left, "the channel to ccm closed")
        self.assertServesAgain(served)
        self.press.ask("alive ccm.config", r"alive ccm\.config")
        self.assertEqual(self.assertGrabs("press.cam1.grab", 60), "grabbed press.cam1.grab 400 300")

    def test_a_killed_data_manager_loses_no_committed_job_setting(self):
        """Nor does the configuration manager beside it stay away: it brings every node the store's values again."""
        self.assertEqual(self.press.ask("note before", r"noted before|refused|error .*")[0], "noted before")
        served = self.trace().count(".enter_stOperational()")
        self.kill("store")
        self.restart("store")
        self.assertServesAgain(served)
        self.assertEqual(self.press.ask("comment", r"comment .*")[0], "comment {before}")
        self.assertEqual(self.press.ask("note after", r"noted after|refused|error .*")[0], "noted after")
        self.assertEqual(self.press.ask("comment", r"comment .*")[0], "comment {after}")

    def test_a_killed_machine_drives_its_web_again(self):
        self.press.ask("speed machine.web", r"speed machine\.web .*")
        self.kill("machine")
        self.restart("machine")
        self.assertGreaterEqual(float(self.press.ask("speed machine.web", r"speed machine\.web (\S+)")[1]), 0)
        self.press.ask("alive machine.config", r"alive machine\.config")

    def test_a_killed_press_host_grabs_both_cameras_again(self):
        """The configuration manager's channel to the host closes with it, and once it is back the manager brings it
        the store's values again and serves."""
        self.assertGrabs("press.cam2.grab", 60)
        served = self.trace().count(".enter_stOperational()")
        self.kill("press")
        self.restart("press")
        self.press.ask("alive press.config", r"alive press\.config")
        self.assertServesAgain(served)
        self.assertEqual(self.assertGrabs("press.cam2.grab", 60), "grabbed press.cam2.grab 512 512")
        self.assertEqual(self.assertGrabs("press.cam1.grab", 60), "grabbed press.cam1.grab 400 300")

    def test_a_killed_image_server_is_found_again(self):
        self.assertGrabs("press.cam2.grab", 60)
        self.kill("imgserver")
        self.assertEqual(self.press.ask("grab press.cam2.grab", r"(grabbed|fault|error) .*")[1], "fault")
        self.restart("imgserver")
        self.press.ask("imgserver zur-ovo", r"version zur-ovo 2\.0\.0")
        self.assertGrabs("press.cam2.grab", 45)

    def test_a_killed_can_node_is_noticed_by_its_guarding_and_works_again(self):
        start = len(self.press.answers.lines)
        self.press.ask("watch press.webbreak", r"open press\.webbreak 0")
        killed = self.kill("nodes")
        # The I/O module, whose input the web break is (examples/press/can/candrv.toml).
        limit = guard_limit("can/candrv.toml", "canopen.io")
        self.press.answers.expect(r"closed press\.webbreak", limit + 1, start)
        self.assertLess(self.press.answers.came - killed, limit)
        print(f"the CAN node was missed after {self.press.answers.came - killed:.3f} s", file=sys.stderr)
        start = len(self.press.answers.lines)
        self.restart("nodes")
        self.press.answers.expect(r"open press\.webbreak 0", 30, start)
        self.press.tellNodes("input 5 0 1")
        self.press.answers.expect(r"state press\.webbreak 1", 10, start)

    def test_a_killed_trigger_unit_is_missed_by_its_driver_and_driven_again(self):
        start = len(self.press.answers.lines)
        self.press.ask("follow press.tcu.encoder", r"open press\.tcu\.encoder 1000")
        killed = self.kill("tcu")
        # The driver serves only while its unit answers (examples/press/devices.toml).
        limit = guard_limit("devices.toml", "canopen.tcu")
        self.press.answers.expect(r"closed press\.tcu\.encoder", limit + 1, start)
        self.assertLess(self.press.answers.came - killed, limit)
        print(f"the trigger unit was missed after {self.press.answers.came - killed:.3f} s", file=sys.stderr)
        start = len(self.press.answers.lines)
        self.restart("tcu")
        self.press.answers.expect(r"open press\.tcu\.encoder 1000", 30, start)
        self.press.ask("alive press.config", r"alive press\.config")

class Sigterm(unittest.TestCase):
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
