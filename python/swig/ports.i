// The classes that every wrapped interface has. `X` is its prefix (IZelctrl) and `x` its name (izelctrl). The
// interface compiler writes the calls of these macros, and what each interface adds to the classes.

%define %interface_class(X)
%{
struct X##Srb {};
template <class Srb>
struct X##Base {};
%}
%nodefaultctor X##Base;
template <class Srb>
struct X##Base {};
%template(X) X##Base<X##Srb>;
%enddef

%define %record_class(Record, type)
%{
using Record = type;
%}
struct Record {
    Record();
    Record(const Record& other);
    ~Record();
};
%enddef

%{
#include <string>
#include <string_view>

namespace python {
/// A connector's `attach` and an acceptor's `provide` refuse arguments that fit neither of their two forms with
/// NotImplementedError, which lists the forms; the other overloaded functions keep the runtime's TypeError, whose
/// `message` names the function.
inline void refuseOverload(const char* message) {
    const std::string_view text = message, before = "overloaded function '";
    const std::size_t found = text.find(before);
    const std::size_t start = found == text.npos ? text.size() : found + before.size();
    const std::string_view function = text.substr(start, text.find('\'', start) - start);
    struct Form {
        std::string_view suffix, operation, port;
    };
    for (const Form form : {Form{"CnctC_attach", "attach", "Cnct"}, Form{"AcptC_provide", "provide", "Acpt"}}) {
        if (!function.starts_with('_') || !function.ends_with(form.suffix))
            continue;
        const std::string prefix(function.substr(1, function.size() - 1 - form.suffix.size()));
        const std::string port(form.port), operation(form.operation);
        const std::string base = prefix + port + "Base<" + prefix + port + "Srb > *";
        const std::string refusal = "Wrong number of arguments for overloaded function '" + std::string(function) +
                                    "'.\n  Possible C/C++ prototypes are:\n    " + operation + "(" + base +
                                    ",Str const &)\n    " + operation + "(" + base + ")\n";
        PyErr_SetString(PyExc_NotImplementedError, refusal.c_str());
        return;
    }
    (SWIG_Python_RaiseOrModifyTypeError)(message);
}
} // namespace python
#define SWIG_Python_RaiseOrModifyTypeError(message) python::refuseOverload(message)

namespace python {
/// Where the script's connector of `Client` keeps the `out` arguments of its requests; the interface compiler
/// fills it for those interfaces that have such requests.
template <class Client>
struct Answers {};
} // namespace python
%}

%define %connector_classes(X, x)
%{
using X##CnctSrb = x::Client;
using X##Callb = python::HandlerSource<x::Client>;
template <class Srb>
using X##CnctBase = python::Connector<Srb>;

struct _##X##CallbPy : X##Callb {
    x::ClientHandlers handlers(const python::Script& script) const override;
};

struct _##X##CnctPy : X##CnctBase<X##CnctSrb>, python::Answers<x::Client> {
    _##X##CnctPy(PyObject* owner, PyObject* handler, X##Callb* callbacks) : Connector(callbacks, {owner, handler}) {}
};
%}

%types(_##X##CallbPy = X##Callb);
struct _##X##CallbPy {};

template <class Srb>
struct X##CnctBase {
    typedef X##Callb CallbType;

    X##CnctBase(CallbType* callbacks);
    virtual ~X##CnctBase();

    void trace(bool on);
    void detach();
    void abort();
    int16 retval();
    Str getName() const;
    bool isattached() const;
    bool isconnected() const;
    bool isopen() const;
    bool isready() const;
    bool istraced() const;

    %extend {
        int attach(const Str& name = Str()) { return $self->Cltp::attach(name); }
        int setName(const Str& name) { return $self->setName(name); }
    }
};
%template(_##X##CnctC) X##CnctBase<X##CnctSrb>;

struct _##X##CnctPy : X##CnctBase<X##CnctSrb> {
    _##X##CnctPy(PyObject* owner, PyObject* handler, X##Callb* callbacks);
};
%enddef

%define %acceptor_classes(X, x)
%{
using X##AcptSrb = x::Server;
using X##Servc = python::HandlerSource<x::Server>;
template <class Srb>
using X##AcptBase = python::Acceptor<Srb>;

struct _##X##ServcPy : X##Servc {
    x::ServerHandlers handlers(const python::Script& script) const override;
};

struct _##X##AcptPy : X##AcptBase<X##AcptSrb> {
    _##X##AcptPy(PyObject* owner, PyObject* handler, X##Servc& servant, Commque& queue)
        : Acceptor(servant, queue, {owner, handler}) {}
};
%}

%types(_##X##ServcPy = X##Servc);
struct _##X##ServcPy {};

template <class Srb>
struct X##AcptBase {
    typedef X##Servc ServcType;
    typedef Commque QueType;

    X##AcptBase(ServcType& servant, QueType& queue);
    virtual ~X##AcptBase();

    void trace(bool on);
    int provide(const Str& name = Str());
    void finish();
    void open();
    void close();
    Str getName() const;
    bool isprovided() const;
    bool isopen() const;
    bool istraced() const;

    %extend {
        int setName(const Str& name) { return $self->setName(name); }
        void respond(cltpctxt* client, int16 code = 0) {
            if (client)
                client->respond(code);
        }
    }
};
%template(_##X##AcptC) X##AcptBase<X##AcptSrb>;

struct _##X##AcptPy : X##AcptBase<X##AcptSrb> {
    _##X##AcptPy(PyObject* owner, PyObject* handler, X##Servc& servant, Commque& queue);
};
%enddef
