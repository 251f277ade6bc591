"""The press's functions beyond the inspection line, as examples/press/demo takes the press through one job.

Each step asks pressclient (docs/programs/pressclient.md) what an operator would ask at the panel, prints what came
of it, and writes one CSV of its results, with a header line, beside defects.csv. A step that does not come out as
planted raises `StepFailure`, which names the host that serves the function and its log file.
"""

import csv
import re
import subprocess
import time
import tomllib
from pathlib import Path

import zel  # the build's Python modules, which the demo puts on the path

JOB = "job1"  # the sample job that the demo prepares and puts into the machine
OTHER_CUSTOMER = "Second customer"  # what the job edit of the last step gives the job
OPERATING_SPEED = "2.5"  # m/s, what the service page sets as the machine's operating speed
STORED_AT, QUICK_AT, REPEATED_AT, AWAY = -40.0, 30.0, -20.0, 0.0  # mm across the web, for the web video camera
# The zoom of the stored and the quick view: 160 by 120 mm, which lies inside the format along the web.
LOOKING_ZOOM = 2.5
SHOWN = 0.8  # the least correlation of the camera's picture with the print where the camera stands
PATIENCE = 60  # s for one question to the press; pressclient itself waits at most 20 s for each answer
# The register control: the job's print units each print one group of the mark array (catalogue/pmmeas.toml), PU1 the
# key unit's, against which the others register; the move of one unit that labelweb plants, mm to the right and down.
REGISTER_MARKS = {"PU1": "A1", "PU2": "B1", "PU3": "C1"}
REGISTERED = ("PU2", "PU3")
PLANTED_UNIT, PLANTED_MOVE = "PU2", (0.3, -0.2)
# The register motors on the CAN bus (can/candrv.toml, can/nodes.toml): (node, register type) of the side, length and
# skew motor of each unit, whose number is the motor's print unit. A step moves the unit's print 1 µm, the side motor's
# to the right, the length motor's down the web.
REGISTER_MOTORS = {(30, 1): "side", (30, 2): "length", (31, 1): "skew"}
MOTOR_PATIENCE = 30  # s for the register motors to stop once they have been sent their corrections
THINNED = ("PU3", 0.2)  # the print unit whose ink the colour step thins, and by how much
# How often the automatic measures every colour reference before the results are read: the results are smoothed
# over two measurements, so after a change of the print the second shows it whole, and the camera's drifting light
# counts half.
MEASUREMENTS = {"flawless": 2, "drifted": 2}
DAMAGED_LANE = 2  # whose bar code is printed damaged, from 1
PRINTED = ("--damaged-code", str(DAMAGED_LANE))  # the faults that labelweb prints the demo's web with from the start
DEFECT_LANE = 4  # where the sheet inspection's step prints a lasting defect, from 1
# Each sheet inspection position sees one lane, the top of its label: the brand, whose letters the inspection aligns
# on, and where labelweb prints the lasting defect (26 to 30 mm down).
LANE_VIEW_ALONG = -60.5  # mm along the web from the format's centre
SHEET_PASSES = 2  # results in each lane that the sheet inspection's step waits for, after each print
SHEET_PATIENCE = 120  # s for those, the learning included


# The line's components write their attributes when they take them, the format's among them (ipm0.log, ccm.log).
# Those that write the format so, by the kind of program (the others log it below the log level of the demo's files).
LOGGED = {"ipm": {"alignment", "formatbuffer", "inspection", "pixcomp", "liveview"},
          "ccm": {"multiclassification", "multiresult", "MultiLiveView", "liveviewconv1", "liveviewconv2"}}
SETTLED = 2  # s after the answer to a transaction in which a program that took something of it has logged it
TOOK = re.compile(r"\bSTARTUP:\t(\w+)(?:\.|::)cbAttributes\(\)")
LENGTH = re.compile(r"\b(?:FormatLength|formatlen)=([-+.\de]+)")
WIDTH = re.compile(r"\bFormatWidth=([-+.\de]+)")


class StepFailure(Exception):
    pass


class Functions:
    def __init__(self, build, run_folder, out, environment, web_width, web_length, resolution=None, reprint=None):
        """`run_folder` holds each host's configuration <name>.toml and log <name>.log; the CSVs go to `out`, beside
        the label web's folder `labels`. `reprint`(*arguments) prints the web anew as labelweb makes it with PRINTED
        and those arguments, and plays it in place of the print that runs; with none it puts the first print back; it
        returns once the line's cameras see the new print."""
        self.client = Path(build) / "bin/pressclient"
        self.folder, self.out, self.environment = Path(run_folder), Path(out), environment
        # By which pressclient, and the steps' own waits for the press, lengthen their waits.
        self.patience = float(environment.get("PRESSCLIENT_PATIENCE", 1))
        self.width, self.length = web_width, web_length  # mm, of one print repeat
        self.resolution, self.reprint = resolution, reprint  # mm per pixel of the print

    def host_of(self, section):
        """The host whose configuration has the object `section`, such as "jobman.jobman"."""
        for configuration in sorted(self.folder.glob("*.toml")):
            if f"[{section}]" in configuration.read_text(errors="replace").splitlines():
                return configuration.stem
        return None

    def ask(self, step, section, *arguments, patience=PATIENCE):
        """pressclient's lines, each split into its fields; a refusal names the step, the host and its log."""
        patience *= self.patience
        try:
            run = subprocess.run([str(self.client), *arguments], env=self.environment, capture_output=True, text=True,
                                 timeout=patience)
            status, errors = run.returncode, run.stderr.strip()
        except subprocess.TimeoutExpired:
            run, status, errors = None, None, f"pressclient {arguments[0]} did not end within {patience:g} s"
        if status == 0:
            return [line.split("\t") for line in run.stdout.splitlines()]
        host = self.host_of(section)
        where = (f"the process is the host {host}, its log {self.folder / (host + '.log')}" if host else
                 f"no host of {self.folder} runs {section}")
        raise StepFailure(f"step {step} did not come out as planted: {errors}; {where}")

    def expect(self, step, section, holds, complaint):
        if not holds:
            host = self.host_of(section) or "?"
            raise StepFailure(f"step {step} did not come out as planted: {complaint}; the process is the host {host},"
                              f" its log {self.folder / (host + '.log')}")

    def write(self, name, columns, rows):
        with (self.out / name).open("w", newline="") as file:
            writer = csv.writer(file)
            writer.writerow(columns)
            writer.writerows(rows)

    def machine(self, step, columns):
        """The first row of the machine's job description."""
        return self.ask(step, "jobman.jobman", "table", "System", "SysGlobal", columns)[0][1:]

    def jobs(self):
        """Step 1: the job list, and a job prepared in the edit tools and transferred to the machine, whose converters
        write the machine's configuration in one transaction."""
        listed = self.ask(1, "jobman.jobman", "jobs")
        print(f"step 1: the job manager lists {len(listed)} jobs: {', '.join(fields[1] for fields in listed)}")
        self.expect(1, "jobman.jobman", any(fields[1] == JOB for fields in listed), f"{JOB} is not listed")
        self.ask(1, "jobman.jobman", "release")
        # The print units print the groups of the job's register marks: each is selected, then its mark.
        assignment = [edit for unit, mark in REGISTER_MARKS.items()
                      for edit in (f"press.etassign.SelectIf:{unit}", f"press.etassign.AssignIf:{mark}")]
        self.ask(1, "jobman.jobman", "jobedit", JOB, "press.jobman.JobNameIf=Labels",
                 "press.etadmin.CustomerIf=First customer", f"press.etjob.FormatLengthIf={self.length:g}",
                 f"press.etjob.FormatWidthIf={self.width:g}", "press.etjob.FrontSideIf", *assignment)
        line = self.line_logs()
        machine = self.ask(1, "jobman.jobman", "transfer", JOB)[0]
        print(f"step 1: {machine[1]} \"{machine[2]}\" is in the machine")
        product = self.ask(1, "jobman.jobman", "table", "System", "ProductDscr", "FormatLength:double,FormatWidth:double")
        job_format = (round(self.length, 6), round(self.width, 6))
        self.expect(1, "jobman.jobman", tuple(float(value) for value in product[0][1:]) == job_format,
                    f"the machine's format is {product[0][1:]}, not the job's")
        print(f"step 1: the machine's format is {product[0][1]} by {product[0][2]} mm, as the job's")
        taken = self.line_took(line, job_format)
        # The data-transfer manager, which moves a job without the job manager, runs the same converters and the
        # configuration transaction; its transaction is cancelled, so that the machine keeps the job as it is.
        line = self.line_logs()
        _, _, tan, transferred, cancelled = self.ask(1, "dtfman.dtfman", "dtftransfer", JOB)[0]
        print(f"step 1: the data-transfer manager transferred {JOB} in its transaction {tan} and cancelled it")
        time.sleep(SETTLED)
        late = {node: components for node, components in self.formats_taken(line).items() if components}
        self.expect(1, "cfgman.cfgman", not late, f"the cancelled transaction gave the line a format: {late}")
        self.write("line_format.csv", ["node", "component", "format_length", "format_width"],
                   [[node, component, f"{length:g}", "" if width is None else f"{width:g}"]
                    for node, components in taken.items() for component, (length, width) in components.items()])
        after = self.ask(1, "jobman.jobman", "jobs")
        self.write("jobs.csv", ["archive", "name", "state", "in_machine", "dtf_transfer", "dtf_cancel"],
                   [[fields[1], fields[2], fields[3], int(fields[1] == machine[1]),
                     transferred if fields[1] == JOB else "", cancelled if fields[1] == JOB else ""]
                    for fields in after])

    def line_logs(self):
        """The line's programs among the configuration manager's nodes (configuration.toml), each with the length of
        its log so far."""
        host = self.host_of("cfgman.cfgman")
        manager = tomllib.loads((self.folder / f"{host}.toml").read_text())["cfgman"]["cfgman"]
        return {node: (self.folder / f"{node}.log").stat().st_size for node, _ in manager["Config"]
                if (self.folder / f"{node}.cfg").exists()}

    def formats_taken(self, since):
        """By line program, the format (length, width or None, mm) that each of its components took since the log
        lengths `since`, by the line of its attributes that it writes when it takes them."""
        taken = {}
        for node, start in since.items():
            with (self.folder / f"{node}.log").open("rb") as log:
                log.seek(start)
                lines = log.read().decode(errors="replace").splitlines()
            taken[node] = {}
            for line in lines:
                component, length = TOOK.search(line), LENGTH.search(line)
                if component and length:
                    width = WIDTH.search(line)
                    taken[node][component[1]] = float(length[1]), width and float(width[1])
        return taken

    def line_took(self, since, job_format):
        """What the line's programs took of the transfer: each must have taken the job's format, and nothing else;
        ccmproc's sensitivity manager, asked anew, gives it as its format's rectangle."""
        def missing(taken):
            return {node: LOGGED[node.rstrip("0123456789")] - components.keys() for node, components in taken.items()}

        # A program may log what its components took some time after it has answered the commit.
        deadline = time.monotonic() + PATIENCE * self.patience
        while any(missing(taken := self.formats_taken(since)).values()) and time.monotonic() < deadline:
            time.sleep(0.2)
        for node, components in taken.items():
            faults = [f"{component} took {value}" for component, value in components.items()
                      if value[0] != job_format[0] or value[1] not in (None, job_format[1])]
            faults += [f"{component} took nothing" for component in sorted(missing(taken)[node])]
            self.expect(1, "cfgman.cfgman", not faults,
                        f"of the job's format {job_format} in the transfer, {node}'s {', '.join(faults)}; its log is"
                        f" {self.folder / (node + '.log')}")
            print(f"step 1: in the same transaction {node}'s {', '.join(components)} took the job's format")
        sens = zel.IZelsensparaClient("ccm.sens")
        sens.wait_open()
        x0, y0, x1, y1 = sens.getFormatRect()
        self.expect(1, "cfgman.cfgman", (round(y1 - y0, 6), round(x1 - x0, 6)) == job_format,
                    f"ccmproc's format is {x1 - x0:g} by {y1 - y0:g} mm after the transfer; its log is"
                    f" {self.folder / 'ccm.log'}")
        print(f"step 1: ccmproc's sensitivity manager gives the format as {y1 - y0:g} by {x1 - x0:g} mm")
        return taken

    def look(self, kind, elsewhere):
        """What cam1 shows once it rests at the position of `kind`: the picture saved as position_<kind>.png, its view
        and its correlation with the print there, and with the print at `elsewhere` mm across, as far along."""
        view = [float(re.search(rf"^LVC1_ViewSize{axis}\s*=\s*([^;]*);", (self.folder / "ccm.cfg").read_text(),
                                re.M).group(1)) for axis in "XY"]
        printed = sorted((self.out / "labels").glob("*.png"))[0]  # flawless, as each picture of the web
        picture = self.out / f"position_{kind}.png"
        seen = {fields[0]: fields[1:] for fields in
                self.ask(3, "imgcptctrl.cam1grab", "look", str(printed), f"{self.resolution:g}",
                         f"{view[0]:g}:{view[1]:g}", str(picture), elsewhere)}
        (across, along, _, rect, shown, _, shift), (_, _, other, *_) = seen["view"], seen["elsewhere"]
        print(f"step 3: the camera shows the print at {float(across):g}:{float(along):g} mm (correlation"
              f" {float(shown):.2f}, {float(shift):g} mm along the web; with the print at {elsewhere} mm across"
              f" {float(other):.2f}), in {picture.name}")
        self.expect(3, "imgcptctrl.cam1grab", float(shown) >= SHOWN and float(other) < SHOWN,
                    f"the picture at the {kind} position correlates {shown} with the print there and {other} with"
                    f" the print at {elsewhere} mm")
        return [rect, shown, other, picture.name]

    def web_video(self):
        """Step 3: the web video camera sent to a stored view and to a quick-store slot, showing the print there each
        time, and a step-and-repeat grid."""
        rows = []
        for kind, at, other in (("stored", STORED_AT, QUICK_AT), ("quick", QUICK_AT, STORED_AT)):
            if kind == "stored":
                fields = self.ask(3, "vlpostool.postool", "goto", f"{at:g}", f"{AWAY:g}", f"{LOOKING_ZOOM:g}")
            else:
                fields = self.ask(3, "vlquickstore.quick", "quickstore", "q1", f"{at:g}", f"{AWAY:g}",
                                  f"{LOOKING_ZOOM:g}")
            position, back = fields[-1][1], float(fields[-1][2])
            print(f"step 3: the camera went back to the {kind} position {position}, at {back:g} mm")
            rows.append([kind, position, f"{back:g}", *self.look(kind, f"{other:g}")])
        grid = self.ask(3, "steprepeat.steprepeat", "steprepeat", f"{REPEATED_AT:g}", JOB)
        cells = [fields for fields in grid if fields[0] == "cell"]
        print(f"step 3: step and repeat made a grid of {grid[-1][1]} positions from the user position at"
              f" {REPEATED_AT:g} mm")
        self.expect(3, "steprepeat.steprepeat", len(cells) > 1, "step and repeat made no grid")
        rows += [["cell", fields[1], "", fields[2], "", "", ""] for fields in cells]
        self.write("positions.csv", ["kind", "position", "mm", "camera_rect", "correlation", "elsewhere",
                                     "picture"], rows)

    def register(self):
        """Step 5: the print-mark measurement finds the register marks of a print whose PU2 labelweb prints moved; the
        register control corrects it through PU2's motors on the CAN bus, the print follows the motors, and the marks
        are measured back within the control's tolerance. The measurement is switched off and the flawless print put
        back whatever came of it."""
        evaluation = tomllib.loads((self.folder / "press.toml").read_text())["ciregeval"]["regeval"]
        tolerance = max(evaluation["DeadBandPosS"], evaluation["DeadBandPosL"])  # µm
        planted = {unit: (0.0, 0.0) for unit in REGISTERED} | {PLANTED_UNIT: PLANTED_MOVE}
        self.reprint(*self.moves(planted))
        print(f"step 5: labelweb prints {PLANTED_UNIT} moved {PLANTED_MOVE[0]:+g} mm across and {PLANTED_MOVE[1]:+g} mm"
              " along the web")
        try:
            before, moved, after = self.correct_register(planted, tolerance)
        finally:
            try:
                self.ask(5, "pmauto.pmauto", "register", "off")
            finally:
                self.reprint()
        rows = []
        for unit in REGISTERED:
            steps = moved.get(unit, {"side": 0, "length": 0, "skew": 0})
            rows.append([unit, *(f"{value * 1000:g}" for value in planted[unit]),
                         *(f"{value:.1f}" for value in before[unit]), steps["side"], steps["length"], steps["skew"],
                         *((f"{value:.1f}" for value in after[unit]) if unit in after else ("", "")),
                         f"{tolerance:g}"])
        self.write("registers.csv", ["unit", "planted_x_um", "planted_y_um", "before_side_um", "before_length_um",
                                     "motor_side_steps", "motor_length_steps", "motor_skew_steps", "after_side_um",
                                     "after_length_um", "tolerance_um"], rows)

    def correct_register(self, planted, tolerance):
        """The registers measured before, the motors' steps and the registers measured after the correction."""
        commands_from = len((self.folder / "nodes.log").read_text(errors="replace").splitlines())
        before = self.registers(self.ask(5, "pmauto.pmauto", "register", "on", *REGISTERED))
        # The print that the motors move is printed anew while the press does not print, so that nothing is measured
        # in between.
        self.tell_nodes("input 5 1 0")
        try:
            for unit in REGISTERED:
                print(f"step 5: {unit} measured {before[unit][0]:+.1f} µm across and {before[unit][1]:+.1f} µm along"
                      f" the web")
                self.expect(5, "pmauto.pmauto", all(abs(measured - move * 1000) <= tolerance
                                                    for measured, move in zip(before[unit], planted[unit])),
                            f"{unit} measured {before[unit]} µm where it was printed moved {planted[unit]} mm")
            moved = self.motors(commands_from)
            for unit, steps in sorted(moved.items()):
                print(f"step 5: {unit}'s register motors moved {steps['side']:+d} steps (side),"
                      f" {steps['length']:+d} (length), {steps['skew']:+d} (skew)")
            self.expect(5, "pmauto.pmauto", PLANTED_UNIT in moved,
                        f"the register control moved no motor of {PLANTED_UNIT}")
            skewed = [unit for unit, steps in moved.items() if steps["skew"]]
            self.expect(5, "ciadjust.adjustPU2", not skewed, f"the skew motors of {skewed} moved, which the web does"
                        " not show")
            now = {unit: (move[0] + moved.get(unit, {}).get("side", 0) / 1000,
                          move[1] + moved.get(unit, {}).get("length", 0) / 1000) for unit, move in planted.items()}
            self.reprint(*self.moves(now))
        finally:
            self.tell_nodes("input 5 1 1")
        # The units that moved are measured anew until they are in register; the others were, and are not measured
        # again while they stay so.
        corrected = sorted(moved)
        after = self.registers(self.ask(5, "pmauto.pmauto", "register", "within", f"{tolerance:g}", *corrected))
        for unit in corrected:
            print(f"step 5: {unit} measured {after[unit][0]:+.1f} µm across and {after[unit][1]:+.1f} µm along the"
                  f" web after the correction, within {tolerance:g} µm")
        return before, moved, after

    @staticmethod
    def moves(units):
        """labelweb's options that print each unit moved by (x, y) mm."""
        return [option for unit, (x, y) in units.items() if (x, y) != (0, 0)
                for option in ("--move", f"{unit}={x:.4f},{y:.4f}")]

    @staticmethod
    def registers(lines):
        """(side, length) µm from nominal of each unit, from pressclient's register lines."""
        found = {}
        for fields in lines:
            if fields[0] == "register":
                found.setdefault(fields[1], {})[fields[2]] = float(fields[4]) - float(fields[3])
        return {unit: (functions["ciuSPos"], functions["ciuLPos"]) for unit, functions in found.items()}

    def tell_nodes(self, command):
        """A command to the cannode of the CAN nodes (docs/programs/cannode.md)."""
        with (self.folder / "nodes.control").open("w") as control:
            control.write(command + "\n")

    def motors(self, first_line):
        """The steps that each unit's register motors moved, once every motor sent a move since the log's line
        `first_line` has stopped: {unit: {"side": steps, "length": steps, "skew": steps}}."""
        command = re.compile(r"^rpdo (\d+) 1 10..1(.)(..)(........)$")
        stopped = re.compile(r"^position (\d+) (\d+) (\d+) (-?\d+)$")
        deadline = time.monotonic() + MOTOR_PATIENCE * self.patience
        while True:
            lines = (self.folder / "nodes.log").read_text(errors="replace").splitlines()[first_line:]
            moving, positions = {}, {}
            for line in lines:
                if match := command.match(line):
                    node, kind, unit = int(match[1]), int(match[2], 16), int(match[3], 16)
                    if (node, kind) in REGISTER_MOTORS and int(match[4], 16):
                        moving[node, kind, unit] = True
                elif match := stopped.match(line):
                    key = int(match[1]), int(match[2]), int(match[3])
                    moving[key], positions[key] = False, int(match[4])
            if moving and not any(moving.values()):
                break
            self.expect(5, "candrv.can", time.monotonic() < deadline,
                        f"the register motors did not stop within {MOTOR_PATIENCE * self.patience:g} s (the CAN"
                        f" nodes' log is {self.folder / 'nodes.log'})" if moving
                        else "the register control moved no motor")
            time.sleep(0.1)
        moved = {}
        for (node, kind, unit), position in positions.items():
            moved.setdefault(f"PU{unit}", {"side": 0, "length": 0, "skew": 0})[REGISTER_MOTORS[node, kind]] = position
        return moved

    def layout(self, kind):
        """The elements of one kind of the label web's layout.csv, each with its centre in mm from the format's."""
        with (self.out / "labels/layout.csv").open(newline="") as file:
            rows = [row for row in csv.DictReader(file) if row["kind"] == kind]
        for row in rows:
            row["across"] = (float(row["x0"]) + float(row["x1"])) / 2 * self.resolution - self.width / 2
            row["along"] = (float(row["y0"]) + float(row["y1"])) / 2 * self.resolution - self.length / 2
        return rows

    def patches(self):
        """The colour patches of labelweb's layout, by lane: (unit, mm across, mm along) from the format's middle."""
        lanes = {}
        for row in self.layout("patch"):
            lanes.setdefault(int(row["lane"]), []).append((row["unit"], row["across"], row["along"]))
        return lanes

    def measure_colours(self, units, phase):
        """The latest result of every field after the automatic measured each reference again, printed."""
        rows, lines = [], self.ask(6, "cmresult.cmresult", "colours", str(MEASUREMENTS[phase]))
        lamps = next((fields[1] for fields in lines if fields[0] == "lamps" and len(fields) > 1), "")
        for fields in (fields for fields in lines if fields[0] == "colour"):
            key, reference, measured, delta, alarm = fields[1], fields[2:5], fields[5:8], fields[8], fields[9]
            lane, unit = units[key.split("_", 2)[2]]
            print(f"step 6: {phase}, lane {lane} {unit}: ΔE {float(delta):.2f}, {alarm}")
            rows.append([phase, key, lane, unit, *reference, *measured, delta, alarm, lamps])
        print(f"step 6: {phase}, the colour lamps show {lamps or 'nothing'}")
        return rows

    def colour(self):
        """Step 6: the colour measurement learns the colour patches of each lane as a reference, and a planted drift
        of one unit's ink is reported with its ΔE and alarm; the flawless print is put back."""
        units = {}
        for lane, patches in sorted(self.patches().items()):
            _, across, along = patches[len(patches) // 2]
            places = [f"{x:.2f}:{y:.2f}" for _, x, y in patches]
            learnt = self.ask(6, "cmreferencetool.cmreferencetool", "colourref", f"{across:.2f}:{along:.2f}", *places)
            fields = [fields[1] for fields in learnt if fields[0] == "field"]
            units.update({field: (lane, unit) for field, (unit, _, _) in zip(fields, patches)})
            print(f"step 6: reference {learnt[0][1]} learnt the patches of lane {lane}: "
                  f"{', '.join(unit for unit, _, _ in patches)}")
        rows = self.measure_colours(units, "flawless")
        thinned, share = THINNED
        print(f"step 6: the ink of {thinned} thinned by {share:g}")
        self.reprint("--thin", f"{thinned}={share:g}")
        try:
            rows += self.measure_colours(units, "drifted")
        finally:
            self.reprint()
        self.write("colours.csv", ["phase", "field", "lane", "unit", "reference_L", "reference_a", "reference_b",
                                   "L", "a", "b", "delta_e", "alarm", "lamps"], rows)
        for phase, _, lane, unit, *_, alarm, lamps in rows:
            planted = phase == "drifted" and unit == thinned
            self.expect(6, "cmresult.cmresult", (alarm == "RED") == planted,
                        f"the {phase} patch of {unit} in lane {lane} came out {alarm}")
            self.expect(6, "cmalarm.cmalarm", lamps == ("ERROR" if phase == "drifted" else "OK"),
                        f"the colour lamps show {lamps or 'nothing'} for the {phase} print")

    def barcodes(self):
        """Step 4: the bar code of every label stored as a barcode position and verified from the barcode sheet, with
        its digits and grade; the press prints one of them damaged (PRINTED)."""
        codes = sorted(self.layout("barcode"), key=lambda row: int(row["lane"]))
        read = self.ask(4, "bcsheet.bcsheet", "barcodes", *(f"{row['across']:.2f}:{row['along']:.2f}" for row in codes))
        rows = []
        for row, (_, position, _, digits, grade, colour) in zip(codes, read):
            damaged = int(row["lane"]) == DAMAGED_LANE
            print(f"step 4: the bar code of lane {row['lane']}{' (damaged)' if damaged else ''} at barcode position"
                  f" {position} reads {digits or 'nothing'}, grade {grade or '-'}, {colour}")
            rows.append([row["lane"], position, digits.replace(" ", ""), grade, colour, int(damaged)])
        self.write("barcodes.csv", ["label", "position", "digits", "grade", "colour", "damaged"], rows)
        self.expect(4, "bcsheet.bcsheet", len(read) == len(codes), f"{len(read)} of {len(codes)} bar codes verified")
        for row, fields in zip(codes, rows):
            self.expect(4, "bcanalyse.bcanalyse", fields[2] == row["name"],
                        f"the bar code of lane {row['lane']} reads {fields[2] or 'nothing'}, not {row['name']}")
        damaged = [float(fields[3] or 0) for fields in rows if fields[5]]
        flawless = [float(fields[3] or 0) for fields in rows if not fields[5]]
        self.expect(4, "bcanalyse.bcanalyse", damaged and flawless and max(damaged) < min(flawless),
                    f"the damaged bar code is graded {damaged}, the flawless ones {flawless}")

    def sheet_inspection(self):
        """Step 7: the sheet inspection learns a reference at one position a lane, finds a lasting defect printed in
        one lane, there and as an error, and finds that lane flawless again once the press prints as before. It
        learns and finds on a print without the line's planted defects, two of which lie in the views of lanes."""
        lanes = sorted(self.layout("lane"), key=lambda row: int(row["lane"]))
        width = (float(lanes[0]["x1"]) - float(lanes[0]["x0"])) * self.resolution
        # The zoom at which cam1 shows one lane's width: the line's live view shows LVC1_ViewSizeX mm at zoom 1.
        at_zoom_1 = float(re.search(r"^LVC1_ViewSizeX\s*=\s*([^;]*);", (self.folder / "ccm.cfg").read_text(),
                                    re.M).group(1))
        stored = self.ask(7, "dovauto.auto", "sheetpositions", f"{at_zoom_1 / width:.4f}",
                          f"{LANE_VIEW_ALONG:g}", *(f"{row['across']:.2f}" for row in lanes))
        positions = [fields[1] for fields in stored if fields[0] == "position"]
        print(f"step 7: the sheet inspection's list has the positions {', '.join(positions)}, one a lane")
        pictures = len(list((self.out / "labels").glob("*.png")))
        flawless = ("--good", str(pictures), "--flawless")  # as many pictures as the web has
        phases = (("learned", flawless, None), ("planted", (*flawless, "--lane-defect", str(DEFECT_LANE)), DEFECT_LANE),
                  ("as before", (), None))
        rows, as_before = [], False
        try:
            for phase, print_, planted in phases:
                self.reprint(*print_)
                as_before = not print_
                if phase == "learned":
                    self.ask(7, "dovauto.auto", "sheetauto", "on")
                seen = self.ask(7, "dovauto.auto", "sheetresults", str(SHEET_PASSES), str(SHEET_PATIENCE),
                                patience=SHEET_PATIENCE + 10)
                counts = {int(fields[1]): fields[2:] for fields in seen if fields[0] == "lane"}
                for lane, (_, _, grade, _) in enumerate((fields for fields in seen if fields[0] == "position"), 1):
                    ok, warnings, errors, latest = counts.get(lane, ("", "", "", ""))
                    rows.append([phase, positions[lane - 1] if lane <= len(positions) else "", lane,
                                 "LRN" if grade == "LRN" else "ISP", latest or grade, ok, warnings, errors,
                                 int(lane == planted)])
                latest = {lane: fields[3] for lane, fields in counts.items()}
                print(f"step 7: {phase}: " + ", ".join(f"lane {lane} {grade or '-'}" for lane, grade in latest.items()))
                # As before, the line's planted defects may show in two other lanes.
                wanted = {lane: "ERR" if lane == planted else "OK" for lane in latest
                          if phase != "as before" or lane == DEFECT_LANE}
                self.expect(7, "dovauto.auto", len(latest) == len(lanes) and
                            {lane: latest[lane] for lane in wanted} == wanted,
                            f"{phase}, the lanes are graded {latest}, not {wanted}")
        finally:
            if not as_before:
                self.reprint()
            self.write("sheets.csv", ["phase", "position", "lane", "mode", "class", "ok", "warnings", "errors",
                                      "planted"], rows)
            self.ask(7, "dovauto.auto", "sheetauto", "off")

    def settings(self):
        """Step 8: a machine parameter changed on a service page, and a job setting changed in the job's edit tools,
        which reaches the machine when the job is transferred again."""
        before = self.ask(8, "serviceman.service", "table", "System", "MachDscr", "OprSpeed:double")[0][1]
        self.ask(8, "serviceman.service", "service", f"press.service.OprSpeedIf={OPERATING_SPEED}")
        after = self.ask(8, "serviceman.service", "table", "System", "MachDscr", "OprSpeed:double")[0][1]
        print(f"step 8: the service page set the operating speed from {before} to {after} m/s")
        self.expect(8, "serviceman.service", float(after) == float(OPERATING_SPEED), f"the operating speed is {after}")
        # The job in the machine is edited in its archive, between two transfers.
        customer = self.machine(8, "Customer:string")[0]
        self.ask(8, "jobman.jobman", "release")
        self.ask(8, "jobman.jobman", "jobedit", JOB, f"press.etadmin.CustomerIf={OTHER_CUSTOMER}")
        self.expect(8, "jobman.jobman", self.machine(8, "JobArchiv:string")[0] != JOB,
                    f"{JOB} is still in the machine")
        self.ask(8, "jobman.jobman", "transfer", JOB)
        transferred = self.machine(8, "Customer:string")[0]
        print(f"step 8: the job edit changed the customer from \"{customer}\" to \"{transferred}\", in the machine"
              " from the next transfer on")
        self.expect(8, "jobman.jobman", transferred == OTHER_CUSTOMER, f"the machine's customer is {transferred}")
        self.write("settings.csv", ["where", "setting", "before", "after"],
                   [["service page", "MachDscr.OprSpeed", before, after],
                    ["job edit", "SysGlobal.Customer", customer, transferred]])

    def run(self):
        """Every step, each after the other whatever came of it; the complaints of those that did not come out as
        planted."""
        complaints = []
        for step in (self.jobs, self.web_video, self.barcodes, self.register, self.colour, self.sheet_inspection,
                     self.settings):
            try:
                step()
            except StepFailure as failure:
                complaints.append(str(failure))
        return complaints
