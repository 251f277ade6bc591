"""A script's connectors and acceptors talking to each other."""

import sys
import unittest

import _zel
import vorn
import zel
from support import Recorder, TestCase, acceptor, connector, printed, settle


def result(format_):
    record = zel.IZelresultResult()
    record.setFormat(format_)
    return record


class Requests(TestCase):
    def test_a_closed_port_gives_zeros_and_sends_nothing(self):
        port = connector("IZelctrl", None)
        self.assertEqual((port.getAnchor().value(), port.getState(), port.start(0)), ((0, 0, 0, 0), 0, -1))

    def test_one_client_from_attach_to_detach(self):
        self.join("IZelctrl", getState=2, getAnchor=vorn.Drect((1, 2, 3, 4)))
        port = self.connector
        self.assertEqual((port.start(1.5), port.stop(), port.isready()), (0, -1, False))
        settle()
        self.assertEqual(self.server.calls[-1], ("start", "server", self.context, 1.5))
        self.acceptor.respond(self.context, -3)
        self.acceptor.cbState()
        self.acceptor.cbAnchor(self.context)
        self.assertEqual(self.client.calls[:4], [("cbConnect", "client"), ("cbOpen", "client"),
                                                 ("cbRespond", "client", -3), ("cbState", "client", 2)])
        self.assertEqual(vorn.plain(self.client.last("cbAnchor")), ((1, 2, 3, 4),))
        self.assertEqual((port.retval(), port.subformat_shift(32767)), (-3, 0))
        settle()
        port.abort()
        port.detach()
        settle()
        self.assertEqual(self.server.names(), ["attachreq", "attachackn", "start", "getState", "getAnchor",
                                               "subformat_shift", "abort", "detach"])
        self.assertTrue(all(call[2] is self.context for call in self.server.calls))
        self.assertEqual(self.client.names()[-2:], ["cbClose", "cbDisconn"])
        self.server.calls.clear()
        self.assertEqual(sys.getrefcount(self.context), 2)  # ours and the argument

    def test_each_form_of_reader(self):
        first, second = vorn.Mrcrd("A:int32", [[1]]), vorn.Mrcrd("B:int32", [[2]])

        def answer(prefix, request, *lists):
            self.join(prefix)
            getattr(self.connector, request)(vorn.Mstr(["a"]))
            settle()
            getattr(self.acceptor, f"{request}_setres")(self.context, *lists)
            self.acceptor.respond(self.context)
            return getattr(self.connector, f"{request}_readres")

        self.assertEqual(answer("ICcmsens", "query", first)().value(), [{"A": 1}])
        pair = answer("IIpmmask", "query", first, second)()
        self.assertIn("Pair< Mrcrd > *", repr(pair.this))
        self.assertEqual(pair.value(), ([{"A": 1}], [{"B": 2}]))
        one, other = answer("IZelsenspara", "query", first, second)()
        self.assertEqual((one.value(), other.value()), pair.value())
        filled = vorn.Mrcrd()
        self.assertIsNone(answer("IZelinspect", "reference_query", second)(filled))
        self.assertEqual(filled.value(), [{"B": 2}])

    def test_one_callback_object_servant_and_queue_serve_many_ports_and_may_go_first(self):
        callbacks, servant, queue = zel._IZelctrlCallbPy(), zel._IZelctrlServcPy(), vorn.Commque()
        owners, pairs = ("server0", "server1", "client0", "client1"), []  # owners must outlive their ports
        for number in range(2):
            server, client = Recorder(), Recorder()
            port = zel._IZelctrlAcptPy(owners[number], server, servant, queue)
            port.provide(f"shared{number}")
            port.open()
            pairs.append((server, client, port, zel._IZelctrlCnctPy(owners[2 + number], client, callbacks)))
        _zel.delete__IZelctrlCallbPy(callbacks)  # the ports keep what they need of these three
        _zel.delete__IZelctrlServcPy(servant)
        del queue
        for _, _, port, connector_ in pairs:
            connector_.attach(port.getName())
            self.wait(connector_.isopen)
        pairs[0][3].stop()
        pairs[1][3].format_train()
        settle()
        for number, (server, client, port, _) in enumerate(pairs):
            (context,) = server.last("attachackn")
            self.assertEqual(server.calls[-1], (["stop", "format_train"][number], f"server{number}", context))
            port.respond(context, number)
            self.assertEqual(client.calls[-1], ("cbRespond", f"client{number}", number))

    def test_the_markers_flag_is_an_integer(self):
        self.join("IZelmarkctrl", getEnable=7)
        self.connector.enable(7)
        settle()
        self.acceptor.cbEnable()
        seen = self.server.last("enable")[1], self.client.last("cbEnable")[0], self.connector.getEnable()
        self.assertEqual(repr(seen), "(True, 1, 1)")


class Payloads(TestCase):
    def send(self, format_, *context):
        self.acceptor.setResult(result(format_), *context)
        self.acceptor.cbResult(*context)

    def test_readable_in_the_callback_and_empty_after_it(self):
        self.join("IZelresult")
        seen, kept = [], []

        def on_result(_):
            kept.append(self.connector.getResult())
            if kept[0].getFormat() == 2:
                self.send(3)
            seen.append(kept[0].getFormat())

        self.client.methods["cbResult"] = on_result
        self.send(1)
        self.send(2)
        settle()
        self.assertEqual(sorted(seen), [1, 2, 3])
        self.assertEqual(kept[0].getFormat(), 0)

    def test_answers_and_payloads_out_of_turn_are_dropped(self):
        self.join("IZelctrl")
        self.connector.start(0)
        settle()
        self.acceptor.reference_query_setres(self.context, vorn.Mrcrd("A:int32", [[1]]))  # another request's
        self.acceptor.respond(self.context)
        self.connector.reference_query()
        settle()
        self.acceptor.respond(self.context)
        self.acceptor.reference_query_setres(self.context, vorn.Mrcrd("A:int32", [[2]]))  # after the answer
        self.assertEqual(self.connector.reference_query_readres().value(), [])

        reference = zel.IZelctrlReference()
        reference.setData(vorn.Mrcrd("A:int32", [[3]]))
        self.client.methods["cbReference"] = lambda _: self.client.calls.append(self.connector.getReference().value())
        self.acceptor.close()
        self.acceptor.setReference(reference)
        self.acceptor.open()
        settle()
        self.acceptor.cbReference()
        settle()
        self.assertEqual(self.client.calls[-2:], [("cbReference", "client"), {"Data": []}])

    def test_a_context_that_has_gone_never_means_all_clients(self):
        self.join("IZelresult")
        for accept in (False, True):
            self.server.methods["attachreq"] = accept
            other = connector("IZelresult", Recorder())
            other.attach(self.acceptor.getName())
            settle()
            del other
            settle()
            (gone,) = self.server.last("attachreq")
            self.send(1, gone)
            self.acceptor.respond(gone)
        self.assertEqual(self.client.names(), ["cbConnect", "cbOpen"])
        self.send(1, None)
        self.assertEqual(self.client.names()[2:], ["cbResult"])

    def test_ports_may_be_deleted_inside_their_handlers(self):
        self.join("IZelresult", query=lambda *_: _zel.delete__IZelresultAcptPy(self.acceptor))
        self.connector.query(vorn.Lpnt())
        self.wait(lambda: "cbDisconn" in self.client.names())

        self.join("IZelresult")
        held = self.connector.getResult()
        self.client.methods["cbResult"] = lambda _: _zel.delete__IZelresultCnctPy(self.connector)
        self.send(1)
        self.assertRaises(ValueError, held.getFormat)
        self.wait(lambda: "detach" in self.server.names())


class Faults(TestCase):
    def test_only_true_accepts_a_client(self):
        for answer, complaint in [(1, "TypeError: return value is 'bool'!\n"), (False, ""),
                                  (lambda *_: 1 / 0, "ZeroDivisionError: division by zero\n")]:
            with self.subTest(answer), printed() as errors:
                server, client = acceptor("IZelctrl", Recorder(attachreq=answer)), Recorder()
                port = connector("IZelctrl", client)
                port.attach(server.getName())
                settle()
                self.assertEqual(client.names(), ["cbAbort"])
                self.assertEqual(errors.getvalue().splitlines(True)[-1:], [complaint] if complaint else [])

    def test_a_raising_handler_is_printed_and_the_port_goes_on(self):
        self.join("IZelctrl", getState=65541)
        self.client.methods["cbState"] = lambda *_: 1 / 0
        with printed() as errors:
            self.acceptor.cbState()
        self.acceptor.cbReference()
        self.assertEqual(errors.getvalue().count("ZeroDivisionError"), 1)
        self.assertEqual(self.client.calls[2:], [("cbState", "client", 5), ("cbReference", "client")])

    def test_a_missing_method_is_printed_like_a_raising_one(self):
        class Sparse:
            def __init__(self):
                self.calls = []

            def attachreq(self, owner, context):
                return True

            def cbReference(self, owner):
                self.calls.append("cbReference")

        server, client = Sparse(), Sparse()
        port = zel._IZelctrlAcptPy("server", server, zel._IZelctrlServcPy(), vorn.Commque())
        port.provide("sparse")
        port.open()
        peer = zel._IZelctrlCnctPy("client", client, zel._IZelctrlCallbPy())
        with printed() as errors:
            peer.attach("sparse")
            self.wait(peer.isopen)
            self.assertEqual(peer.getState(), 0)
        port.cbReference()
        self.assertEqual(client.calls, ["cbReference"])
        for missing in ("attachackn", "cbConnect", "cbOpen", "getState"):
            self.assertIn(f"AttributeError: 'Sparse' object has no attribute '{missing}'", errors.getvalue())

    def test_a_raising_detach_still_releases_the_context(self):
        self.join("IZelctrl", detach=lambda *_: 1 / 0)
        with printed() as errors:
            self.connector.detach()
            self.wait(lambda: "detach" in self.server.names())
        self.assertIn("ZeroDivisionError", errors.getvalue())
        self.server.calls.clear()
        self.assertEqual(sys.getrefcount(self.context), 2)  # ours and the argument

    def test_ports_without_a_handler_are_harmless(self):
        self.join("IZelctrl", getState=1)
        bare_client = zel._IZelctrlCnctC(zel._IZelctrlCallbPy())
        bare_server = zel._IZelctrlAcptC(zel._IZelctrlServcPy(), vorn.Commque())
        bare_server.provide("bare")
        bare_client.attach(self.acceptor.getName())
        self.connector.attach("bare")
        with printed() as errors:
            settle()
            self.acceptor.cbState()
        self.assertEqual((bare_client.getState(), self.client.names()[-1], errors.getvalue()), (1, "cbAbort", ""))

    def test_an_owner_that_has_gone_is_not_passed(self):
        server, client = acceptor("IZelctrl", Recorder()), Recorder()
        port = zel._IZelctrlCnctPy(Recorder(), client, zel._IZelctrlCallbPy())
        port.attach(server.getName())
        self.wait(port.isopen)
        self.assertEqual(client.calls, [])


if __name__ == "__main__":
    unittest.main()
