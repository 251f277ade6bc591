// The framework's classes that cross the modules' functions. `_vorn` wraps them; the other modules import this.

%define %value_class(T, name)
%extend T {
    name() { return new T(); }
    name(PyObject* plain) { return new T(python::fromPlain<T>(plain)); }
    PyObject* value() const { return python::toPlain(*$self).release(); }
    %pythoncode %{
    def __repr__(self):
        return f"{type(self).__name__}({self.value()!r})"
    %}
}
%enddef

%define %value(T)
%value_class(T, T)
struct T {};
%enddef

%value(Str)
%value(Strpair)
%value(Mstr)
%value(Mstrpair)
%value(Lpnt)
%value(Dpnt)
%value(Lrect)
%value(Drect)
%value(Mdata)
%value(Image)
%value(Rcrddscr)
%value(Mrcrd)

%extend Mrcrd {
    Mrcrd(PyObject* columns, PyObject* rows) { return new Mrcrd(python::recordList(columns, rows)); }
}

template <class T>
struct Pair {};
%value_class(Pair<Mrcrd>, Pair)
%template(MrcrdPair) Pair<Mrcrd>;

struct Commque {
    Commque();
};

%nodefaultctor cltpctxt;
struct cltpctxt {};
