# Part of the module vorn: the base of the classes <prefix>Client, for scripts that work step by step.


class RequestError(Exception):
    """A request has failed. `status` is the server's negative answer, or None if there was no answer."""

    def __init__(self, message, status=None):
        super().__init__(message)
        self.status = status


def _refuse_none(function, **arguments):
    """None is no value for any argument of a request."""
    for name, value in arguments.items():
        if value is None:
            raise ValueError(f"{function}: {name} is None")


class Client:
    """A client port that takes and gives plain values, and whose requests wait for their answers.

    `handlers` are functions by the names of the callbacks. Each gets the callback's value or payload, if it has one.
    `port` is the connector underneath, whose requests do not wait and so may be sent from a handler.
    """

    _CONNECTION = ("cbConnect", "cbDisconn", "cbAbort", "cbOpen", "cbClose", "cbRespond")

    # Each interface's class names its connector, its callback object, and its callbacks with their payloads' getters.
    _connector = _callback_object = None
    _callbacks = {}

    class _Relay:
        def __getattr__(self, callback):
            return lambda client, *values: client._hear(callback, values)

    def __init__(self, address, timeout=30.0, **handlers):
        _refuse_none(type(self).__name__, address=address)
        if not isinstance(address, str):
            raise TypeError(f"{type(self).__name__}: the address is a str, not {type(address).__name__}")
        unknown = handlers.keys() - {*self._CONNECTION, *self._callbacks}
        if unknown:
            raise TypeError(f"{type(self).__name__} has no callback {', '.join(sorted(unknown))}")
        self.timeout = timeout
        self._handlers = handlers
        self._outcomes = []
        self._refused = False
        self.port = self._connector(self, self._Relay(), self._callback_object())
        self.port.attach(address)

    def wait_open(self):
        """Returns once a request can be sent."""
        if not run_until(lambda: self.port.isready() or self._refused, self.timeout):
            raise RequestError(f"{self._address()} is not {'ready' if self.port.isopen() else 'open'}"
                               f" after {self.timeout:g} s")
        if self._refused:
            raise RequestError(f"{self._address()} is refused")

    def _address(self):
        """The port's address for a message: a long one by its start and its length."""
        address = self.port.getName()
        return address if len(address) <= 80 else f"{address[:40]}... ({len(address)} characters)"

    def _hear(self, callback, values):
        if callback in ("cbAbort", "cbOpen"):
            self._refused = callback == "cbAbort"  # until the address is provided anew
        if callback in ("cbRespond", "cbClose"):
            self._outcomes[1:] = [values[0] if values else None]  # only the first one counts
        if callback in self._handlers:
            payload = self._callbacks.get(callback)
            self._handlers[callback](*plain((getattr(self.port, payload)(),) if payload else values))

    def _request(self, name, *arguments):
        self.wait_open()
        self._outcomes.clear()
        getattr(self.port, name)(*arguments)
        request = f"{name} at {self._address()}"
        if not run_until(lambda: self._outcomes, self.timeout):
            self.port.abort()
            raise RequestError(f"{request} has no answer after {self.timeout:g} s")
        status = self._outcomes[0]
        if status is None:
            raise RequestError(f"{request} has no answer: the port has closed")
        if status < 0:
            raise RequestError(f"{request} is answered {status}", status)
        return status
