// The settings in which every port scenario runs, and the client that writes down what it hears.
#pragma once

#include "platform/vorn/ports/test/probe_server.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <fmt/core.h>

/// A ProbeServer somewhere.
class Stage {
public:
    virtual ~Stage() = default;

    static constexpr const char* address = "probe";

    virtual vorn::Delivery delivery() const = 0;
    /// Lets all traffic come to rest, has the server perform `script`, and lets it come to rest again.
    /// Returns the server's log.
    virtual std::string server(const std::string& script = {}) = 0;
};

struct Setting {
    const char* name;
    std::function<std::unique_ptr<Stage>()> make;
};

/// Defined by each test program that runs the scenarios.
std::vector<Setting> settings();

class LocalStage : public Stage {
public:
    explicit LocalStage(vorn::Delivery delivery) : mDelivery(delivery) {}

    vorn::Delivery delivery() const override { return mDelivery; }
    std::string server(const std::string& script = {}) override {
        test::settle();
        probe.perform(script);
        test::settle();
        return probe.takeLog();
    }

    ProbeServer probe{address};

private:
    vorn::Delivery mDelivery;
};

class ProbeClient : public iprobe::Client {
public:
    explicit ProbeClient(vorn::Delivery delivery) : iprobe::Client({}, delivery) {
        setHandlers({
            .cbAbort = [this] { hear("refused"); },
            .cbOpen = [this] { hear(isopen() && getValue() ? "open" : "open?"); },
            .cbClose = [this] { hear(isopen() ? "close?" : "close"); },
            .cbRespond =
                [this](std::int16_t status) { hear(fmt::format("respond({}){}", status, isready() ? "" : "?")); },
            .cbValue = [this](std::int32_t value) { hear(fmt::format("value({})", value)); },
            .cbPing = [this] { hear("ping"); },
            .cbReport =
                [this](const iprobe::Report& r) {
                    hear(fmt::format("report({}){}", r.Number, r == getReport() ? "" : "?"));
                },
            .cbNote = [this](const std::string& note) { hear("note(" + note + ")"); },
        });
        attach(Stage::address);
    }

    /// What the handlers have seen since the last call. A "?" marks a port in the wrong state inside one.
    std::string heard() { return std::exchange(mHeard, {}); }

    /// Runs at the end of the next handler.
    std::function<void()> next;

private:
    void hear(const std::string& entry) {
        mHeard += mHeard.empty() ? entry : " " + entry;
        if (const auto action = std::exchange(next, nullptr))
            action();
    }

    std::string mHeard;
};
