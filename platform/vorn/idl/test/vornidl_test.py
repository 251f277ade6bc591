"""A faulty declaration is refused with its file and line. The port tests cover what sound ones generate."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

COMPILER = Path(__file__).resolve().parent.parent / "vornidl.py"

FAULTS = [
    ("getter int Value;", "unknown type 'int'"),
    ("request go(list<Row> rows);", "unknown record 'Row'"),
    ("request go(); request go();", "'go' is declared twice"),
    ("request go(int32 a int32 b);", "expected ')', found 'int32'"),
    ("request go()", "expected ';', found '}'"),
    ("record Row { mdata Bytes; }", "a record cannot hold a mdata"),
    ("request go(buffer int32 counter);", "a remote interface cannot take a buffer"),
    ("request go(out int32 a) -> (int32 b);", "exclude each other"),
    ("callback State notify;", "no plain getter 'State' to notify"),
    ("callback A(int32) in Both; callback B(bool) in Both;", "the callbacks in slot 'Both' differ"),
    ("use ilamp: Row;", "use each other"),
    ("method go();", "unknown declaration 'method'"),
    ("getter bool On?", "unexpected character '?'"),
]

RECORD_FAULTS = [
    ("record Row { int Value; }", "unknown type 'int'"),
    ("getter int32 Value;", "a records file holds only record declarations"),
    ("record Row { int32 A; } record Row { int32 B; }", "'Row' is declared twice"),
    ("record Row { mdata Bytes; }", "a record cannot hold a mdata"),
    ("interface tables {}", "a records file holds only record declarations"),
]


def compile_records(folder, text):
    file = Path(folder, "tables.idl")
    file.write_text(f"// Tables.\n\n{text}\n")
    columns = Path(folder, "records", "p.toml")
    command = [sys.executable, "-B", COMPILER, "--library", "p", "--folder", "p", "--out", folder,
               "--records", columns, file]
    return file, columns, subprocess.run(command, capture_output=True, text=True)


class Records(unittest.TestCase):
    def test_a_records_file_gives_each_record_its_columns_and_line(self):
        with tempfile.TemporaryDirectory() as folder:
            declarations = "record Pos { int32 Id; drect Rect; }\n\nrecord Flag { bool On; }"
            _, columns, result = compile_records(folder, declarations)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn('[Pos]\ndeclared = "p/tables.idl:3"\ncolumns = ["Id:int32", "Rect:drect"]',
                          columns.read_text())
            self.assertIn('[Flag]\ndeclared = "p/tables.idl:5"', columns.read_text())
            self.assertIn("inline constexpr vorn::Field<vorn::Drect> Rect", Path(folder, "p", "tables.hpp").read_text())

    def test_a_fault_is_named_with_file_and_line(self):
        for declaration, message in RECORD_FAULTS:
            with self.subTest(declaration), tempfile.TemporaryDirectory() as folder:
                file, columns, result = compile_records(folder, declaration)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith(f"{file}:3: "), result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(columns.exists())


class Faults(unittest.TestCase):
    def test_each_is_named_with_file_and_line(self):
        for declaration, message in FAULTS:
            with self.subTest(declaration), tempfile.TemporaryDirectory() as folder:
                file = Path(folder, "ilamp.idl")
                file.write_text(f"// A lamp.\ninterface ilamp remote {{\n    {declaration}\n}}\n")
                command = [sys.executable, "-B", COMPILER, "--library", "x", "--folder", "x", "--out", folder, file]
                result = subprocess.run(command, capture_output=True, text=True)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith(f"{file}:3: "), result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(Path(folder, "x").exists())

    def test_what_python_cannot_take_must_be_omitted(self):
        with tempfile.TemporaryDirectory() as folder:
            Path(folder, "ilamp.idl").write_text("interface ilamp { request read(out int32 level); }")
            table = Path(folder, "lamp.toml")
            command = [sys.executable, "-B", COMPILER.with_stem("vornswig"), "--top", folder, "--out", "lamp.i", table]
            for omitted, status in (("", 1), ('"read"', 0)):
                table.write_text(f'folder = "."\ninterfaces.ilamp = {{ prefix = "ILamp", omit = [{omitted}] }}')
                result = subprocess.run(command, capture_output=True, text=True, cwd=folder)
                self.assertEqual((result.returncode, "ilamp.idl: omit 'read'" in result.stderr), (status, bool(status)))

    def test_the_keys_of_a_module_s_own_ways_are_checked(self):
        with tempfile.TemporaryDirectory() as folder:
            Path(folder, "ilamp.idl").write_text(
                "interface ilamp { enum Mode : int16 { Off = 0 } request read(out int32 level); }")
            table = Path(folder, "lamp.toml")
            command = [sys.executable, "-B", COMPILER.with_stem("vornswig"), "--top", folder, "--out", "lamp.i", table]
            for keys, complaint, client in (
                    ('answers = ["read"]', "", "        return self._request('read')\n"),
                    ('answers = { read = "getLevel" }', "",
                     "        self._request('read')\n        return vorn.plain(self.port.getLevel())\n"),
                    ('answers = ["write"]', "answers: no request among write", ""),
                    ('answers = ["read"], payload_readers = { Level = "read_level" }',
                     "payload_readers: 'Level' is no payload slot that omit leaves out", ""),
                    ('answers = ["read"], interface_class = false',
                     "interface_class: its constants and record definitions need the class", "")):
                table.write_text(f'folder = "."\ninterfaces.ilamp = {{ prefix = "ILamp", {keys} }}')
                result = subprocess.run(command, capture_output=True, text=True, cwd=folder)
                self.assertEqual((result.returncode, complaint in result.stderr), (1 if complaint else 0, True))
                if not complaint:
                    generated = Path(folder, "lamp.i").read_text()
                    self.assertIn("read_result(cltpctxt* client_, int32 level)", generated)
                    self.assertIn(f"    def read(self):\n{client}", generated)


if __name__ == "__main__":
    unittest.main()
