// A client of a list server for tests: its requests return their answers, and it logs its callbacks with the mirror
// as it stands when each arrives.
#pragma once

#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "platform/vorn/testing/ports.hpp"

namespace test {

class ListClient {
public:
    explicit ListClient(const vorn::Str& address) { connect(port, address); }

    int register_() { return answer(port, port.register_(&mirror)); }
    /// The new element's key, or the negative answer.
    int append(std::int32_t value) {
        std::int32_t key = 0;
        const int status = answer(port, port.list_insert_last(&key, value));
        return status < 0 ? status : key;
    }
    int insert(std::int32_t before, std::int32_t value) {
        const int status = answer(port, port.list_insert(&before, value));
        return status < 0 ? status : before;
    }
    int erase(std::int32_t key) { return answer(port, port.list_erase(key)); }
    int eraseValue(std::int32_t value) { return answer(port, port.value_erase(value)); }
    int clear() { return answer(port, port.list_clear()); }
    int store(const vorn::Mrcrd& values) { return answer(port, port.list_store(values)); }
    /// Moves the iterator to that position.
    void moveTo(int position) {
        bool valid = false;
        answer(port, port.iter_first(&valid));
        for (int step = 0; step < position; ++step)
            answer(port, port.iter_next(&valid));
    }
    /// The value at the iterator, or the negative answer.
    int current() {
        std::int32_t idx = 0, value = 0;
        const int status = answer(port, port.iter_get(&idx, &value));
        return status < 0 ? status : value;
    }

    /// "Idx:Value" of every element of the mirror.
    vorn::Str shown() const {
        vorn::Str text;
        for (const auto element : mirror)
            text += (text.empty() ? "" : " ") + std::to_string(element[ilistdata::IdxValList::Idx]) + ":" +
                    std::to_string(element[ilistdata::IdxValList::Value]);
        return text;
    }

    /// "answer <status>" and "change <shown()>" since the last call.
    vorn::Mstr takeLog() { return std::exchange(log_, {}); }

    vorn::Mrcrd mirror{ilistdata::rdfIdxValList()};
    ilistdata::Client port{
        {.cbRespond = [this](std::int16_t status) { log_.push_back("answer " + std::to_string(status)); },
         .cbListChange = [this] { log_.push_back("change " + shown()); }}};

private:
    vorn::Mstr log_;
};

} // namespace test
