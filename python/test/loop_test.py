"""The main loop among Python's threads and signals."""

import signal
import sys
import threading
import unittest
from concurrent.futures import ThreadPoolExecutor

import vorn
from support import TestCase, printed, settle


class Loop(TestCase):
    def test_waiting_ends_with_the_condition_the_time_or_the_conditions_error(self):
        self.assertTrue(vorn.run_until(lambda: [1], 0))
        self.assertFalse(vorn.run_until(lambda: None, 0.03))
        self.assertRaises(ZeroDivisionError, vorn.run_until, lambda: 1 / 0, 1)

    def test_other_threads_run_meanwhile_and_may_end_it(self):
        threading.Timer(0.05, vorn.quit).start()
        vorn.run()

    def test_ports_refuse_other_threads_but_values_do_not(self):
        self.join("IZelctrl")
        with ThreadPoolExecutor() as pool:
            for call in (self.connector.stop, self.acceptor.close, vorn.run):
                self.assertRaisesRegex(RuntimeError, "thread", pool.submit(call).result)
            self.assertEqual(pool.submit(lambda: vorn.Mstr(["a"]).value()).result(), ["a"])

    def test_a_handler_cannot_wait(self):
        self.join("IZelctrl", stop=lambda *_: vorn.run())
        self.connector.stop()
        with printed() as errors:
            settle()
        self.assertIn("a handler cannot wait", errors.getvalue())

    def test_an_interrupt_or_exit_inside_a_handler_ends_the_loop(self):
        for body, exception in [(lambda *_: signal.raise_signal(signal.SIGINT), KeyboardInterrupt),
                                (lambda *_: sys.exit(3), SystemExit)]:
            signal.signal(signal.SIGINT, signal.default_int_handler)
            self.join("IZelctrl", stop=body)
            self.connector.stop()
            self.assertRaises(exception, vorn.run)

    def test_ctrl_c_ends_an_idle_loop(self):
        script = self.start_script("""if True:
            import signal, vorn
            signal.signal(signal.SIGINT, signal.default_int_handler)
            try:
                print("running")
                vorn.run()
            except KeyboardInterrupt:
                print("interrupted")""")
        self.assertEqual(script.stdout.readline(), "running\n")
        script.send_signal(signal.SIGINT)
        self.assertEqual((script.stdout.read(), script.wait()), ("interrupted\n", 0))


if __name__ == "__main__":
    unittest.main()
