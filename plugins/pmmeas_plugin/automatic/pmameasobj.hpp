// A measurement object, the values of one print unit at one array instance, and the clients' requests for it: which
// usage types they ask for, whether they count in the running measurement, and whether the unit prints.
#pragma once

#include "plugins/pmmeas_plugin/automatic/samples.hpp"

#include "platform/vorn/values/basic.hpp"

#include <vector>

namespace pmmeas {

class pmameasobj;

/// Links itself to one measurement object and unlinks when destroyed; neither side owns the other.
class pmameasreq {
public:
    enum Mode : int16_t { Off = 0, Continuous = 1, OncePerCycle = 2 };

    pmameasreq() = default;
    explicit pmameasreq(vorn::Mstr usage) : usage(std::move(usage)) {}
    pmameasreq(const pmameasreq&) = delete;
    pmameasreq& operator=(const pmameasreq&) = delete;
    ~pmameasreq();

    /// -1 when it is linked already.
    int measobj_link(pmameasobj& object);
    void measobj_unlink();
    pmameasobj* measobj() const { return object_; }

    /// The object's last values when counted and linked, else zeros; whether either was taken at all.
    bool measval_read(RegSample& reg, ImpSample& imp) const;

    vorn::Mstr usage;
    bool print = true;
    int16_t mode = Off;
    bool counted = false;

private:
    friend class pmameasobj;
    pmameasobj* object_ = nullptr;
};

class pmameasobj {
public:
    pmameasobj() = default;
    pmameasobj(const pmameasobj&) = delete;
    pmameasobj& operator=(const pmameasobj&) = delete;
    /// Its requests stay, unlinked.
    ~pmameasobj();

    /// Adds the request's usage types to its own list; -1 when the request is linked already.
    int measreq_link(pmameasreq& request);
    /// Drops every usage entry that the request lists, also those that other requests brought.
    void measreq_unlink(pmameasreq& request);
    const std::vector<pmameasreq*>& requests() const { return requests_; }

    /// Whether a linked request is counted; `usage` becomes the impression role when a counted request lists it, else
    /// the register role when one lists that, and is kept otherwise.
    bool isvacant(const vorn::Str& registerRole, const vorn::Str& impressionRole, vorn::Str& usage) const;
    /// True when no linked request names a usage type, or one that names any asks for printing.
    bool isprint() const;

    vorn::Mstr usage; ///< one entry per linked request and usage type
    bool alignment = false;
    RegSample reg; ///< of the last evaluation
    ImpSample imp;

private:
    std::vector<pmameasreq*> requests_;
};

} // namespace pmmeas
