"""The members of an interface's Client and Server classes. Each is listed once, with its body, and is
then written to the header as a declaration and to the source as a definition."""

from dataclasses import dataclass

from cpp_names import (CLIENT_NOTICES, CONTEXT, SERVER_NOTICES, client_parameter, identifier, parameters, passed,
                       result_type, server_parameter, value_parameter)

TARGET = f"{CONTEXT} client_"  # the underscore keeps clear of declared names


@dataclass
class Method:
    returns: str
    name: str
    parameters: str
    body: str
    const: bool = False
    static: bool = False
    override: bool = False

    def declaration(self):
        tail = " const" * self.const + " override" * self.override
        return f"    {'static ' * self.static}{self.returns} {self.name}({self.parameters}){tail};\n"

    def definition(self, owner):
        head = f"auto {owner}::{self.name}({self.parameters}){' const' * self.const} -> {self.returns}"
        return f"{head} {{\n    {self.body}\n}}\n\n"


def switch(selector, cases):
    """Holds the handlers while one runs, since it may destroy the port."""
    body = "".join(f"    case {label}: {statement}\n" for label, statement in cases)
    return f"const auto handlers = mHandlers;\n    switch ({selector}) {{\n{body}    default: break;\n    }}"


def names(members):
    return ", ".join(identifier(member.name) for member in members)


def client_handlers(interface):
    yield from ((name, "vorn::Handler<>") for name in CLIENT_NOTICES.values())
    yield "cbRespond", "vorn::Handler<std::int16_t>"
    for callback in interface.callbacks:
        yield f"cb{callback.name}", f"vorn::Handler<{passed(callback.type) if callback.type else ''}>"


def server_handlers(interface):
    yield "attachreq", "vorn::Getter<bool>"
    yield from ((name, f"vorn::Handler<{CONTEXT}>") for name in SERVER_NOTICES.values())
    for getter in interface.getters:
        types = [getter.type.cpp] + ([passed(getter.input.type)] if getter.input else [])
        yield f"get{getter.name}", f"vorn::Getter<{', '.join(types)}>"
    for request in interface.requests:
        yield identifier(request.name), f"vorn::Handler<{', '.join([CONTEXT, *map(server_parameter, request.arguments)])}>"


def send_request(index, request):
    spelling = {"in": "{}", "out": "{}.asOutput()", "inout": "{}.asInput()", "buffer": "{{{}, Cltp::connection()}}"}
    values = ", ".join(spelling[member.mode].format(identifier(member.name)) for member in request.arguments)
    call = [str(index), f"vorn::box({request.name}_arguments{{{values}}})" if values else "nullptr"]
    if request.outputs:
        stores = " ".join(f"{name}.storeFrom(got_.{name});" for name in names(request.outputs).split(", "))
        call.append(f"[{names(request.outputs)}](const vorn::Box& box_) {{ "
                    f"const auto& got_ = vorn::unbox<{request.name}_arguments>(box_); {stores} }}")
    return f"return Cltp::sendRequest({', '.join(call)});"


def client_methods(interface):
    for index, getter in enumerate(interface.getters):
        inputs = [getter.input] if getter.input else []
        call = ", ".join([str(index), *("&" + identifier(member.name) for member in inputs)])
        yield Method(f"std::optional<{getter.type.cpp}>", f"get{getter.name}", parameters(inputs, value_parameter),
                     f"return vorn::optionalOf<{getter.type.cpp}>(Cltp::callGetter({call}));", const=True)
    for index, request in enumerate(interface.requests):
        yield Method("int", identifier(request.name), parameters(request.arguments, client_parameter),
                     send_request(index, request))
        if request.results:
            type_ = result_type(interface, request)
            yield Method(type_, f"{request.name}_readres", "", f"return vorn::unbox<{type_}>(resultsOf({index}));",
                         const=True)
    for index, (slot, callback) in enumerate(interface.slots.items()):
        type_ = callback.type.cpp
        yield Method(type_, f"get{slot}", "", f"return vorn::unbox<{type_}>(payloadIn({index}));", const=True)
        if callback.keep:
            yield Method(type_, f"take{slot}", "", f"return vorn::unbox<{type_}>(takePayload({index}));")

    notices = [(f"Notice::{notice}", f"return handlers->{name}();") for notice, name in CLIENT_NOTICES.items()]
    notices.append(("Notice::Respond", "return handlers->cbRespond(static_cast<std::int16_t>(retval()));"))
    yield Method("void", "onConnection", "Notice notice", switch("notice", notices), override=True)
    callbacks = [
        (index, f"return handlers->cb{callback.name}({f'vorn::unbox<{callback.type.cpp}>(data)' if callback.type else ''});")
        for index, callback in enumerate(interface.callbacks)
    ]
    yield Method("void", "onCallback", "std::size_t index, [[maybe_unused]] const vorn::Box& data",
                 switch("index", callbacks), override=True)


def result_methods(interface, index, request):
    if request.results:
        signature = parameters(request.results, value_parameter, [TARGET])
        value = names(request.results)
        if len(request.results) > 1:
            value = f"{result_type(interface, request)}{{{value}}}"
        yield Method("void", f"{request.name}_setres", signature,
                     f"storeResults(::{interface.name}::description, {index}, client_, vorn::box({value}));", static=True)
        yield Method("void", f"{request.name}_respond", signature,
                     f"{request.name}_setres(client_, {names(request.results)});\n    client_.respond(0);", static=True)
    if request.outputs:
        writes = "".join(f"\n    *got_.{name} = {name};" for name in names(request.outputs).split(", "))
        yield Method("void", f"{request.name}_result", parameters(request.outputs, value_parameter, [TARGET]),
                     f"const vorn::Box box_ = runningArguments(::{interface.name}::description, {index}, client_);\n"
                     "    if (!box_)\n        return;\n"
                     f"    const auto& got_ = vorn::unbox<{request.name}_arguments>(box_);{writes}", static=True)


def callback_methods(interface):
    for target, pointer in (([], "nullptr"), ([TARGET], "&client_")):
        def with_payload(callback):
            return ", ".join([*target, f"{passed(callback.type)} payload"])

        def store(callback):
            return f"storePayload({list(interface.slots).index(callback.slot)}, {pointer}, vorn::box(payload));"

        for slot, callback in interface.slots.items():
            yield Method("void", f"set{slot}", with_payload(callback), store(callback))
        for index, callback in enumerate(interface.callbacks):
            raise_ = f"raiseCallback({index}, {pointer});"
            yield Method("void", f"cb{callback.name}", "".join(target), raise_)
            if callback.kind == "Data":
                yield Method("void", f"cb{callback.name}", with_payload(callback), f"{store(callback)}\n    {raise_}")


def execute(request):
    handler = f"handlers->{identifier(request.name)}"
    values = [f"vorn::unbox<{request.name}_arguments>(arguments).{identifier(member.name)}"
              for member in request.arguments]
    return f"if ({handler}) return {handler}({', '.join(['client', *values])}); else break;"


def server_methods(interface):
    for index, request in enumerate(interface.requests):
        yield from result_methods(interface, index, request)
    yield from callback_methods(interface)

    yield Method("bool", "onAttach", f"{CONTEXT} client",
                 "const auto handlers = mHandlers;\n    return handlers->attachreq(client).value_or(true);", override=True)
    notices = [(f"Notice::{notice}", f"return handlers->{name}(client);") for notice, name in SERVER_NOTICES.items()]
    yield Method("void", "onConnection", f"Notice notice, {CONTEXT} client", switch("notice", notices), override=True)
    getters = []
    for index, getter in enumerate(interface.getters):
        given = f", *static_cast<const {getter.input.type.cpp}*>(input)" if getter.input else ""
        getters.append((index, f"return vorn::boxOf(handlers->get{getter.name}(client{given}));"))
    yield Method("vorn::Box", "onGet",
                 f"std::size_t index, [[maybe_unused]] {CONTEXT} client, [[maybe_unused]] const void* input",
                 switch("index", getters) + "\n    return nullptr;", override=True)
    requests = [(index, execute(request)) for index, request in enumerate(interface.requests)]
    yield Method("void", "onRequest", f"std::size_t index, {CONTEXT} client, [[maybe_unused]] const vorn::Box& arguments",
                 switch("index", requests) + "\n    client.respond(-1);", override=True)
