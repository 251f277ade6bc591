"""The demo of the sample press, run as a user runs it: every program a real process, the web from labelweb."""

import csv
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest
from importlib.machinery import SourceFileLoader
from pathlib import Path

DEMO = Path(__file__).resolve().parents[2] / "examples/press/demo"
BIN = Path(os.environ["PROJECT_BIN"])
SANITIZED = "san.so" in os.environ.get("LD_PRELOAD", "")
PERIOD = 30 if SANITIZED else 10  # ms per frame of 100 lines
SHOWN = 0.8  # the least correlation of the web video camera's picture with the print where it stands
RUN_LIMIT = 1200  # s for one run of the demo
ENDING_LIMIT = 60  # s for the demo to end the press's programs once it is told to end
KEPT = 3  # failed folders kept of each test, the newest


def kill_press(demo):
    """Kills a demo that did not end when told to, with the press's programs (the demo's process group), and removes
    the shared memory that they leave behind, which is named after the demo."""
    try:
        os.killpg(demo.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    demo.wait()
    tag = f"press{demo.pid}"
    for name in os.listdir("/dev/shm"):
        if re.fullmatch(rf"SHAREDACQ_[A-Z]+_{tag}ipm\d+|vorn_can\.{tag}", name):
            Path("/dev/shm", name).unlink(missing_ok=True)


def read_csv(path):
    with open(path, newline="") as file:
        return list(csv.DictReader(file))


class Demo(unittest.TestCase):
    def run(self, result=None):
        """Each test in a folder of its own, removed after it unless it failed: a failed test's folder, with the
        demo's results and every program's log in out/run, is moved to DEMO_TEST_KEEP, or else beside the build's
        bin, and its place printed."""
        result = result or self.defaultTestResult()
        self.folder = Path(tempfile.mkdtemp(prefix="demo_test."))
        faults = len(result.failures) + len(result.errors)
        try:
            return super().run(result)
        finally:
            if len(result.failures) + len(result.errors) > faults:
                root = Path(os.environ.get("DEMO_TEST_KEEP") or BIN.parent / "demo_test_failed")
                root.mkdir(parents=True, exist_ok=True)
                name = self.id().rsplit('.', 1)[-1]
                kept = root / f"{name}.{os.getpid()}"
                shutil.rmtree(kept, ignore_errors=True)
                shutil.move(self.folder, kept)
                kept.touch()
                # Runs in a row add up: only the newest few of a test stay.
                for older in sorted(root.glob(f"{name}.*"), key=lambda path: path.stat().st_mtime)[:-KEPT]:
                    shutil.rmtree(older, ignore_errors=True)
                print(f"\n{self.id()} failed; its folder is kept in {kept}", file=sys.stderr)
            else:
                shutil.rmtree(self.folder, ignore_errors=True)

    def demo(self, *arguments, out=None, build=BIN.parent):
        """The demo's run and its output folder, by default "out" in the test's folder. A demo that overruns its time is
        told to end, as a user would with ^C, so that it ends the press's programs and frees their shared memory; only
        one that does not end then is killed, with them. The test fails either way, with what the demo printed."""
        out = out or self.folder / "out"
        with subprocess.Popen([sys.executable, "-B", DEMO, "--out", out, "--period", str(PERIOD), *arguments],
                              env=os.environ | {"PRESS_BUILD": str(build)}, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, start_new_session=True) as demo:
            try:
                stdout, stderr = demo.communicate(timeout=RUN_LIMIT)
            except subprocess.TimeoutExpired:
                demo.terminate()
                try:
                    stdout, stderr = demo.communicate(timeout=ENDING_LIMIT)
                    ended = f"ended with status {demo.returncode} when told to"
                except subprocess.TimeoutExpired:
                    kill_press(demo)
                    stdout, stderr = demo.communicate()
                    ended = f"did not end within {ENDING_LIMIT} s of being told to and was killed"
                self.fail(f"the demo did not finish within {RUN_LIMIT} s and {ended}:\n{stdout}{stderr}")
            except BaseException:  # an interrupted test: its ^C does not reach the demo, in a process group of its own
                demo.terminate()
                raise
        return subprocess.CompletedProcess(demo.args, demo.returncode, stdout, stderr), out

    def assertClean(self, run, out):
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        for log in (out / "run").glob("*.log"):
            self.assertIsNone(re.search("Sanitizer|runtime error", log.read_text(errors="replace")), log)

    def assertFound(self, planted, found):
        """Each planted defect once, in its class and within 3 pixels; nothing else."""
        self.assertEqual(len(found), len(planted), found)
        for defect in planted:
            near = [row for row in found if row["file"] == defect["file"] and
                    all(abs(int(row[key]) - int(defect[key])) <= 3 for key in ("x0", "y0", "x1", "y1"))]
            self.assertEqual(len(near), 1, (defect, found))
            self.assertEqual(near[0]["class"], defect["class"], defect["kind"])

    def test_finds_every_planted_defect_and_nothing_in_200_clean_formats(self):
        run, out = self.demo("--clean", "200")
        self.assertClean(run, out)
        for step in ("aligning", "learning 1 of 5", "inspecting", "defect 0 begins"):
            self.assertIn(step, run.stdout)
        found = read_csv(out / "defects.csv")
        self.assertFound(read_csv(out / "labels/planted.csv"), found)
        self.assertEqual(len({row["id"] for row in found}), len(found))
        for row in found:
            self.assertTrue((out / f"defect{row['id']}.png").stat().st_size > 0)
        self.assertTrue((out / "format.png").stat().st_size > 0)
        self.assertNotIn("was lost", run.stdout)
        self.assertFunctions(run, out)

    def assertFunctions(self, run, out):
        """The steps beyond the inspection, each printed as it happened and with its CSV."""
        for step in ("step 1: the job manager lists 4 jobs", 'step 1: job1 "Labels" is in the machine',
                     "step 3: the camera went back to the stored position",
                     "step 3: the camera went back to the quick position", "step 3: step and repeat made a grid",
                     "step 8: the service page set the operating speed", "step 8: the job edit changed the customer"):
            self.assertIn(step, run.stdout)
        jobs = read_csv(out / "jobs.csv")
        self.assertEqual([row["archive"] for row in jobs], ["job1", "job2", "job3", "job4"])
        self.assertEqual([row["archive"] for row in jobs if row["in_machine"] == "1"], ["job1"])
        self.assertEqual((jobs[0]["name"], jobs[0]["state"]), ("Labels", "JobProd"))
        self.assertIn("step 1: the data-transfer manager transferred job1 in its transaction", run.stdout)
        self.assertEqual((jobs[0]["dtf_transfer"], jobs[0]["dtf_cancel"]), ("0", "0"))
        # The transfer's configuration transaction gave the job's format to the line's programs too, every component
        # of a channel that measures it, and the central control's.
        length, width = re.search(r"step 1: the machine's format is (\S+) by (\S+) mm", run.stdout).groups()
        self.assertIn(f"step 1: ccmproc's sensitivity manager gives the format as {float(length):g} by"
                      f" {float(width):g} mm", run.stdout)
        taken = read_csv(out / "line_format.csv")
        for node in ("ipm0", "ipm1", "ccm"):
            self.assertIn(f"step 1: in the same transaction {node}'s", run.stdout)
        for node in ("ipm0", "ipm1"):
            self.assertEqual({row["component"] for row in taken if row["node"] == node},
                             {"alignment", "formatbuffer", "inspection", "pixcomp", "liveview"}, node)
        self.assertIn("multiresult", {row["component"] for row in taken if row["node"] == "ccm"})
        for row in taken:
            self.assertEqual(float(row["format_length"]), float(length), row)
            self.assertIn(row["format_width"], ("", f"{float(width):g}"), row)

        positions = read_csv(out / "positions.csv")
        kinds = [row["kind"] for row in positions]
        self.assertEqual(kinds[:2], ["stored", "quick"])
        self.assertEqual([float(row["mm"]) for row in positions[:2]], [-40, 30], "where each was stored")
        cells = [row for row in positions if row["kind"] == "cell"]
        self.assertGreater(len(cells), 1)
        self.assertEqual(len({row["camera_rect"] for row in cells}), len(cells), "each cell in a place of its own")
        # What the camera showed there: the print at its place, and not the print at the other position.
        self.assertEqual(run.stdout.count("step 3: the camera shows the print at"), 2)
        for row in positions[:2]:
            self.assertGreater(float(row["correlation"]), SHOWN, row)
            self.assertLess(float(row["elsewhere"]), float(row["correlation"]) - 0.3, row)
            with open(out / row["picture"], "rb") as picture:
                header = picture.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n", row["picture"])
            self.assertEqual(struct.unpack(">II", header[16:24]), (400, 300), "the live view's size")

        colours = read_csv(out / "colours.csv")
        self.assertIn("step 6: the ink of PU3 thinned by 0.2", run.stdout)
        references = {}
        for row in colours:
            # The thinned ink lies 4 to 11 ΔE from its reference, above the tolerance of 3; the drift of the camera's
            # light moves a flawless patch by less than 0.75 of it.
            planted = row["phase"] == "drifted" and row["unit"] == "PU3"
            self.assertEqual(row["alarm"], "RED" if planted else "NON", row)
            self.assertEqual(float(row["delta_e"]) > 3, planted, row)
            self.assertEqual(row["lamps"], "ERROR" if row["phase"] == "drifted" else "OK")
            reference = tuple(row[f"reference_{axis}"] for axis in "Lab")
            self.assertEqual(references.setdefault(row["field"], reference), reference, "learnt once, before the drift")
        self.assertEqual(sorted((row["lane"], row["unit"]) for row in colours if row["phase"] == "drifted"),
                         sorted((lane, unit) for lane in "1345" for unit in ("PU1", "PU2", "PU3")))
        self.assertEqual(len(colours), 24)
        printed = [row for row in read_csv(out / "labels/layout.csv") if row["kind"] == "barcode"]
        barcodes = read_csv(out / "barcodes.csv")
        self.assertEqual([(row["label"], row["digits"]) for row in barcodes],
                         [(row["lane"], row["name"]) for row in printed], "every label's code read")
        self.assertEqual(len({row["position"] for row in barcodes}), len(barcodes), "each a position of its own")
        damaged = [float(row["grade"]) for row in barcodes if row["damaged"] == "1"]
        flawless = [float(row["grade"]) for row in barcodes if row["damaged"] == "0"]
        self.assertEqual(len(damaged), 1)
        self.assertLess(damaged[0], min(flawless))
        self.assertIn("step 4: the bar code of lane 2 (damaged)", run.stdout)

        # PU2 printed 300 µm to the right and 200 µm up the web is measured so, corrected by its motors, and measured
        # back within the tolerance; PU3 stays in register and its motors stand.
        registers = {row["unit"]: row for row in read_csv(out / "registers.csv")}
        self.assertEqual(sorted(registers), ["PU2", "PU3"])
        moved, kept = registers["PU2"], registers["PU3"]
        tolerance = float(moved["tolerance_um"])
        self.assertEqual((float(moved["planted_x_um"]), float(moved["planted_y_um"])), (300, -200))
        for measured, planted in (("before_side_um", 300), ("before_length_um", -200)):
            self.assertAlmostEqual(float(moved[measured]), planted, delta=tolerance)
        for steps, planted in (("motor_side_steps", 300), ("motor_length_steps", -200)):
            self.assertAlmostEqual(int(moved[steps]), -planted, delta=tolerance)
        self.assertEqual(int(moved["motor_skew_steps"]), 0)
        for measured in ("after_side_um", "after_length_um"):
            self.assertLessEqual(abs(float(moved[measured])), tolerance)
        for measured in ("before_side_um", "before_length_um"):
            self.assertLessEqual(abs(float(kept[measured])), tolerance)
        self.assertEqual([int(kept[f"motor_{motor}_steps"]) for motor in ("side", "length", "skew")], [0, 0, 0])
        self.assertIn("step 5: PU2 measured", run.stdout)

        # One position a lane; the lane with the lasting defect graded an error, the others flawless, before and after
        # it only flawless; as before the press prints, the line's planted defects may show in other lanes.
        lanes = {}
        for row in read_csv(out / "sheets.csv"):
            lanes.setdefault(row["phase"], {})[int(row["lane"])] = row
        self.assertEqual(list(lanes), ["learned", "planted", "as before"])
        for phase, rows in lanes.items():
            self.assertEqual(sorted(rows), [1, 2, 3, 4, 5], phase)
            self.assertEqual(len({row["position"] for row in rows.values()}), 5, phase)
        self.assertEqual({row["class"] for row in lanes["learned"].values()}, {"OK"})
        planted = [lane for lane, row in lanes["planted"].items() if row["planted"] == "1"]
        self.assertEqual(len(planted), 1)
        self.assertEqual({lane: row["class"] for lane, row in lanes["planted"].items()},
                         {lane: "ERR" if lane == planted[0] else "OK" for lane in range(1, 6)})
        self.assertEqual(lanes["as before"][planted[0]]["class"], "OK")
        self.assertIn("step 7: planted: ", run.stdout)

        settings = {row["setting"]: row for row in read_csv(out / "settings.csv")}
        self.assertEqual(float(settings["MachDscr.OprSpeed"]["after"]), 2.5)
        self.assertNotEqual(float(settings["MachDscr.OprSpeed"]["before"]), 2.5, "the service page changed it")
        self.assertEqual(settings["SysGlobal.Customer"]["before"], "First customer")
        self.assertEqual(settings["SysGlobal.Customer"]["after"], "Second customer")

    def test_inspects_a_users_pictures_with_one_camera(self):
        web = self.folder / "web"
        subprocess.run([BIN / "labelweb", "--out", web, "--seed", "7"], check=True)
        run, out = self.demo("--web", web, "--good", "12", "--channels", "1")
        self.assertClean(run, out)
        self.assertFound(read_csv(web / "planted.csv"), read_csv(out / "defects.csv"))

    def test_reports_a_defect_of_a_single_picture_as_sporadic(self):
        web = self.folder / "web"
        subprocess.run([BIN / "labelweb", "--out", web, "--lasting", "1"], check=True)
        run, out = self.demo("--web", web, "--good", "12")
        # planted.csv gives the classes from the third picture on, so the demo itself complains of each.
        self.assertEqual(run.stdout.count("came as class 5"), 5, run.stdout + run.stderr)
        planted = [defect | {"class": "5"} for defect in read_csv(web / "planted.csv")]
        self.assertFound(planted, read_csv(out / "defects.csv"))

    def test_refuses_pictures_that_it_cannot_play(self):
        web = self.folder / "web"
        subprocess.run([BIN / "labelweb", "--out", web, "--good", "12", "--flawless"], check=True)
        pictures = sorted(web.glob("*.png"))
        smaller = self.folder / "smaller"
        subprocess.run([BIN / "labelweb", "--out", smaller, "--good", "1", "--flawless", "--height", "600"],
                       check=True)
        plain = self.folder / "plain"
        plain.mkdir()
        for index in range(4):
            self.make_plain(plain / f"p{index}.png", pictures[0])

        cases = [
            (["--web", self.folder / "nowhere", "--good", "3"], "is no folder"),
            (["--web", web, "--good", "12"], "needs more than 12 PNG files"),
            (["--web", web, "--good", "3", "--extra"], "unrecognized arguments"),
            (["--web", web], "--web and --good go together"),
        ]
        (self.folder / "broken").mkdir()
        for picture in pictures[:3]:
            (self.folder / "broken" / picture.name).symlink_to(picture)
        (self.folder / "broken/web9999.png").write_bytes(b"\x89PNG but no more")
        cases.append((["--web", self.folder / "broken", "--good", "2"], "cannot read"))
        (self.folder / "unequal").mkdir()
        for index, picture in enumerate(pictures[:3] + sorted(smaller.glob("*.png"))):
            (self.folder / "unequal" / f"{index}.png").symlink_to(picture)
        cases.append((["--web", self.folder / "unequal", "--good", "2"], "3.png is 1440 x 600 pixels, the others 1440 x 760"))
        cases.append((["--web", plain, "--good", "3"], "the alignment cannot lock on this print"))

        for arguments, message in cases:
            with self.subTest(message):
                run, _ = self.demo(*arguments)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(message, run.stderr)

    def test_checks_the_folders_it_is_given_before_it_changes_anything(self):
        """Run on a build whose only program is a labelweb that fails, so that a run that the checks let through ends
        there, or at the first program of the press, before any process starts."""
        base = self.folder.resolve()
        build = base / "build"
        (build / "bin").mkdir(parents=True)
        (build / "python").symlink_to(BIN.parent / "python")
        (build / "bin/labelweb").write_text("#!/bin/sh\nexit 3\n")
        (build / "bin/labelweb").chmod(0o755)

        pictures = base / "pictures"
        subprocess.run([BIN / "labelweb", "--out", pictures, "--good", "2", "--flawless", "--width", "500", "--height",
                        "350"], check=True)
        kept = {path.name: path.read_bytes() for path in pictures.iterdir()}
        mine = base / "mine"  # a user's folder
        (mine / "sub").mkdir(parents=True)
        (mine / "notes.txt").write_text("notes\n")
        shutil.copytree(pictures, mine / "web")
        afile = base / "afile"
        afile.write_text("a file\n")

        def web_with(name, content):
            web = base / name.replace(".", "_")
            shutil.copytree(pictures, web)
            (web / name).write_bytes(content)
            return web

        jpeg = web_with("late.jpg", b"\xff\xd8\xff\xe0\x00\x10JFIF\x00")
        broken = web_with("broken.png", b"\x89PNG but no more")
        noted = web_with("notes.txt", b"not a picture\n")
        (noted / "sub").mkdir()
        nowhere = base / "nowhere"
        # The arguments, the output folder, the exit status and what the last line of errors says.
        refused = [
            ([], mine, 2, f"--out {mine} holds files that the demo did not put there"),
            ([], afile, 2, f"--out {afile} is a file"),
            (["--web", pictures, "--good", "1"], pictures, 2, f"--web {pictures} lies inside --out {pictures}"),
            (["--web", mine / "web", "--good", "1"], mine, 2, f"--web {mine / 'web'} lies inside --out {mine}"),
            (["--web", pictures, "--good", "1"], pictures / "results", 2, f"--web {pictures} holds --out"),
            (["--web", pictures, "--good", "0"], nowhere, 2, "--good must be 1 or more, not 0"),
            (["--web", pictures, "--good", "-1"], nowhere, 2, "--good must be 1 or more, not -1"),
            (["--web", jpeg, "--good", "1"], nowhere, 1, "not PNG, which the demo cannot play: late.jpg (JPEG)"),
            (["--web", broken, "--good", "1"], nowhere, 1, f"cannot read {broken / 'broken.png'}: "),
        ]
        runs = {}
        for arguments, out, status, message in refused:
            with self.subTest(message):
                run = runs[message] = self.demo(*arguments, out=out, build=build)[0]
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                self.assertIn(message, run.stderr.splitlines()[-1])
                if not message.startswith("--good"):  # which comes with the usage, as any bad value
                    self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                self.assertEqual(sorted(path.name for path in mine.iterdir()), ["notes.txt", "sub", "web"])
                self.assertEqual({path.name: path.read_bytes() for path in pictures.iterdir()}, kept)
                self.assertEqual(afile.read_text(), "a file\n")
                self.assertFalse(nowhere.exists() or (pictures / "results").exists())
        self.assertEqual(runs[refused[-1][3]].stderr.count(str(broken / "broken.png")), 1, "named once")

        # What is not a picture is named as left out; the run goes on, here to the first program of the press.
        run, _ = self.demo("--web", noted, "--good", "1", out=nowhere, build=build)
        self.assertIn(f"left out of {noted}, being no PNG files: notes.txt, sub/\n", run.stdout)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn(f"{build}/bin/brokerhost is missing", run.stderr)
        self.assertTrue((nowhere / "run/web").is_dir())

        # A new folder, an empty one and one that an earlier run made are taken, the last emptied of all it holds, also
        # of a run that did not mark its folder yet.
        empty, older = base / "empty", base / "older"
        empty.mkdir()
        (older / "run").mkdir(parents=True)
        for name in ("run/broker.log", "defects.csv"):
            (older / name).write_text("from an older run\n")
        for out in (base / "new/out", empty, nowhere, older):
            for leftover in (None, out / "left.txt", out / "run/left"):
                with self.subTest(out=out, leftover=leftover):
                    if leftover:
                        leftover.write_text("from an earlier run\n")
                    run, _ = self.demo(out=out, build=build)
                    self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                    self.assertIn("returned non-zero exit status 3", run.stderr)
                    self.assertEqual([path.name for path in out.iterdir() if not path.name.startswith(".")], ["run"])
                    self.assertEqual(list((out / "run").iterdir()), [])

    def test_prints_each_line_to_a_pipe_as_it_comes(self):
        """In a shell without PYTHONUNBUFFERED, as most users have it, on a build whose labelweb takes its time: the
        demo's first line comes while it still waits for labelweb."""
        build = self.folder / "build"
        (build / "bin").mkdir(parents=True)
        (build / "python").symlink_to(BIN.parent / "python")
        (build / "bin/labelweb").write_text("#!/bin/sh\nexec sleep 60\n")
        (build / "bin/labelweb").chmod(0o755)
        environment = {key: value for key, value in os.environ.items() if key != "PYTHONUNBUFFERED"}
        with subprocess.Popen([sys.executable, "-B", DEMO, "--out", self.folder / "out"],
                              env=environment | {"PRESS_BUILD": str(build)}, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, start_new_session=True) as demo:
            try:
                self.assertTrue(select.select([demo.stdout], [], [], 20)[0], "no line within 20 s")
                self.assertEqual(demo.stdout.readline(), "generating the label web\n")
                self.assertIsNone(demo.poll())
            finally:
                kill_press(demo)

    def test_names_the_host_and_log_of_a_step_that_does_not_come_out_as_planted(self):
        """A step that the press refuses, or whose result is not the planted one, fails naming the host that runs the
        object it asked and that host's log, which the demo prints before it ends with status 1."""
        sys.path[:0] = [str(DEMO.parent), str(BIN.parent / "python")]
        import functions

        run, build = self.folder / "run", self.folder / "build"
        (build / "bin").mkdir(parents=True)
        run.mkdir()
        (run / "press.toml").write_text("[jobman.jobman]\n\n[serviceman.service]\n")
        # A pressclient that lists other jobs than the demo's, and refuses everything else.
        client = build / "bin/pressclient"
        client.write_text('#!/bin/sh\n[ "$1" = jobs ] && printf "job\\tjob9\\tOther\\tJobWait\\n" && exit 0\n'
                          'echo "pressclient $1: refused" >&2\nexit 1\n')
        client.chmod(0o755)
        steps = functions.Functions(build, run, self.folder, {}, 316.8, 167.2)
        where = f"the process is the host press, its log {run / 'press.log'}"
        with self.assertRaises(functions.StepFailure) as planted:
            steps.jobs()
        self.assertEqual(str(planted.exception), f"step 1 did not come out as planted: job1 is not listed; {where}")
        with self.assertRaises(functions.StepFailure) as refused:
            steps.settings()
        self.assertEqual(str(refused.exception),
                         f"step 8 did not come out as planted: pressclient table: refused; {where}")

    @staticmethod
    def load_demo():
        sys.path[:0] = [str(DEMO.parent), str(BIN.parent / "python")]
        os.environ["PRESS_BUILD"] = str(BIN.parent)
        # As a module of its name, which the pool of its picture writers imports.
        demo = types.ModuleType("demo")
        demo.__file__ = str(DEMO)
        sys.modules["demo"] = demo
        SourceFileLoader("demo", str(DEMO)).exec_module(demo)
        return demo

    def test_a_sigterm_while_the_demo_waits_for_a_process_ends_it_once_the_wait_is_over(self):
        """Raised inside subprocess's wait, the demo's SystemExit could leave that process's lock held, and the demo's
        ending would then wait for the lock for ever."""
        demo = self.load_demo()
        handlers = {number: signal.getsignal(number) for number in (signal.SIGTERM, signal.SIGALRM)}
        try:
            for number in handlers:
                signal.signal(number, demo.end_when_told)
            with subprocess.Popen(["sleep", "0.5"]) as process:
                threading.Timer(0.1, os.kill, (os.getpid(), signal.SIGTERM)).start()
                with self.assertRaises(SystemExit) as ended:
                    process.wait()
                    time.sleep(5)  # where the demo goes on, the signal ends it
                self.assertEqual(process.returncode, 0, "the wait is over")
            self.assertEqual(ended.exception.code, 128 + signal.SIGTERM)

            # While the press's programs are ended, the ending goes on to its end, and the demo ends after it.
            demo.told, ended_all = 0, False
            with self.assertRaises(SystemExit) as ended:
                with demo.ending_the_press():
                    os.kill(os.getpid(), signal.SIGTERM)
                    time.sleep(0.2)
                    ended_all = True
            self.assertTrue(ended_all, "not in the middle of the ending")
            self.assertEqual(ended.exception.code, 128 + signal.SIGTERM)
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            for number, handler in handlers.items():
                signal.signal(number, handler)

    def test_a_demo_killed_takes_the_press_and_its_shared_memory_with_it(self):
        demo = subprocess.Popen(["sh", "-c", "trap '' TERM; sleep 30 & sleep 30"], start_new_session=True)
        tag = f"press{demo.pid}"
        made = [Path("/dev/shm", name) for name in (f"vorn_can.{tag}", f"SHAREDACQ_CTRL_{tag}ipm0")]
        other = Path("/dev/shm", f"SHAREDACQ_CTRL_{tag}7ipm0")  # another press's, whose pid begins alike
        try:
            for path in (*made, other):
                path.touch()
            kill_press(demo)

            def group():
                """The living processes of the demo's group."""
                found = []
                for entry in Path("/proc").iterdir():
                    if not entry.name.isdigit():
                        continue
                    try:
                        state, _, number = (entry / "stat").read_text().rsplit(")", 1)[1].split()[:3]
                    except (FileNotFoundError, ProcessLookupError):
                        continue
                    if int(number) == demo.pid and state != "Z":
                        found.append(entry.name)
                return found

            deadline = time.monotonic() + 5
            while group() and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertEqual(group(), [], "the programs the demo started")
            self.assertEqual([path for path in made if path.exists()], [])
            self.assertTrue(other.exists())
        finally:
            for path in (*made, other):
                path.unlink(missing_ok=True)

    def test_reprints_the_played_web_in_place(self):
        demo = self.load_demo()
        import vorn

        made = ["--good", "12", "--lasting", "1", "--gap", "0"]
        subprocess.run([BIN / "labelweb", "--out", self.folder / "labels", *made], check=True)
        subprocess.run([BIN / "labelweb", "--out", self.folder / "moved", *made, "--move", "PU2=0.44,0"], check=True)
        web = demo.Web(self.folder / "labels", 12)
        played = self.folder / "played"
        web.write(played, 2, 2)
        first = vorn.read_png(str(played / "web00000.png"))

        web.reprint(played, *made, "--move", "PU2=0.44,0")
        # The first entry plays picture 10, now as the press prints it with the moved plate.
        moved = web.padded(vorn.read_png(str(self.folder / "moved/web0010.png")))
        self.assertEqual(vorn.read_png(str(played / "web00000.png")).pixels, moved.pixels)
        self.assertNotEqual(first.pixels, moved.pixels)
        self.assertEqual(sorted(path.name for path in (played / "pictures").iterdir())[-1], "0016.png")
        self.assertFalse((played / "reprint").exists())
        web.restore(played)
        self.assertEqual(vorn.read_png(str(played / "web00000.png")).pixels, first.pixels, "the first print back")
        # Put back while it plays, as after a correction that ends where the print began, and reprinted after that:
        # the kept print stays as it was.
        web.restore(played)
        web.reprint(played, *made, "--move", "PU2=0.44,0")
        web.restore(played)
        self.assertEqual(vorn.read_png(str(played / "web00000.png")).pixels, first.pixels, "the first print kept")
        self.assertEqual([path.name for path in (played / "pictures").glob("*.next.png")], [])
        with self.assertRaisesRegex(demo.Failure, "makes another web than the one that plays"):
            web.reprint(played, *made, "--height", "700")

    def test_ends_every_program_of_the_press_when_told_to_end(self):
        demo = subprocess.Popen([sys.executable, "-B", DEMO, "--out", self.folder / "out", "--hold"],
                                env=os.environ | {"PRESS_BUILD": str(BIN.parent)}, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
        pids, shown = [], []
        with demo:
            for line in demo.stdout:
                shown.append(line)
                if line.startswith("started "):
                    pids.append(int(line.split()[2]))
                if line.strip() == "running":
                    break
            self.assertTrue(pids, "".join(shown))
            bus = f"vorn_can.press{demo.pid}"
            self.assertTrue(Path("/dev/shm", bus).exists(), "".join(shown))
            demo.terminate()
            try:
                status = demo.wait(ENDING_LIMIT)
            except subprocess.TimeoutExpired:
                kill_press(demo)  # rather than wait for it for ever as the block ends
                status = None
            self.assertEqual(status, 128 + 15, demo.stdout.read())

        def running(pid):
            try:
                return Path(f"/proc/{pid}/stat").read_text().split(")")[-1].split()[0] != "Z"
            except FileNotFoundError:
                return False

        self.assertEqual([pid for pid in pids if running(pid)], [])
        self.assertFalse(Path("/dev/shm", bus).exists())

    @staticmethod
    def make_plain(target, like):
        """A picture of one colour, of the size of `like`, on which nothing can be aligned."""
        sys.path.insert(0, str(BIN.parent / "python"))
        import vorn

        picture = vorn.read_png(str(like))
        vorn.write_png(str(target), vorn.Picture(vorn.BGR, picture.width, picture.height,
                                                 bytes(picture.pixels[:3]) * (picture.width * picture.height)))


if __name__ == "__main__":
    unittest.main()
