"""Scripts and native programs, joined by a real broker."""

import unittest

import vorn
import zel
from support import Recorder, TestCase, acceptor


class Processes(TestCase):
    def setUp(self):
        self.start_broker()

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
