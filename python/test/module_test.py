"""The flat functions of `_zel` on their own: names, constants, records and argument errors."""

import re
import sys
import unittest

import _zel
import vorn
import zel
from support import Recorder, TestCase, acceptor, connector


class Unsure:
    def __bool__(self):
        raise ZeroDivisionError


INSPECT = ("getFormatRect getReferenceInfo getInspectEnable getLearnEnable inspect_enable learn_enable refimage_query "
           "sensimage_query reference_query reference_extend reference_clear reference_clearext refimage_query_readres "
           "sensimage_query_readres reference_query_readres",
           "cbReferenceInfo cbInspectEnable cbLearnEnable refimage_query_setres sensimage_query_setres "
           "reference_query_setres",
           "ReferenceInfo InspectEnable LearnEnable ReferenceExt RefimageRes SensimageRes ReferenceRes", {})
SENSITIVITY = "Flaw Streak Colour Register Sporadic"
# Per interface: the connector's own operations, the acceptor's, the record definitions, and the records' fields.
INTERFACES = {
    "ICcmsens": ("getFormatRect getSenslist getSensVersion update query query_readres getUpdate",
                 "cbSenslist cbSensVersion cbUpdate query_setres setUpdate", f"Sens {SENSITIVITY}",
                 {"ICcmsensUpdate": "Sens"}),
    "IIpminspect": INSPECT,
    "IIpmmask": ("getFrameRect getMasklist getSensVersion update query query_readres getUpdate",
                 "cbMasklist cbSensVersion cbUpdate query_setres setUpdate", "Mask Rect Ellipse Polygon",
                 {"IIpmmaskUpdate": "Tol Mship"}),
    "IIpmresult": ("getFormatRect getStrategy getSensVersion getResult", "cbStrategy cbSensVersion cbResult setResult",
                   "Strategy Defect Membership FuzzyValues", {"IIpmresultResult": "Format AlgQuality Defects"}),
    "IZelctrl": ("getState getAnchor setAnchor getReference start stop format_stabilize format_train format_shift "
                 "subformat_train subformat_shift inspection_start reference_set reference_query "
                 "reference_query_readres", "cbState cbAnchor cbReference reference_query_setres setReference",
                 "Refdata", {"IZelctrlReference": "Data"}),
    "IZelinspect": INSPECT,
    "IZelmarkctrl": ("getEnable getClassfilter enable classfilter", "cbEnable cbClassfilter", "", {}),
    "IZelresult": ("getFormatRect getStrategy getSensVersion query enable query_readres getResult",
                   "cbStrategy cbSensVersion cbResult query_setres setResult",
                   f"Strategy QueryRes Defect {SENSITIVITY} Rect Membership",
                   {"IZelresultResult": "Format Aligned DefectBeg DefectUpd DefectEnd"}),
    "IZelsenspara": ("getFormatRect getMasklist getSensVersion update remove query query_readres getUpdate",
                     "cbMasklist cbSensVersion cbUpdate query_setres setUpdate",
                     f"Mask Rect Ellipse Polygon Sens {SENSITIVITY}", {"IZelsensparaUpdate": "Masks Sens"}),
    "Izelformat": ("getFormatInfo", "cbFormatInfo", "FormatInfo", {}),
}
CONNECTOR = "attach setName getName abort detach trace retval isattached isconnected isopen isready istraced"
ACCEPTOR = "setName getName provide open close finish trace isprovided isopen istraced respond"


def expected_functions():
    names = {"void_dummy", "delete_IZelmarkctrlSrb", "IZelmarkctrlSrb_swigregister"}
    for prefix, (connector_, acceptor_, definitions, records) in INTERFACES.items():
        for kind in "CnctC CnctPy CallbPy AcptC AcptPy ServcPy".split():
            names |= {f"new__{prefix}{kind}", f"delete__{prefix}{kind}", f"_{prefix}{kind}_swigregister"}
        names |= {f"delete_{prefix}", f"{prefix}_swigregister"}
        names |= {f"_{prefix}CnctC_{name}" for name in f"{CONNECTOR} {connector_}".split()}
        names |= {f"_{prefix}AcptC_{name}" for name in f"{ACCEPTOR} {acceptor_}".split()}
        names |= {f"{prefix}_rdf{name}" for name in definitions.split()}
        for record, fields in records.items():
            names |= {f"new_{record}", f"delete_{record}", f"{record}_clear", f"{record}_swigregister"}
            names |= {f"{record}_{verb}{field}" for field in fields.split() for verb in ("get", "set")}
    return names


class Names(TestCase):
    def test_the_functions_are_exactly_those_of_the_interfaces(self):
        functions = {name for name in dir(_zel) if callable(getattr(_zel, name)) and not name.startswith("__")}
        # SWIG adds one helper per class for the classes beside the module.
        self.assertEqual({name for name in functions if not name.endswith("_swiginit")}, expected_functions())

    def test_functions_and_constants(self):
        names = [name for name in dir(_zel) if not re.match(r"__|SWIG|.*_swiginit$", name)]
        constants = [name for name in names if isinstance(getattr(_zel, name), int)]
        self.assertEqual((len(names) - len(constants), len(constants)), (662, 45))
        self.assertEqual(sum(name.endswith("_swigregister") for name in names), 77)
        self.assertEqual(sum("_rdf" in name for name in names), 50)
        self.assertEqual((_zel.IZelctrl_PrepOff, _zel.Izelformat_AnchorStable, _zel.IZelresult_Flaw), (11, 4, 4))
        for name in ("delete_IZelmarkctrlSrb", "delete_Izelformat", "_IZelinspectAcptC_sensimage_query_setres",
                     "_IIpmmaskCnctC_getFrameRect", "IIpmmaskUpdate_setMship", "new__ICcmsensAcptC"):
            self.assertIn(name, names)

    def test_descriptors_name_their_columns(self):
        defect = _zel.IZelresult_rdfDefect().value()
        self.assertEqual((len(defect), defect[0], defect[-1]), (11, ("Id", "string"), ("Membership", "mrcrd")))
        self.assertEqual(_zel.IIpmresult_rdfMembership().value(), [("MaskId", "uint8"), ("Area", "uint32")])

    def test_void_dummy_is_a_pointer_even_for_zero(self):
        self.assertIn("'void *'", repr(_zel.void_dummy(0)))
        self.assertEqual(int(_zel.void_dummy(7)), 7)

    def test_values_are_freed_from_the_first_import_and_no_handler_runs_at_shutdown(self):
        script = self.start_script("""if True:
            import _zel
            _zel.IZelresult_rdfDefect()
            import zel, support
            server = support.acceptor("IZelctrl", support.Recorder(getState=1))
            client = zel.IZelctrlClient(server.getName())
            client.wait_open()
            held, columns = client.port.getReference(), zel.IZelctrl.rdfRefdata()
            class Late:
                def __del__(self, get=_zel._IZelctrlCnctC_getState, port=client.port, server=server, print=print):
                    print("state", get(port))
            late = Late()
            print("end")""")
        self.assertEqual(script.communicate()[0], "end\nstate 0\n")
        self.assertEqual(script.returncode, 0)


class Records(TestCase):
    def test_fields_are_copied_in_and_out(self):
        empty = {"Format": 0, "Aligned": False, "DefectBeg": [], "DefectUpd": [], "DefectEnd": []}
        record = zel.IZelresultResult()
        self.assertEqual(record.value(), empty)
        record.setFormat(-7)
        record.setAligned(5)
        record.setDefectUpd(vorn.Mrcrd("Id:string", [["a"]]))
        record.setDefectEnd(vorn.Mstr(["b"]))
        copy, ended = zel.IZelresultResult(record), record.getDefectEnd()
        record.clear()
        self.assertEqual(record.value(), empty)
        self.assertEqual(record.getDefectUpd().value().columns, [("Id", "string")])
        self.assertEqual(copy.value(), empty | {"Format": -7, "Aligned": True, "DefectUpd": [{"Id": "a"}],
                                                "DefectEnd": ["b"]})
        self.assertEqual(ended.value(), ["b"])


class Arguments(TestCase):
    def test_errors_name_function_argument_and_type(self):
        port, other = connector("IZelctrl", None), connector("IZelmarkctrl", None)
        inspect = connector("IZelinspect", None)
        server, record = acceptor("IZelresult", None), zel.IZelresultResult()
        servant, queue = _zel.new__IZelctrlServcPy(), vorn.Commque()
        base = "IZelctrlCnctBase< IZelctrlCnctSrb >"
        cases = [
            ("_IZelctrlCnctC_subformat_shift", (port, 32768), OverflowError, 2, "int16"),
            ("_IZelctrlCnctC_start", (port, "1"), TypeError, 2, "double"),
            ("_IZelctrlCnctC_setAnchor", (port, None), ValueError, 2, "Drect const &"),
            ("_IZelctrlCnctC_setAnchor", (port, vorn.Lrect()), TypeError, 2, "Drect const &"),
            ("_IZelctrlCnctC_trace", (port, Unsure()), TypeError, 2, "bool"),
            ("_IZelctrlCnctC_isopen", (other,), TypeError, 1, f"{base} const *"),
            ("_IZelctrlCnctC_getAnchor", (None,), ValueError, 1, f"{base} const *"),
            ("_IZelctrlCnctC_attach", (None, "a"), ValueError, 1, f"{base} *"),
            ("_IZelmarkctrlCnctC_enable", (other, -1), OverflowError, 2, "bool_t"),
            ("_IZelinspectCnctC_reference_query_readres", (inspect, None), ValueError, 2, "Mrcrd &"),
            ("new__IZelctrlCnctC", (servant,), TypeError, 1, f"{base}::CallbType *"),
            ("new__IZelctrlCnctPy", (1, 2, zel._IZelresultCallbPy()), TypeError, 3, "IZelctrlCallb *"),
            ("delete__IZelctrlCnctPy", (zel._IZelctrlCnctC(None),), TypeError, 1, "_IZelctrlCnctPy *"),
            ("new__IZelctrlAcptPy", (1, 2, servant, None), ValueError, 4, "Commque &"),
            ("new__IZelresultAcptPy", (1, 2, servant, queue), TypeError, 3, "IZelresultServc &"),
            ("new__IZelctrlAcptC", (None, queue), ValueError, 1, "IZelctrlAcptBase< IZelctrlAcptSrb >::ServcType &"),
            ("_IZelctrlAcptC_cbState", (None,), ValueError, 1, "IZelctrlAcptBase< IZelctrlAcptSrb > *"),
            ("_IZelresultAcptC_setResult", (server, None), ValueError, 2, "IZelresultResult const &"),
            ("_IZelresultAcptC_query_setres", (server, 1, vorn.Mrcrd()), TypeError, 2, "cltpctxt *"),
            ("IZelresultResult_setFormat", (record, 1.5), TypeError, 2, "int32"),
            ("IZelresultResult_getFormat", (None,), ValueError, 1, "IZelresultResult const *"),
            ("delete_IZelctrl", (record,), TypeError, 1, "IZelctrlBase< IZelctrlSrb > *"),
            ("void_dummy", ("x",), TypeError, 1, "int"),
        ]
        for function, arguments, error, number, type_ in cases:
            null = "invalid null reference " * (error is ValueError)
            message = re.escape(f"{null}in method '{function}', argument {number} of type '{type_}'")
            with self.subTest(function):
                self.assertRaisesRegex(error, f"^{message}$", getattr(_zel, function), *arguments)

    def test_none_is_no_value(self):
        control, marks, results = (connector(prefix, None) for prefix in ("IZelctrl", "IZelmarkctrl", "IZelresult"))
        cases = [
            ("_IZelctrlCnctC_start", (control, None), 2, "double"),
            ("_IZelresultCnctC_enable", (results, None, vorn.Lpnt((1, 1))), 2, "bool"),
            ("_IZelmarkctrlCnctC_enable", (marks, None), 2, "bool_t"),
            ("_IZelctrlCnctC_attach", (control, None), 2, "Str const &"),
        ]
        for function, arguments, number, type_ in cases:
            message = re.escape(f"None in method '{function}', argument {number} of type '{type_}'")
            with self.subTest(function):
                self.assertRaisesRegex(ValueError, f"^{message}$", getattr(_zel, function), *arguments)

    def test_overloads_that_do_not_fit(self):
        port, server = connector("IZelctrl", None), acceptor("IZelctrl", None)
        for function, *arguments in [("_IZelctrlAcptC_respond", server, None, 32768),
                                     ("_IZelctrlAcptC_cbState", server, None, 1), ("new_IZelresultResult", "x")]:
            with self.subTest(function), self.assertRaisesRegex(TypeError, f"for overloaded function '{function}'"):
                getattr(_zel, function)(*arguments)

    def test_attach_and_provide_that_do_not_fit_are_not_implemented(self):
        port, server = connector("IZelresult", None), acceptor("IZelctrl", None)
        forms = {"attach": "IZelresultCnctBase<IZelresultCnctSrb > *", "provide": "IZelctrlAcptBase<IZelctrlAcptSrb > *"}
        cases = [("_IZelresultCnctC_attach", (port, 5)), ("_IZelresultCnctC_attach", (port, "a", "b")),
                 ("_IZelresultCnctC_attach", ()), ("_IZelresultCnctC_attach", (5,)),
                 ("_IZelctrlAcptC_provide", (5,)), ("_IZelctrlAcptC_provide", (server, b"a")),
                 ("_IZelctrlAcptC_provide", (server, "a", "b")), ("_IZelctrlAcptC_provide", ())]
        for function, arguments in cases:
            operation = function.rsplit("_", 1)[1]
            text = (f"Wrong number of arguments for overloaded function '{function}'.\n"
                    f"  Possible C/C++ prototypes are:\n"
                    f"    {operation}({forms[operation]},Str const &)\n    {operation}({forms[operation]})\n")
            with self.subTest(function, arguments=arguments):
                with self.assertRaises(NotImplementedError) as raised:
                    getattr(_zel, function)(*arguments)
                self.assertEqual(str(raised.exception), text)
        self.assertEqual((port.isattached(), server.isprovided()), (False, True))

    def test_set_name_gives_the_frameworks_result(self):
        for port in (connector("IZelctrl", None), zel._IZelctrlAcptPy(1, 2, zel._IZelctrlServcPy(), vorn.Commque())):
            with self.subTest(type(port).__name__):
                self.assertEqual((port.setName(""), port.setName("somewhere"), port.getName()), (-1, 0, "somewhere"))
                self.assertEqual((port.setName("somewhere"), port.setName("")), (0, -1))

    def test_names_are_texts_up_to_a_nul(self):
        port = connector("IZelctrl", None)
        self.assertEqual((port.getName(), port.attach(), port.isattached()), ("", -1, False))
        self.assertEqual((port.setName("Prüfung\0rest"), port.getName(), port.isattached()), (0, "Prüfung", True))
        with self.assertRaisesRegex(TypeError, "^Str: need a 'string'!$"):
            port.setName(5)

    def test_none_is_accepted_where_no_object_is_needed(self):
        self.assertIsNone(_zel.delete__IZelctrlCnctC(None))
        self.assertIsNone(_zel.delete_IZelresultResult(None))
        self.assertIsNone(_zel._IZelresultAcptC_query_setres(None, None, vorn.Mrcrd()))
        self.assertIsNone(acceptor("IZelctrl", None).respond(None))


class Lifetimes(TestCase):
    def test_a_port_counts_its_handler_once_and_its_owner_not_at_all(self):
        owner, handler, queue = Recorder(), Recorder(), vorn.Commque()
        for kind, rest in (("Cnct", [zel._IZelctrlCallbPy()]), ("Cnct", [None]),
                           ("Acpt", [zel._IZelctrlServcPy(), queue])):
            before = sys.getrefcount(owner), sys.getrefcount(handler)
            port = getattr(_zel, f"new__IZelctrl{kind}Py")(owner, handler, *rest)
            self.assertEqual((sys.getrefcount(owner), sys.getrefcount(handler) - 1), before)
            getattr(_zel, f"delete__IZelctrl{kind}C")(port)
            self.assertEqual((sys.getrefcount(owner), sys.getrefcount(handler)), before)

    def test_what_is_deleted_cannot_be_used(self):
        callbacks = _zel.new__IZelresultCallbPy()
        port = _zel.new__IZelresultCnctPy(None, None, callbacks)
        held = _zel._IZelresultCnctC_getResult(port)
        self.assertRaisesRegex(ValueError, "borrowed", _zel.delete_IZelresultResult, held)
        self.assertEqual(held.getFormat(), 0)
        _zel.delete__IZelresultCallbPy(callbacks)
        _zel.delete__IZelresultCnctPy(port)
        for use, argument in [(_zel._IZelresultCnctC_isopen, port), (_zel.delete__IZelresultCnctPy, port),
                              (_zel.IZelresultResult_getFormat, held), (_zel.new_IZelresultResult, held),
                              (_zel.new__IZelresultCnctC, callbacks)]:
            with self.subTest(use.__name__):
                self.assertRaisesRegex(ValueError, "invalid null reference", use, argument)


if __name__ == "__main__":
    unittest.main()
