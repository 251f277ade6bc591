"""What an interface adds to the classes of python/swig/ports.i: its operations, records and handlers."""

from cpp_names import CLIENT_NOTICES, SERVER_NOTICES, identifier
from cpp_ports import names


def extend(class_, members):
    return f"%extend {class_} {{\n" + "".join(f"    {member}\n" for member in members) + "}\n"


def parameters(binding, members, first=()):
    return ", ".join([*first, *(f"{binding.passed(member.type)} {identifier(member.name)}" for member in members)])


def interface_members(binding):
    for enum in binding.defined("enum"):
        yield from (f"static const {binding.type(enum.base)} {name} = {value};" for name, value in enum.values)
    for record in binding.defined("record"):
        yield f"static Rcrddscr rdf{record.name}() {{ return {binding.interface.name}::rdf{record.name}(); }}"


def record_members(binding, struct):
    clearing = ""
    for member in struct.members:
        field = f"$self->{identifier(member.name)}"
        yield f"{binding.type(member.type)} get{member.name}() const {{ return {field}; }}"
        yield f"void set{member.name}({binding.passed(member.type)} value) {{ {field} = value; }}"
        clearing += f"{field}.clear(); " if member.type.name == "mrcrd" else f"{field} = {{}}; "  # keeps the columns
    yield f"void clear() {{ {clearing}}}"
    fields = ", ".join(f'"{member.name}": vorn.plain(self.get{member.name}())' for member in struct.members)
    yield f"%pythoncode %{{\n    def value(self):\n        return {{{fields}}}\n    %}}"


def reader(binding, request):
    name = f"{request.name}_readres"
    if len(request.results) == 1:
        type_ = binding.type(request.results[0].type)
        if binding.readers == "fill":
            return f"void {name}({type_}& result) const {{ result = $self->{name}(); }}"
        return f"{type_} {name}() const {{ return $self->{name}(); }}"
    results = names(request.results)
    if binding.readers == "pair":
        type_, value = f"Pair<{binding.type(request.results[0].type)}>", f"{{{results}}}"
    else:
        type_, value = "PyObject*", f"python::tupleOf({{{results}}}).release()"
    return f"{type_} {name}() const {{ const auto [{results}] = $self->{name}(); return {value}; }}"


def connector_members(binding):
    for getter in binding.getters:
        type_ = "bool_t" if binding.is_integer_flag(getter.type) else binding.type(getter.type)
        name = f"get{getter.name}"
        yield f"{type_} {name}() const {{ return $self->{name}().value_or({getter.type.cpp}{{}}); }}"
    for request in binding.requests:
        name = identifier(request.name)
        signature = ", ".join(f"{'bool_t' if binding.is_integer_flag(member.type) else binding.passed(member.type)} "
                              f"{identifier(member.name)}" for member in request.arguments)
        yield f"int {name}({signature}) {{ return $self->{name}({names(request.arguments)}); }}"
        if request.results:
            yield reader(binding, request)
    for index, slot, declared in binding.slots:
        type_, name = binding.type(declared), binding.payload(slot)
        if binding.is_record(declared) and slot not in binding.copied:
            yield f'PyObject* get{name}() const {{ return $self->heldRecord<{type_}>({index}, "{type_} *"); }}'
        elif slot in binding.copied:  # a copy made for the script, which its messages do not call a const reader
            yield f"{type_} get{name}() {{ return $self->get{slot}(); }}"
        else:
            yield f"{type_} get{name}() const {{ return $self->get{slot}(); }}"


def acceptor_members(binding):
    client = "cltpctxt* client_"
    for callback in binding.interface.callbacks:
        call = f"$self->cb{callback.name}"
        yield f"void cb{callback.name}({client} = 0) {{ client_ ? {call}(*client_) : {call}(); }}"
    for _, slot, type_ in binding.slots:
        call = f"$self->set{slot}"
        yield (f"void set{binding.payload(slot)}({binding.passed(type_)} payload, {client} = 0) "
               f"{{ client_ ? {call}(*client_, payload) : {call}(payload); }}")
    for request in binding.answered[0]:
        yield (f"void {request.name}_result({parameters(binding, request.outputs, [client])}) {{ if (client_) "
               f"{binding.interface.name}::Server::{request.name}_result(*client_, {names(request.outputs)}); }}")
    for request in binding.requests:
        if request.results:
            yield (f"void {request.name}_setres({parameters(binding, request.results, [client])}) {{ if (client_) "
                   f"{binding.interface.name}::Server::{request.name}_setres(*client_, {names(request.results)}); }}")


def handler(bridge, name, types=()):
    return f'.{name} = python::{bridge}<{", ".join(types)}>(script, "{name}")'


def announced(binding, type_):
    """The C++ type in which a getter's value crosses the bridge."""
    return "std::int32_t" if binding.is_integer_flag(type_) else type_.cpp


def client_handlers(binding):
    yield from (handler("ut_cb", name) for name in CLIENT_NOTICES.values())
    yield handler("ut_cb", "cbRespond", ["std::int16_t"])
    for callback in binding.interface.callbacks:
        types = [announced(binding, callback.type)] if callback.kind == "Value" else []
        yield handler("ut_cb", f"cb{callback.name}", types)


def server_handlers(binding):
    yield ".attachreq = python::ut_attachreq(script)"
    yield from (handler("ut_set", name) for name in SERVER_NOTICES.values())
    for getter in binding.getters:
        yield handler("ut_get", f"get{getter.name}", [announced(binding, getter.type)])
    for request in binding.requests:
        yield handler("ut_set", identifier(request.name), [argument.type.cpp for argument in request.arguments])
    for request in binding.answered[0]:
        yield answered_handler(request)


def answered_handler(request):
    """The script gets the inputs alone, and answers with `<request>_result`."""
    inputs = [argument for argument in request.arguments if argument.mode == "in"]
    call = f'python::ut_set<{", ".join(argument.type.cpp for argument in inputs)}>(script, "{request.name}")'
    taken = ", ".join(f"const {argument.type.cpp}& {identifier(argument.name)}" if argument.mode == "in"
                      else "const auto&" for argument in request.arguments)
    return (f".{request.name} = [call = {call}](const vorn::cltpctxt& client, {taken}) "
            f"{{ call(client, {names(inputs)}); }}")


def answer_fields(binding):
    """The fields of the script's connector that `answers` asks for."""
    fields = "".join(f"        {type_.cpp} {identifier(name)}{{}};\n" for name, type_ in binding.answered[1].items())
    return (f"%{{\ntemplate <>\nstruct python::Answers<{binding.interface.name}::Client> {{\n"
            f"    struct {{\n{fields}    }} answers;\n}};\n%}}\n")


def unserved(prefix):
    """No constructor for the acceptors, and no `istraced`."""
    base = f"{prefix}AcptBase"
    return "".join(f"%ignore {name};\n" for name in (f"{base}::{base}", f"_{prefix}AcptPy::_{prefix}AcptPy",
                                                       f"{base}::istraced"))


def handlers_function(class_, returns, handlers):
    fields = "".join(f"        {field},\n" for field in handlers)
    head = f"{returns} {class_}::handlers(const python::Script& script) const"
    return f"%{{\n{head} {{\n    return {{\n{fields}    }};\n}}\n%}}\n"


def classes(binding):
    prefix, name = binding.prefix, binding.interface.name
    if not binding.interface_class and any(binding.defined(kind) for kind in ("enum", "record")):
        binding.fail("interface_class: its constants and record definitions need the class")
    if binding.interface_class:
        yield extend(f"{prefix}Base", interface_members(binding))
        yield f"%interface_class({prefix})\n"
    for struct in binding.defined("struct"):
        yield extend(binding.record_class(struct.name), record_members(binding, struct))
        yield f"%record_class({binding.record_class(struct.name)}, {name}::{struct.name})\n"
    if binding.answers:
        yield answer_fields(binding)
    yield extend(f"{prefix}CnctBase", connector_members(binding))
    yield f"%connector_classes({prefix}, {name})\n"
    yield handlers_function(f"_{prefix}CallbPy", f"{name}::ClientHandlers", client_handlers(binding))
    yield extend(f"{prefix}AcptBase", acceptor_members(binding))
    if not binding.served:
        yield unserved(prefix)
    yield f"%acceptor_classes({prefix}, {name})\n"
    yield handlers_function(f"_{prefix}ServcPy", f"{name}::ServerHandlers", server_handlers(binding))
