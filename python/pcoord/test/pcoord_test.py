"""The module `_pcoord`: its functions, and a script that serves the watch on processes to another."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parents[2] / "test"))

import _pcoord
import _vistral
import pcoord
import vistral  # noqa: F401, the classes of its pointer objects
import vorn
from support import Recorder, TestCase, connector, settle

HOST = """
modules = ["dataman_plugin", "copman_plugin", "scripttest_plugin"]
iconfig = "pc.config"

[dataman.dataman]
DataStore = "{store}"
DataBase = "pc.database"

[copman.copman]
CopmanDbs = "System"
scpDataBase = "pc.database"
spCopCtrl = "pc.copctrl"
spCopInsp = "pc.copinsp"

[scripttest.test]
scpCopCtrl = "pc.copctrl"
"""

CONNECTOR = ("trace attach detach abort retval setName getName isattached isconnected isopen isready istraced query "
             "watch query_readres watch_readres getNotify")
ACCEPTOR = ("trace provide finish open close respond setName getName isprovided isopen istraced cbNotify query_setres "
            "watch_setres setNotify")


def status(type_, inst, state, level):
    return vorn.Mrcrd(pcoord.ICopinsp.rdfStatus(), [{"Type": type_, "Inst": inst, "State": state, "Level": level}])


class Module(TestCase):
    def test_the_functions_and_constants_are_exactly_those_of_the_interface(self):
        expected = {"void_dummy", "delete_ICopinsp", "ICopinsp_swigregister", "ICopinsp_rdfStatus",
                    "new_ICopinspNotify", "delete_ICopinspNotify", "ICopinspNotify_clear",
                    "ICopinspNotify_swigregister"}
        expected |= {f"ICopinspNotify_{verb}{field}" for verb in ("get", "set") for field in ("Status", "Terminated")}
        for kind in "CnctC CnctPy CallbPy AcptC AcptPy ServcPy".split():
            expected |= {f"new__ICopinsp{kind}", f"delete__ICopinsp{kind}", f"_ICopinsp{kind}_swigregister"}
        expected |= {f"_ICopinspCnctC_{name}" for name in CONNECTOR.split()}
        expected |= {f"_ICopinspAcptC_{name}" for name in ACCEPTOR.split()}
        names = {name for name in dir(_pcoord)
                 if not name.startswith(("__", "SWIG")) and not name.endswith("_swiginit")}
        constants = {name: getattr(_pcoord, name) for name in names if isinstance(getattr(_pcoord, name), int)}
        self.assertEqual(constants, {"lvNone": 0, "lvSusp": 1, "lvRun": 2})
        self.assertEqual(names - constants.keys(), expected)
        self.assertEqual(len(expected), 62)

    def test_the_status_rows_and_an_empty_notification(self):
        fields = [name for name, _ in _pcoord.ICopinsp_rdfStatus().value()]
        self.assertEqual((len(fields), fields[0], fields[-1]), (11, "Type", "Suspender"))
        notify = pcoord.ICopinspNotify()
        self.assertEqual((notify.getStatus().value(), notify.getTerminated().value()), ([], []))
        with self.assertRaisesRegex(ValueError, "invalid null reference in method '_ICopinspCnctC_watch', argument 3"):
            _pcoord._ICopinspCnctC_watch(_pcoord.new__ICopinspCnctC(None), vorn.Mstrpair([]), None)

    def test_a_string_pair_list_of_the_other_modules_is_taken(self):
        pairs = _vistral._ICamparamCnctC_getParamlist(_vistral.new__ICamparamCnctC(None))
        self.assertEqual(_pcoord._ICopinspCnctC_query(_pcoord.new__ICopinspCnctC(None), pairs), -1)


class Watch(TestCase):
    def setUp(self):
        self.join("ICopinsp", pcoord)

    def test_a_watch_is_answered_and_a_notification_read_in_its_callback(self):
        seen = []
        self.client.methods["cbNotify"] = lambda owner: seen.append(vorn.plain(self.connector.getNotify().value()))
        self.assertEqual(self.connector.watch(vorn.Mstrpair([]), vorn.Mstrpair([("*", "*")])), 0)
        settle()
        previous, next_ = self.server.last("watch")[1:]
        self.assertEqual((previous.value(), next_.value()), ([], [("*", "*")]))
        self.acceptor.watch_setres(self.context, status("scripttest", "a", "Idle", pcoord.lvRun))
        self.acceptor.respond(self.context)
        self.assertEqual((self.client.last("cbRespond"), self.connector.watch_readres().value()[0]["Inst"]),
                         ((0,), "a"))

        notify = pcoord.ICopinspNotify()
        notify.setStatus(status("scripttest", "a", "Idle", 2))
        self.acceptor.setNotify(notify)
        self.acceptor.cbNotify()
        notify.clear()
        notify.setTerminated(vorn.Mstrpair([("scripttest", "a")]))
        self.acceptor.setNotify(notify, self.context)
        self.acceptor.cbNotify(self.context)
        (first,), second = seen[0]["Status"], seen[1]
        self.assertEqual((first["Type"], first["Inst"], first["State"], first["Level"]), ("scripttest", "a", "Idle", 2))
        self.assertEqual((second["Status"], second["Terminated"]), ([], [("scripttest", "a")]))
        held = self.connector.getNotify()
        self.assertEqual((held.getStatus().value(), held.getTerminated().value()), ([], []))
        _pcoord.delete__ICopinspCnctPy(self.connector)
        with self.assertRaises(ValueError):
            held.getTerminated()

    def test_a_result_of_the_other_request_is_not_stored(self):
        self.assertEqual(self.connector.query(vorn.Mstrpair([("*", "*")])), 0)
        settle()
        self.acceptor.watch_setres(self.context, status("scripttest", "a", "Idle", 2))
        self.acceptor.respond(self.context, 1)
        self.assertEqual((self.client.last("cbRespond"), self.connector.query_readres().value(),
                          self.connector.watch_readres().value()), ((1,), [], []))
        with self.assertRaisesRegex(TypeError, "Wrong number or type of arguments for overloaded function "
                                               "'_ICopinspAcptC_respond'"):
            self.acceptor.respond(self.context, 40000)

    def test_a_context_kept_after_detach_is_harmless(self):
        self.connector.detach()
        settle()
        self.acceptor.respond(self.context)
        self.acceptor.query_setres(self.context, status("x", "y", "Idle", 0))
        self.acceptor.setNotify(pcoord.ICopinspNotify(), self.context)
        self.assertEqual(self.server.names()[-1], "detach")


class Coordinator(TestCase):
    """The process coordination of a host, and a plug-in there whose process the script names."""

    def setUp(self):
        self.start_broker()
        folder = Path(self.enterContext(tempfile.TemporaryDirectory()))
        programs = Path(os.environ["PROJECT_BIN"])
        sources = Path(__file__).parents[3]
        subprocess.run([programs / "mkstore", sources / "examples/press/catalogue", folder / "store",
                        programs.parent / "records"], check=True)
        (folder / "pc.toml").write_text(HOST.format(store=folder / "store"))
        host = self.start("vornhost", "-a", "pc", "-c", folder / "pc.toml", "-m", programs.parent / "lib")
        self.assertIn("pc: started", host.stdout.readline())
        self.config = vorn.IConfigClient("pc.config")

    def name_process(self, name):
        self.config.begin()
        self.config.update([(("scripttest", "test"), "Process")], vorn.Rows("Value:string", [[name]]))
        self.config.prepare()
        self.config.commit()

    def test_a_watching_script_hears_of_a_process_that_begins_and_ends(self):
        seen = []

        def notified(owner):
            notify = port.getNotify()
            seen.append((vorn.plain(notify.getStatus().value()), notify.getTerminated().value()))

        handler = Recorder(cbNotify=notified)
        port = connector("ICopinsp", handler, pcoord)
        port.attach("pc.copinsp")
        self.wait(port.isready)
        self.assertEqual(port.watch(vorn.Mstrpair([]), vorn.Mstrpair([("*", "*")])), 0)
        self.wait(lambda: "cbRespond" in handler.names())
        self.assertEqual(handler.last("cbRespond"), (0,))

        self.name_process("a")
        self.wait(lambda: seen)
        ((row,), terminated) = seen.pop(0)
        self.assertEqual((row["Type"], row["Inst"], row["State"], row["Level"], terminated),
                         ("scripttest", "a", "Idle", pcoord.lvRun, []))
        self.assertEqual((port.getNotify().getStatus().value(), port.getNotify().getTerminated().value()), ([], []))
        self.name_process("")
        self.wait(lambda: any(terminated for _, terminated in seen))
        self.assertEqual(seen[-1][1], [("scripttest", "a")])


if __name__ == "__main__":
    unittest.main()
