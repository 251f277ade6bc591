"""Scripts and native programs, joined by a real broker."""

import tempfile
import unittest
from pathlib import Path

import vorn
import zel
from support import PATIENCE, Recorder, TestCase, acceptor, connector

SAMPLE = Path(__file__).resolve().parents[2] / "examples/press/ccm.cfg"


class Channel(Recorder):
    """The control port of a camera channel that can be started."""

    def __init__(self, address):
        super().__init__(getState=zel.IZelctrl.Off, getAnchor=vorn.Drect(), start=self.on_start)
        self.port = acceptor("IZelctrl", self, address=address)

    def on_start(self, owner, context, offset):
        self.port.respond(context)
        for state in (zel.IZelctrl.PrepUnaligned, zel.IZelctrl.Unaligned):
            self.methods["getState"] = state
            self.port.cbState()


class Processes(TestCase):
    def setUp(self):
        self.start_broker()

    def start_central_control(self):
        """Gives the folder of its log, ccm.log."""
        folder = Path(self.enterContext(tempfile.TemporaryDirectory()))
        (folder / "simuTrigger.cfg").write_text("Trg_spLinecam = linecam;\n")
        self.start("simutrigger", "-o", "trigger.log", cwd=folder)
        self.start("ccmproc", "-c", SAMPLE, "-o", "ccm.log", "-f", cwd=folder)
        return folder

    def test_a_script_starts_the_central_control(self):
        self.start_central_control()
        client = Recorder()
        port = connector("IZelctrl", client)
        port.attach("ccm.ctrl")
        self.wait(port.isconnected)
        self.assertEqual((port.isopen(), port.getAnchor().value()), (False, (0, 0, 0, 0)))

        channels = Channel("ipm0.ctrl"), Channel("ipm1.ctrl")
        self.wait(lambda: ("cbOpen", "client") in client.calls)
        self.assertEqual((port.start(0.0), port.start(0.0)), (0, -1))
        self.wait(lambda: ("cbRespond", "client", 0) in client.calls)
        self.wait(lambda: ("cbState", "client", zel.IZelctrl.Unaligned) in client.calls)
        self.assertTrue(all("start" in channel.names() for channel in channels))

    def test_a_script_configures_the_central_control(self):
        self.start_central_control()
        config = vorn.IConfigClient("ccm.config", PATIENCE)
        layout = vorn.Rows("IpmId:string,CamX:int16,ToolX:double", [("ipm0", 0, -100), ("ipm0", 2000, 100)])
        value = vorn.Rows("Value:mrcrd", [[layout]])
        config.begin()
        self.assertRaises(vorn.RequestError, config.update, [(("MultiResult", "nobody"), "IpmMapping")], value)
        config.update([(("MultiResult", "multiresult"), "IpmMapping")], value)
        config.prepare()
        self.wait(lambda: config.getState() == vorn.IConfig.Prepare)
        self.assertEqual(config.commit(), 0)

    def test_a_setting_out_of_its_range_is_refused_at_prepare_and_logged_by_name(self):
        folder = self.start_central_control()
        config = vorn.IConfigClient("ccm.config", PATIENCE)
        width = [(("LiveViewConv", "liveviewconv1"), "ScreenWidth")]
        config.begin()
        config.update(width, vorn.Rows("Value:uint32", [[10000]]))  # the multi live view serves at most 8192
        with self.assertRaisesRegex(vorn.RequestError, "prepare at ccm.config is answered -1"):
            config.prepare()
        logged = "liveviewconv1.checkAttributes() FAILED: ScreenWidth=10000"
        self.wait(lambda: logged in (folder / "ccm.log").read_text(errors="replace"))
        config.recur()
        config.update(width, vorn.Rows("Value:uint32", [[8192]]))
        self.assertEqual(config.prepare(), 0)
        self.assertEqual(config.cancel(), 0)

    def test_an_address_too_long_for_the_broker_is_refused_at_once_by_its_start_and_length(self):
        client = zel.IZelctrlClient("a" * 100_000, timeout=PATIENCE)
        with self.assertRaisesRegex(vorn.RequestError, r"^a{40}\.\.\. \(100000 characters\) is refused$"):
            client.start(0.0)

    def test_a_script_serves_a_native_client(self):
        server = Recorder(getFormatRect=vorn.Drect((0, 0, 400, 250.5)), getStrategy=vorn.Mrcrd(), getSensVersion=1)
        port = acceptor("IZelresult", server, address="result")
        peer = self.start("python_peer")
        self.wait(lambda: "query" in server.names())
        context, size = server.last("query")
        self.assertEqual(size.value(), (640, 480))

        port.query_setres(context, vorn.Mrcrd("Format:int32,Aligned:bool", [(7, True)]))
        port.respond(context, 3)
        result = zel.IZelresultResult()
        result.setFormat(8)
        result.setDefectEnd(vorn.Mstr(["a", "b"]))
        port.setResult(result)
        port.cbResult()
        self.wait(lambda: "detach" in server.names())
        self.assertEqual(peer.communicate()[0].splitlines(),
                         ["format 0:0:400:250.5", "3 {Format:int32,Aligned:bool}{7,1}", "result 8 ends a,b"])
        self.assertTrue(all(call[2] is context for call in server.calls))


if __name__ == "__main__":
    unittest.main()
