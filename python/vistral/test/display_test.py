"""A script serves the image views to the live picture `zeldisplay`, on a virtual screen."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parents[2] / "test"))

import vorn
import vistral
from support import PATIENCE, Recorder, TestCase, acceptor

SAMPLE = Path(__file__).parents[3] / "examples/press/display.cfg"
RED = 0xFF0000


class Screen:
    """Xvfb, whose frame buffer is a file in the X window dump format."""

    def __init__(self, test, folder):
        self.file = Path(folder, "Xvfb_screen0")
        server = test.enterContext(subprocess.Popen(
            ["Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-fbdir", folder, "-nolisten", "tcp"],
            stdout=subprocess.PIPE, text=True))
        test.addCleanup(server.terminate)
        self.name = f":{server.stdout.readline().strip()}"

    def pixel(self, column, row):
        """As 0xRRGGBB."""
        dump = self.file.read_bytes()
        fields = struct.unpack(">25I", dump[:100])
        header, order, bits, line, colours = fields[0], fields[7], fields[11], fields[12], fields[19]
        start = header + 12 * colours + row * line + column * bits // 8
        return int.from_bytes(dump[start:start + 4], "little" if order == 0 else "big") & 0xFFFFFF


class Display(TestCase):
    def test_the_script_s_picture_reaches_the_window(self):
        self.start_broker()
        folder = self.enterContext(tempfile.TemporaryDirectory())
        screen = Screen(self, folder)
        views = Recorder(getViewlist=vorn.Mstr(["live", "v1"]), getFrameRect=vorn.Drect((0, 0, 320, 240)))
        port = acceptor("IImgview", views, vistral, "script.view")

        settings = {"Dsp_scpImgview": "script.view", "Dsp_ViewId": "v1", "Dsp_ScreenPosX": "0", "Dsp_ScreenPosY": "0",
                    "Dsp_ScreenWidth": "320", "Dsp_ScreenHeight": "240", "Dsp_NoFrame": "true", "Dsp_Overlay": "false"}
        lines = [line for line in SAMPLE.read_text().splitlines() if line.split("=")[0].strip() not in settings]
        config = Path(folder, "display.cfg")
        config.write_text("\n".join([*lines, *(f"{key} = {value};" for key, value in settings.items())]) + "\n")
        display = self.start("zeldisplay", "-a", "display", "-c", config, "-f", cwd=folder,
                             env=os.environ | {"DISPLAY": screen.name, "SDL_VIDEODRIVER": "x11"})

        self.wait(lambda: "enable" in views.names() or display.poll() is not None)
        context, off, on = views.last("enable")
        self.assertEqual((off.value(), on.value()), (["live"], ["v1"]))
        port.respond(context)

        refresh = vistral.IImgviewRefresh()
        refresh.setFormat(1)
        red = vorn.Picture(vorn.BGR, 320, 240, bytes([0, 0, 255]) * 320 * 240)
        refresh.setViews(vorn.Mrcrd(vistral.IImgview.rdfViewImage(), [{"Id": "v1", "Image": red}]))
        port.setRefresh(refresh)
        port.cbRefresh()
        self.assertTrue(vorn.run_until(lambda: screen.pixel(160, 120) == RED, PATIENCE), hex(screen.pixel(160, 120)))


if __name__ == "__main__":
    unittest.main()
