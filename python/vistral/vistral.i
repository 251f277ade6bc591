// The module `_vistral`: the web video interfaces for scripts.
%module(docstring="Clients of the web video interfaces, and servers of their image views.") vistral

%include "python/swig/module.i"

// The camera parameter queries answer into the connector, which keeps the answers until the next query.
%extend _ICamparamCnctPy {
    int queryParam(const Str& camera, const Str& name) {
        return $self->queryParam(camera, name, &$self->answers.value);
    }
    // Even a refused query leaves no answer of an earlier one behind.
    int querySupport(const Str& camera, const Str& name) {
        auto& answers = $self->answers;
        answers = {};
        return $self->querySupport(camera, name, &answers.supported, &answers.range, &answers.value);
    }
    // The answer fields belong to this class alone, which the readers name as they do the queries.
    Str getParam() { return $self->answers.value; }
    PyObject* getSupport() {
        const auto& answers = $self->answers;
        return python::tupleOf({answers.supported, answers.range, answers.value}).release();
    }
}

// The captured image is taken, not lent: a second read gives an empty one.
%extend IImgcptCnctBase {
    Image read_image() { return $self->read_image(); }
}

%extend IImgcptAcptBase {
    // As a result function, it gets past the type check with None for the acceptor, which it needs.
    void grab_result(cltpctxt* client_, const Image& picture) {
        if (!$self)
            python::raise(PyExc_ValueError, "invalid null reference in method '_IImgcptAcptC_grab_result', argument 1 "
                                            "of type 'IImgcptAcptBase< IImgcptAcptSrb > *'");
        if (client_)
            $self->grab_result(*client_, picture);
    }
}

%include "python/vistral/vistral_interfaces.i"
