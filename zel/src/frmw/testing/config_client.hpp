// A client of a process's configuration server.
#pragma once

#include "platform/vorn/interfaces/iconfig.hpp"
#include "platform/vorn/values/record.hpp"

namespace zel::testing {

class ConfigClient : public iconfig::Client {
public:
    struct Target {
        std::string className;
        std::string objectName;
        std::string attribute;
    };

    /// Attaches, and runs the loop until the port is open; throws if it never is.
    explicit ConfigClient(const std::string& address);

    /// Sends an `update` and returns its answer.
    int set(const std::vector<Target>& targets, const vorn::Value& value);
    int setRecord(const std::vector<Target>& targets, const vorn::Mrcrd& value);
    /// A whole transaction, cancelled if a step fails. Returns the first answer that is not 0.
    int transact(const std::vector<Target>& targets, const vorn::Value& value);

    /// Answers and states as they arrived: "answer 0", "state 1".
    std::vector<std::string> heard;
};

} // namespace zel::testing
