"""The module `_vistral`: its functions, a script's image-view server, and clients of a native server process."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parents[2] / "test"))

import _pcoord
import pcoord  # noqa: F401, the classes of its pointer objects
import _vistral
import _zel
import vorn
import vistral
from support import Recorder, TestCase, acceptor, connector, printed, settle

CONNECTOR = "new trace attach detach abort retval setName getName isattached isconnected isopen isready istraced"
ACCEPTOR = "trace provide finish open close respond setName getName isprovided isopen"
# Per interface: its connector's and its acceptor's own functions, and whether a script may serve it.
INTERFACES = {
    "ICamparam": ("getCamlist getParamlist execCommand updateParam getInfobuf",
                  "cbCamlist cbParam cbCommandDone cbCommandFault setInfobuf queryParam_result querySupport_result",
                  False),
    "IImgcpt": ("getBusy grab grab_cancel read_image", "cbBusy cbDone cbFault grab_result", False),
    "IImgview": ("getFrameRect getViewlist enable update remove query query_readres getUpdate getRefresh",
                 "cbViewlist cbUpdate cbRefresh query_setres setUpdate setRefresh", True),
    "ISyncmode": ("getTestmode setTestmode getTestfreq setTestfreq getMaxfreq setMaxfreq",
                  "cbTestmode cbTestfreq cbMaxfreq", False),
}
RECORDS = {"CamparamInfo": "Camname Changeval", "IImgviewUpdate": "Views", "IImgviewRefresh": "Format Views"}


def expected_functions():
    names = {"void_dummy", "delete_IImgview", "IImgview_swigregister", "IImgview_rdfView", "IImgview_rdfViewImage",
             "_ICamparamCnctPy_queryParam", "_ICamparamCnctPy_querySupport", "_ICamparamCnctPy_getParam",
             "_ICamparamCnctPy_getSupport"}
    for prefix, (connector_, acceptor_, served) in INTERFACES.items():
        names |= {f"_{prefix}CnctC_{name}" for name in f"{CONNECTOR} {connector_}".split() if name != "new"}
        names |= {f"_{prefix}AcptC_{name}" for name in f"{ACCEPTOR} {acceptor_}".split()}
        for kind in "CnctC CnctPy CallbPy AcptC AcptPy ServcPy".split():
            if served or not kind.startswith("Acpt"):
                names.add(f"new__{prefix}{kind}")
            names |= {f"delete__{prefix}{kind}", f"_{prefix}{kind}_swigregister"}
        if served:
            names.add(f"_{prefix}AcptC_istraced")
    for record, fields in RECORDS.items():
        names |= {f"new_{record}", f"delete_{record}", f"{record}_clear", f"{record}_swigregister"}
        names |= {f"{record}_{verb}{field}" for field in fields.split() for verb in ("get", "set")}
    return names


def functions(module):
    return {name for name in dir(module) if callable(getattr(module, name)) and not name.startswith("__")
            and not name.endswith("_swiginit")}


class Module(TestCase):
    def test_the_functions_and_constants_are_exactly_those_of_the_interfaces(self):
        self.assertEqual(functions(_vistral), expected_functions())
        self.assertEqual(len(functions(_vistral)), 230)
        constants = {name: getattr(_vistral, name) for name in dir(_vistral)
                     if isinstance(getattr(_vistral, name), int)}
        self.assertEqual(constants, {"IImgview_Pixel": 0, "IImgview_Bilinear": 1})

    def test_closed_connectors_give_their_starting_values_and_send_nothing(self):
        capture, sync, view = (connector(prefix, None, vistral) for prefix in ("IImgcpt", "ISyncmode", "IImgview"))
        self.assertEqual((capture.getBusy(), sync.getTestmode(), sync.getMaxfreq(), sync.getTestfreq()),
                         (False, False, 0, 0))
        self.assertEqual(view.getFrameRect().value(), (0, 0, 0, 0))
        self.assertEqual((capture.grab(), sync.setTestfreq(32767), view.enable(vorn.Mstr([]), vorn.Mstr([]))),
                         (-1, -1, -1))
        self.assertEqual(capture.read_image().value().width, 0)
        for wrong, error in ((32768, OverflowError), (-32769, OverflowError), ("7", TypeError)):
            with self.assertRaisesRegex(error, "_ISyncmodeCnctC_setTestfreq', argument 2 of type 'int16'"):
                _vistral._ISyncmodeCnctC_setTestfreq(sync, wrong)

    def test_values_pass_between_the_modules(self):
        view, parameters = connector("IImgview", None, vistral), connector("ICamparam", None, vistral)
        self.assertEqual(_zel._IZelmarkctrlCnctC_classfilter(connector("IZelmarkctrl", None), view.getViewlist()), -1)
        pairs = _vistral._ICamparamCnctC_getParamlist(parameters)
        self.assertIn("Mstrpair *", repr(pairs.this))
        self.assertEqual(_pcoord._ICopinspCnctC_query(_pcoord.new__ICopinspCnctC(None), pairs), -1)

    def test_camera_texts_and_pairs_must_be_strings(self):
        port = connector("ICamparam", None, vistral)
        for wrong in (["Gain", "7"], ("Gain",), ("Gain", "7", "8"), ("Gain", 7)):
            with self.assertRaisesRegex(TypeError, "^Strpair: need a 2-tupel of string!$"):
                _vistral._ICamparamCnctC_updateParam(port, "cam1", wrong)
        with self.assertRaisesRegex(TypeError, "^Str: need a 'string'!$"):
            _vistral._ICamparamCnctC_execCommand(port, 1, "start")
        self.assertEqual(_vistral._ICamparamCnctPy_getSupport(port), (False, "", ""))
        with self.assertRaisesRegex(TypeError, "argument 1 of type '_ICamparamCnctPy \\*'"):
            _vistral._ICamparamCnctPy_getParam(_vistral.new__ICamparamCnctC(None))
        with self.assertRaisesRegex(TypeError, "getInfobuf', argument 1 of type "
                                               "'ICamparamCnctBase< ICamparamCnctSrb > \\*'"):
            _vistral._ICamparamCnctC_getInfobuf(1)

    def test_the_parameter_record(self):
        info = vistral.CamparamInfo()
        self.assertEqual((info.getCamname(), info.getChangeval()), ("", ("", "")))
        info.setCamname("cam1")
        info.setChangeval(("Gain", "7"))
        copy = vistral.CamparamInfo(info)
        info.clear()
        self.assertEqual((copy.getCamname(), copy.getChangeval(), info.getCamname()), ("cam1", ("Gain", "7"), ""))
        with self.assertRaisesRegex(TypeError, "Wrong number or type of arguments for overloaded function "
                                               "'new_CamparamInfo'"):
            _vistral.new_CamparamInfo(info, info)
        with self.assertRaisesRegex(TypeError, "^Strpair: need a 2-tupel of string!$"):
            info.setChangeval(["Gain", "7"])
        self.assertEqual([name for name, _ in vistral.IImgview.rdfView().value()],
                         ["Id", "ViewRect", "ImgSize", "Quality", "Repeat"])
        with self.assertRaises(TypeError):
            _vistral.IImgview_rdfViewImage(1)

    def test_servers_of_the_other_interfaces_cannot_be_made(self):
        self.assertTrue(all(hasattr(_vistral, f"new__{prefix}ServcPy") for prefix in INTERFACES))
        with self.assertRaises(TypeError):
            _vistral.new__IImgviewServcPy(1)


class Views(TestCase):
    def test_a_script_serves_views_to_a_script(self):
        self.join("IImgview", vistral, getFrameRect=None, getViewlist=vorn.Mstr(["live", "v1"]))
        with printed() as errors:
            self.assertEqual(self.connector.getFrameRect().value(), (0, 0, 0, 0))
        self.assertIn("ut_getDrect(): return value is 'Drect'!", errors.getvalue())
        self.assertEqual(self.connector.getViewlist().value(), ["live", "v1"])
        self.assertEqual(self.connector.enable(vorn.Mstr(["live"]), vorn.Mstr(["v1"])), 0)
        settle()
        off, on = self.server.last("enable")[1:]
        self.assertEqual((off.value(), on.value()), (["live"], ["v1"]))
        self.acceptor.respond(None, 5)
        settle()
        self.assertFalse(self.connector.isready())
        with self.assertRaisesRegex(TypeError, "Wrong number or type of arguments for overloaded function "
                                               "'_IImgviewAcptC_respond'"):
            self.acceptor.respond(self.context, 40000)
        self.acceptor.respond(self.context)
        self.assertEqual((self.client.last("cbRespond"), self.connector.isready()), ((0,), True))

    def test_a_refresh_is_readable_in_its_callback_and_empty_after_it(self):
        seen = []
        self.join("IImgview", vistral)
        self.client.methods["cbRefresh"] = lambda owner: seen.append(vorn.plain(self.connector.getRefresh().value()))
        refresh = vistral.IImgviewRefresh()
        refresh.setFormat(1)
        refresh.setViews(vorn.Mrcrd(vistral.IImgview.rdfViewImage(), [{"Id": "v1"}]))
        self.acceptor.setRefresh(refresh, self.context)
        self.acceptor.cbRefresh(self.context)
        self.assertEqual([(row["Format"], [view["Id"] for view in row["Views"]]) for row in seen], [(1, ["v1"])])
        held = self.connector.getRefresh()
        self.assertEqual((held.getFormat(), held.getViews().value()), (0, []))
        _vistral.delete__IImgviewCnctPy(self.connector)
        with self.assertRaises(ValueError):
            held.getFormat()


class NativeServers(TestCase):
    """The servers of `ifaces_peer`, whose ports bear their interfaces' names."""

    def setUp(self):
        self.start_broker()
        self.peer = self.start("ifaces_peer")

    def attached(self, prefix, address, **methods):
        handler = Recorder(**methods)
        port = connector(prefix, handler, vistral)
        port.attach(address)
        self.wait(port.isready)
        return port, handler

    def test_a_parameter_update_comes_back_as_its_record(self):
        port, handler = self.attached("ICamparam", "icamparam")
        for camera, pair, message in ((1, ("Gain", "7"), "Str: need a 'string'!"),
                                      ("cam1", ["Gain", "7"], "Strpair: need a 2-tupel of string!")):
            with self.assertRaisesRegex(TypeError, message):
                _vistral._ICamparamCnctC_updateParam(port, camera, pair)
        self.assertEqual(_vistral._ICamparamCnctC_updateParam(port, "cam1", ("Gain", "7")), 0)  # nothing was sent
        self.wait(lambda: "cbParam" in handler.names())
        info = port.getInfobuf()
        self.assertEqual((type(info), info.getCamname(), info.getChangeval()),
                         (vistral.CamparamInfo, "cam1", ("Gain", "7")))
        self.wait(lambda: "cbRespond" in handler.names())
        self.assertEqual(port.getInfobuf().getChangeval(), ("Gain", "7"))

    def test_the_support_query_answers_into_the_connector_even_when_refused(self):
        port, handler = self.attached("ICamparam", "icamparam")
        self.assertEqual(_vistral._ICamparamCnctPy_querySupport(port, "cam1", "Gain"), 0)
        self.wait(lambda: "cbRespond" in handler.names())
        self.assertEqual((handler.last("cbRespond"), port.getSupport()), ((-1,), (True, "0 9", "4")))
        self.peer.kill()
        self.peer.wait()
        self.wait(lambda: not port.isopen())
        self.assertEqual((port.querySupport("cam1", "Gain"), port.getSupport()), (-1, (False, "", "")))

    def test_a_late_answer_to_a_deleted_connector_is_dropped(self):
        port, handler = self.attached("ICamparam", "icamparam")
        witness, seen = self.attached("ICamparam", "icamparam")
        self.assertEqual(port.querySupport("cam1", "Gain"), 0)
        _vistral.delete__ICamparamCnctPy(port)
        self.assertEqual(witness.querySupport("cam1", "Gain"), 0)
        self.wait(lambda: "cbRespond" in seen.names())  # the server answers in turn
        self.assertNotIn("cbRespond", handler.names())

    def test_a_grabbed_picture_is_read_once(self):
        port, handler = self.attached("IImgcpt", "iimgcpt")
        self.assertEqual(_vistral._IImgcptCnctC_grab(port), 0)
        self.wait(lambda: "cbDone" in handler.names())
        picture = port.read_image().value()
        self.assertEqual((picture.kind, picture.width, picture.height), (vorn.BGR, 5, 3))
        self.assertEqual(port.read_image().value().width, 0)

    def test_the_waiting_clients_bring_their_payloads_and_answers(self):
        parameters, pictures = [], []
        camera = vistral.ICamparamClient("icamparam", cbParam=parameters.append)
        self.assertEqual(camera.updateParam("cam1", ("Gain", "7")), 0)
        self.assertEqual(parameters, [{"Camname": "cam1", "Changeval": ("Gain", "7")}])
        with self.assertRaises(vorn.RequestError) as refused:
            camera.querySupport("cam1", "Gain")
        self.assertEqual((refused.exception.status, camera.port.getSupport()), (-1, (True, "0 9", "4")))
        capture = vistral.IImgcptClient("iimgcpt", cbDone=pictures.append)
        self.assertEqual(capture.grab(), 0)
        self.wait(lambda: pictures)
        self.assertEqual([(picture.width, picture.height) for picture in pictures], [(5, 3)])

    def test_views_refresh_inside_the_callback_only(self):
        seen = []

        def refreshed(owner):
            refresh = port.getRefresh()
            seen.append((refresh, refresh.getFormat(), refresh.getViews().value()))

        port, handler = self.attached("IImgview", "iimgview", cbRefresh=refreshed)
        self.assertEqual(_vistral._IImgviewCnctC_enable(port, vorn.Mstr([]), vorn.Mstr(["whole"])), 0)
        self.wait(lambda: seen)
        ((held, format_, views),) = seen
        self.assertEqual((format_, [view["Id"] for view in views]), (7, ["whole"]))
        self.assertEqual((views[0]["Image"].width, views[0]["Image"].height), (5, 3))
        self.assertEqual((held.getFormat(), held.getViews().value()), (0, []))


class SyncMode(TestCase):
    """The sync mode of the web video in another process, over a test trigger with the cameras c1 and c2."""

    def setUp(self):
        self.start_broker()
        self.peer = self.start("syncmode_peer")
        self.assertEqual(self.peer.stdout.readline(), "ready\n")

    def test_a_script_switches_the_test_trigger_and_hears_each_value(self):
        heard = []
        sync = vistral.ISyncmodeClient("sync", **{name: lambda value, name=name: heard.append((name, value))
                                                  for name in ("cbTestmode", "cbTestfreq", "cbMaxfreq")})
        sync.wait_open()
        self.assertFalse(sync.getTestmode())
        self.assertEqual((sync.setTestfreq(3), sync.setMaxfreq(8)), (0, 0))
        self.wait(lambda: len(heard) == 2)
        self.assertEqual((heard, sync.getTestfreq(), sync.getMaxfreq()), ([("cbTestfreq", 3), ("cbMaxfreq", 8)], 3, 8))
        self.assertEqual(sync.setTestmode(True), 0)
        self.wait(lambda: len(heard) == 3)
        self.assertEqual((heard[2], sync.getTestmode()), (("cbTestmode", True), True))
        self.assertEqual([self.peer.stdout.readline() for _ in range(2)], ["activate c1 3\n", "activate c2 3\n"])
        with self.assertRaisesRegex(OverflowError, "argument 2 of type 'int16'"):
            sync.port.setTestfreq(32768)
        self.assertEqual(sync.setTestmode(False), 0)
        self.wait(lambda: len(heard) == 4)
        self.assertEqual((heard[3], sync.getTestmode()), (("cbTestmode", False), False))


if __name__ == "__main__":
    unittest.main()
