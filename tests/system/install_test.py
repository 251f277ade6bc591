"""The installed tree as a user meets it after `cmake --install`: with an empty environment every program answers its
help, the Python modules import from the tree, canloader goes as far as opening its adapter, and the demo starts."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BUILD = Path(os.environ["PROJECT_BIN"]).parent
# An instrumented build's programs, and the interpreter that loads its modules, need the sanitizer's own variables.
SANITIZER = {name: value for name, value in os.environ.items()
             if name in ("LD_PRELOAD", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "PYTHONMALLOC")}
MODULES = ("vorn", "zel", "vistral", "pcoord")

# Each installed program: the arguments that ask for its usage (--help, and those that its usage gives for it), the
# status it then ends with, and a text of the usage, in which the program names itself.
HELP = {
    "acqchannel": (["--help", "-?"], 1, "Allowed options for acqchannel:"),
    "brokerhost": (["--help"], 255, "/brokerhost  [-b] [-l] [-a applname] [-d domain] [-i ipaddr] [-p portnr]"),
    "canloader": (["--help", "-?"], 0, "\nSyntax:\tcanloader [-s] [-u] [-e] [-d] [-c] [-r]"),
    "cannode": (["--help", "-h"], 1, "usage: cannode --bus NAME [--control FILE] NODES.toml"),
    "ccmproc": (["--help", "-?"], 1, "Allowed options for ccmproc:"),
    "grabserver": (["--help"], 1, "/grabserver [-s(0,1)] [-c=cfg] [-o=name] [-f] [-p] [-d(1..6)]"),
    "imgserver": (["--help", "-h"], 0, "\nimgserver [-h] [-n name] [-m portname] [-v] [-p] [-s] [-b]"),
    "ipmproc": (["--help", "-?"], 1, "Allowed options for ipmproc:"),
    "labelweb": (["--help"], 0, "Usage: labelweb --out FOLDER [options]"),
    "mkstore": (["--help"], 1, "usage: mkstore CATALOGUE_FOLDER NEW_STORE_FOLDER [RECORDS_FOLDER]"),
    "pressclient": (["--help", "-h"], 0, "usage: pressclient COMMAND ARGUMENTS"),
    "simacq": (["--help", "-?"], 1, "Allowed options for simacq:"),
    "simutrigger": (["--help", "-?"], 1, "Allowed options for simutrigger:"),
    "vornhost": (["--help"], 1, "/vornhost [-a applname] [-c cfgname] [-m moduledir] [-n namespace] [-s srbsvr]"),
    "zeldisplay": (["--help", "-?"], 1, "Allowed options for zeldisplay:"),
}


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="install_test.")
        cls.prefix = Path(cls.folder.name) / "tree"
        # cmake is no instrumented program: a sanitizer preloaded into it can hang it.
        plain = {name: value for name, value in os.environ.items() if name not in SANITIZER}
        subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(cls.prefix)], env=plain, check=True,
                       capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def run_bare(self, command):
        """Runs a command of the tree with nothing in its environment but a sanitizer's settings."""
        return subprocess.run(command, env=dict(SANITIZER), cwd=self.folder.name, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=120)

    def test_every_installed_program_answers_its_help(self):
        installed = sorted(path.name for path in (self.prefix / "bin").iterdir())
        self.assertEqual(installed, sorted(HELP), "every installed program is in the table, and only those")
        for program in installed:
            options, status, usage = HELP[program]
            for option in options:
                with self.subTest(program=program, option=option):
                    done = self.run_bare([str(self.prefix / "bin" / program), option])
                    self.assertEqual(done.returncode, status, done.stdout + done.stderr)
                    self.assertIn(usage, done.stdout)
                    self.assertEqual(done.stderr, "", "a help request is no bad option")
                    others = [name for name in HELP if name != program and name in done.stdout]
                    self.assertEqual(others, [], "the usage names its own program")
                    self.assertNotRegex(done.stdout, r"(?i)\.(exe|dll)\b")

    def test_the_python_modules_import_from_the_tree(self):
        python = self.prefix / "python"
        script = (f"import sys; sys.path.insert(0, {str(python)!r}); import {', '.join(MODULES)}; "
                  f"print('\\n'.join(sys.modules[name].__file__ for name in {MODULES!r}))")
        done = self.run_bare([sys.executable, "-B", "-c", script])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split(), [str(python / f"{name}.py") for name in MODULES])

    def test_canloader_goes_as_far_as_its_missing_adapter(self):
        done = self.run_bare([str(self.prefix / "bin/canloader"), "-s"])
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertEqual(done.stdout, "\n\nConnection can not be initialised.\n")
        self.assertNotIn("cannot open shared object", done.stderr)

    def test_the_demo_finds_its_programs_and_modules_in_the_tree(self):
        demo = self.prefix / "examples/press/demo"
        done = self.run_bare([sys.executable, "-B", str(demo), "--help"])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("--out OUT", done.stdout)
        # Outside the source tree its results need a place given.
        done = self.run_bare([sys.executable, "-B", str(demo)])
        self.assertEqual(done.returncode, 2)
        self.assertIn("the following arguments are required: --out", done.stderr)


if __name__ == "__main__":
    unittest.main()
