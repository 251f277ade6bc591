/*
 * Keeps one mutex-guarded list of the classes' tables, which static objects fill and empty as
 * their libraries are loaded and unloaded.
 */
#include "platform/vorn/fsm/listing.hpp"

#include <algorithm>
#include <mutex>

namespace vorn::chart {

namespace {

// Libraries may be loaded from several threads.
std::mutex& guard() {
    static std::mutex mutex;
    return mutex;
}

std::vector<Enrolment>& classes() {
    // Built on first use, since enrolments arrive during static initialisation, possibly before a
    // namespace-scope list would be constructed.
    static std::vector<Enrolment> all;
    return all;
}

} // namespace

Enrolled::Enrolled(Enrolment enrolment) : describe_(enrolment.describe) {
    const std::scoped_lock lock(guard());
    classes().push_back(enrolment);
}

Enrolled::~Enrolled() {
    const std::scoped_lock lock(guard());
    std::erase_if(classes(), [this](const Enrolment& enrolment) { return enrolment.describe == describe_; });
}

std::vector<Enrolment> enrolled() {
    const std::scoped_lock lock(guard());
    return classes();
}

} // namespace vorn::chart
