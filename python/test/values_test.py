"""Record lists and pictures to and from their plain forms."""

import tempfile
import unittest
from pathlib import Path

import vorn

COLOUR = vorn.Picture(vorn.BGR, 3, 2, bytes(range(18)))
CELLS = {
    "bool": True, "int8": -128, "int16": -2, "int32": 2**31 - 1, "uint8": 255, "uint16": 5, "uint32": 2**32 - 1,
    "uint64": 2**64 - 1, "double": 0.1, "string": "a\0ü\udcff", "strpair": ("a", "b"), "rgb24": (255, 128, 0),
    "lpnt": (1, 2), "lrect": (1, 2, 3, 4), "dpnt": (0.5, 2), "drect": (0.5, 2, 3, 4), "ymddate": (2024, 3, 9),
    "hmstime": (7, 5, 0), "mstr": ["a", ""], "mstrpair": [("a", "b")], "image": COLOUR,
    "mrcrd": vorn.Rows("Size:double", [{"Size": 2}]),
}


class RecordLists(unittest.TestCase):
    def test_every_column_type_comes_back_and_can_be_sent_on(self):
        columns = [(name, name) for name in CELLS]
        rows = vorn.Mrcrd(columns, [CELLS, list(CELLS.values()), {}]).value()
        self.assertEqual(rows[:2], [CELLS, CELLS])
        self.assertEqual((rows.columns, rows[2]["image"], rows[2]["lpnt"]), (columns, (0, 0, 0, b""), (0, 0)))
        self.assertEqual(vorn.Mrcrd(rows).value(), rows)

    def test_a_cell_may_be_wrapped(self):
        rows = vorn.Mrcrd(vorn.Rcrddscr("At:lpnt,In:mrcrd"), [(vorn.Lpnt((1, 2)), vorn.Mrcrd("A:int8", [[3]]))])
        self.assertEqual(rows.value(), [{"At": (1, 2), "In": [{"A": 3}]}])

    def test_bad_input_is_refused(self):
        endless = vorn.Rows("A:mrcrd")
        endless.append([endless])
        for columns, row, error, text in [
            ("A:float", {}, ValueError, "known types"), ("A:int8", {"B": 1}, ValueError, "no column 'B' among A:int8"),
            ("A:int8", [1, 2], ValueError, "need 1 values"), ("A:int8", [128], OverflowError, "-128 and 127"),
            ("A:uint64", [-1], OverflowError, ""), ("A:int32", [1.5], TypeError, "float"),
            ("A:mstr", ["abc"], TypeError, "not 'str'"), ("A:mrcrd", [[{"B": 1}]], TypeError, "vorn.Rows"),
            ("A:image", [(3, 2, 2, b"short")], ValueError, ""), ("A:image", [(2, 1, 1, b"ab")], ValueError, ""),
            ("A:mrcrd", [endless], ValueError, "too deeply"),
        ]:
            with self.subTest(columns):
                self.assertRaisesRegex(error, text, vorn.Mrcrd, columns, [row])

    def test_an_error_names_its_cell(self):
        with self.assertRaises(TypeError) as caught:
            vorn.Mrcrd("Id:string,Area:double", [("a", 1), ("b", "x")])
        self.assertEqual(caught.exception.__notes__, ["in row 1, column Area:double"])


class PngFiles(unittest.TestCase):
    def test_pictures_come_back_in_colour(self):
        file = Path(self.enterContext(tempfile.TemporaryDirectory()), "a.png")
        self.assertRaisesRegex(OSError, "a.png", vorn.read_png, file)
        self.assertRaisesRegex(OSError, "empty", vorn.write_png, file, vorn.Image())
        vorn.write_png(file, COLOUR)
        self.assertEqual(vorn.read_png(str(file)), COLOUR)
        vorn.write_png(file, COLOUR, True)  # fast, into a larger file
        self.assertEqual(vorn.read_png(str(file)), COLOUR)
        vorn.write_png(file, vorn.Image((vorn.GREY, 2, 1, bytearray([7, 200]))))
        self.assertEqual(vorn.read_png(file), (vorn.BGR, 2, 1, bytes([7, 7, 7, 200, 200, 200])))


if __name__ == "__main__":
    unittest.main()
