"""Each type on its way from a script's getter, through a port, to a script's callback."""

import unittest

import probe
import vorn
from support import TestCase, printed, settle

PICTURE = vorn.Picture(vorn.GREY, 2, 1, b"ab")

# Type, what the getter returns, the plain form of what arrives.
SOUND = [
    ("Bool", True, True), ("Double", 2, 2.0), ("Int8", 200, -56), ("Uint8", 300, 44), ("Int16", 65541, 5),
    ("Uint16", -1, 65535), ("Int32", True, 1), ("Uint32", 2**70 - 1, 2**32 - 1), ("Int64", -2**63, -2**63),
    ("Uint64", 2**64 - 1, 2**64 - 1), ("Dpair", (1, 2.5), (1.0, 2.5)), ("Lpair", (-1, 70000), (-1, 70000)),
    ("Spair", (3, -4), (3, -4)), ("Strpair", ("a", "ö"), ("a", "ö")), ("String", "", ""),
    ("String", vorn.Str("wrapped"), "wrapped"),
]
WRAPPED = [
    ("Lpnt", (1, 2)), ("Lrect", (1, 2, 3, 4)), ("Dpnt", (0.5, 2)), ("Drect", (0.5, 2, 3, 4)), ("Mstr", ["a"]),
    ("Mstrpair", [("a", "b")]), ("Mrcrd", vorn.Rows("A:bool", [{"A": True}])), ("Mdata", b"\0a"), ("Image", PICTURE),
]
# Type, a wrong result, the default, the end of the complaint.
WRONG = [
    ("Bool", 1, False, "'bool'"), ("Double", "2", 0, "'float'"), ("Int16", 2.5, 0, "'integer'"),
    ("Uint64", None, 0, "'long integer'"), ("Lpair", (7, "x"), (7, 0), "2-tupel of numeric"),
    ("Dpair", [1, 2], (0, 0), "2-tupel of numeric"), ("Strpair", ("a", 1), ("", ""), "2-tupel of string"),
    ("String", None, "", "'string'"), ("Drect", None, (0, 0, 0, 0), "'Drect'"), ("Mstr", ["a"], [], "'Mstr'"),
    ("Image", vorn.Mdata(), (0, 0, 0, b""), "'Image'"),
]


class Bridge(TestCase):
    def setUp(self):
        self.join("IEvery", probe)

    def announce(self, type_, result):
        self.server.methods[f"get{type_}"] = result
        getattr(self.acceptor, f"cb{type_}")()
        return self.client.last(f"cb{type_}")[0]

    def test_numbers_texts_and_pairs_arrive_plain(self):
        for type_, result, expected in SOUND:
            with self.subTest(type_):
                self.assertEqual(repr(self.announce(type_, result)), repr(expected))
                self.assertEqual(repr(getattr(self.connector, f"get{type_}")()), repr(expected))

    def test_the_others_arrive_as_copies_that_python_owns(self):
        for type_, value in WRAPPED:
            with self.subTest(type_):
                sent = getattr(vorn, type_)(value)
                for got in (self.announce(type_, sent), getattr(self.connector, f"get{type_}")()):
                    self.assertEqual((type(got), got.thisown, got.value()), (type(sent), True, value))
                    self.assertNotEqual(got.this, sent.this)

    def test_a_wrong_result_is_printed_and_gives_the_default(self):
        for type_, result, default, wanted in WRONG:
            with self.subTest(type_), printed() as errors:
                self.assertEqual(vorn.plain(self.announce(type_, result)), default)
                self.assertEqual(errors.getvalue(), f"TypeError: ut_get{type_}(): return value is {wanted}!\n")
        with printed() as errors:
            self.assertEqual(self.announce("Int64", 2**63), 0)
        self.assertIn("OverflowError", errors.getvalue())

    def test_texts_as_operands_and_results(self):
        with self.assertRaisesRegex(TypeError, "^Strpair: need a 2-tupel of string!$"):
            self.connector.change("", ["a", "b"], 0)
        self.connector.change("cam", ("gain", "2"), 2**63)
        settle()
        self.assertEqual(self.server.last("change"), (self.context, "cam", ("gain", "2"), 2**63))
        self.acceptor.change_setres(self.context, "1", (0, 9))
        self.acceptor.respond(self.context)
        self.assertEqual(self.connector.change_readres(), ("1", (0, 9)))

    def test_a_kept_payload_stays_readable(self):
        note = probe.IEveryNote()
        note.setText("done")
        self.acceptor.setNote(note)
        self.acceptor.cbNote()
        self.assertEqual(self.connector.getNote().value(), {"Text": "done", "Change": ("", "")})


if __name__ == "__main__":
    unittest.main()
