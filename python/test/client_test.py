"""The clients that take plain values and wait for their answers."""

import unittest

import vorn
import zel
from support import Recorder, TestCase, acceptor


class Clients(TestCase):
    def serve(self, prefix, **methods):
        self.server = Recorder(**methods)
        self.acceptor = acceptor(prefix, self.server)
        return self.acceptor.getName()

    def test_requests_take_and_give_plain_values(self):
        def query(_, context, names):
            self.acceptor.query_setres(context, *self.server.last("update")[2:])
            self.acceptor.respond(context)

        client = zel.IZelsensparaClient(self.serve("IZelsenspara", query=query, getMasklist=vorn.Mstr(["m1"]),
                                                   update=lambda _, context, *rest: self.acceptor.respond(context, 2)))
        contour = vorn.Rows("Rect:drect", [{"Rect": (0, 0, 5, 5)}])
        self.assertEqual(client.update(1, [{"Id": "m1", "Contour": contour}], []), 2)
        masks, sets = client.query(["s1"])
        self.assertEqual(masks, [{"Id": "m1", "Type": 0, "Contour": contour, "ZOrder": 0, "SensId": ""}])
        self.assertEqual((sets, sets.columns), ([], zel.IZelsenspara.rdfSens().value()))
        self.assertEqual(client.getMasklist(), ["m1"])

    def test_a_reader_that_fills_is_hidden(self):
        def query(_, context, *arguments):
            self.acceptor.refimage_query_setres(context, vorn.Mrcrd("S:mstr,R:drect,P:lpnt", [arguments]))
            self.acceptor.respond(context)

        client = zel.IZelinspectClient(self.serve("IZelinspect", refimage_query=query))
        self.assertEqual(client.refimage_query(["a"], (1, 2, 3, 4), (5, 6)),
                         [{"S": ["a"], "R": (1, 2, 3, 4), "P": (5, 6)}])

    def test_callbacks_bring_their_value_or_payload(self):
        heard = []
        client = zel.IZelctrlClient(self.serve("IZelctrl", getAnchor=vorn.Drect((1, 2, 3, 4))),
                                    cbOpen=lambda: heard.append("open"), cbAnchor=heard.append,
                                    cbReference=heard.append)
        client.wait_open()
        reference = zel.IZelctrlReference()
        reference.setData(vorn.Mrcrd("FormatId:uint32", [[9]]))
        self.acceptor.cbAnchor()
        self.acceptor.setReference(reference)
        self.acceptor.cbReference()
        self.assertEqual(heard, ["open", (1, 2, 3, 4), {"Data": [{"FormatId": 9}]}])
        self.assertRaisesRegex(TypeError, "no callback cbResult", zel.IZelctrlClient, "a", cbResult=print)

    def test_none_is_refused_by_the_arguments_name_before_any_wait(self):
        self.assertRaisesRegex(ValueError, "^IZelctrlClient: address is None$", zel.IZelctrlClient, None)
        self.assertRaisesRegex(TypeError, "^IZelctrlClient: the address is a str, not int$", zel.IZelctrlClient, 5)
        client = zel.IZelctrlClient("nobody", timeout=60)
        self.assertRaisesRegex(ValueError, "^start: offsetX is None$", client.start, None)
        results = zel.IZelresultClient("nobody", timeout=60)
        self.assertRaisesRegex(ValueError, "^enable: on is None$", results.enable, None, (640, 480))

    def test_each_failure_is_an_exception(self):
        def answer_and_close(_, context):
            self.acceptor.respond(context)
            self.acceptor.close()

        address = self.serve("IZelctrl", start=lambda _, context, offset: self.acceptor.respond(context, -1),
                             stop=answer_and_close, format_train=lambda *_: self.acceptor.close())
        client = zel.IZelctrlClient(address)
        with self.assertRaisesRegex(vorn.RequestError, r"start at port\d+ is answered -1") as caught:
            client.start(0)
        self.assertEqual(caught.exception.status, -1)
        self.assertRaisesRegex(vorn.RequestError, "has closed", client.format_train)
        self.acceptor.open()
        client.wait_open()
        client.timeout = 0.01
        self.assertRaisesRegex(vorn.RequestError, "no answer after", client.format_stabilize)
        client.timeout = 60
        self.assertEqual(client.stop(), 0)
        self.wait(lambda: not client.port.isopen())
        client.timeout = 0.01
        self.assertRaisesRegex(vorn.RequestError, "not open", client.stop)


if __name__ == "__main__":
    unittest.main()
