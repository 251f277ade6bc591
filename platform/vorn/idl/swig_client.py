"""Writes the Python class <prefix>Client, whose base is in python/vorn/client.py."""

import keyword

from cpp_names import identifier
from swig_binding import WRAPPED


def python_name(name):
    return name + "_" if keyword.iskeyword(name) else name


def wrapped(binding, argument):
    name, type_ = python_name(argument.name), argument.type
    if type_.record:
        return f"vorn.records({binding.prefix}.rdf{type_.record}(), {name})"
    return f"vorn.{WRAPPED[type_.name]}({name})" if type_.name in WRAPPED else name


def request_method(binding, request):
    name, reader = identifier(request.name), f"self.port.{request.name}_readres"
    names = [python_name(argument.name) for argument in request.arguments]
    yield f"def {name}({', '.join(['self', *names])}):"
    if names:
        yield f"    vorn._refuse_none({repr(name)}, {', '.join(f'{n}={n}' for n in names)})"
    call = f"self._request({', '.join([repr(name), *(wrapped(binding, argument) for argument in request.arguments)])})"
    if not request.results:
        yield f"    return {call}"
    elif binding.readers == "fill" and len(request.results) == 1:
        yield from (f"    {call}", f"    result = vorn.{binding.type(request.results[0].type)}()",
                    f"    {reader}(result)", "    return result.value()")
    else:
        yield from (f"    {call}", f"    return vorn.plain({reader}())")


def answered_method(binding, request):
    """Waits for the answer, and gives what the reader that the table names reads, or else the status."""
    inputs = [python_name(argument.name) for argument in request.arguments if argument.mode == "in"]
    yield f"def {identifier(request.name)}({', '.join(['self', *inputs])}):"
    if inputs:
        yield f"    vorn._refuse_none({repr(identifier(request.name))}, {', '.join(f'{n}={n}' for n in inputs)})"
    call = f"self._request({', '.join([repr(identifier(request.name)), *inputs])})"
    reader = binding.answer_reader(request)
    yield from (f"    {call}", f"    return vorn.plain(self.port.{reader}())") if reader else (f"    return {call}",)


def payload_reader(binding, slot, slots):
    if slot in slots:
        return f"get{binding.payload(slot)}"
    return binding.payload_readers.get(slot)


def members(binding):
    slots = [slot for _, slot, _ in binding.slots]
    for slot in binding.payload_readers:
        if slot in slots or slot not in binding.interface.slots:
            binding.fail(f"payload_readers: '{slot}' is no payload slot that omit leaves out")
    callbacks = {f"cb{callback.name}": payload_reader(binding, callback.slot, slots)
                 for callback in binding.interface.callbacks}
    yield [f'"""A client of {binding.interface.name} with plain values; see vorn.Client."""']
    yield [f"_connector, _callback_object = _{binding.prefix}CnctPy, _{binding.prefix}CallbPy",
           f"_callbacks = {callbacks}"]
    for getter in binding.getters:
        yield [f"def get{getter.name}(self):", f"    return vorn.plain(self.port.get{getter.name}())"]
    for request in binding.requests:
        yield request_method(binding, request)
    for request in binding.answered[0]:
        yield answered_method(binding, request)


def client_class(binding):
    body = "\n".join("".join(f"    {line}\n" for line in member) for member in members(binding))
    return f"%pythoncode %{{\nclass {binding.prefix}Client(vorn.Client):\n{body}%}}\n"
