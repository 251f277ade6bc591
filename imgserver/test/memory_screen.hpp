// The image server's windows as surfaces in memory, shown as soon as the loop runs.
#pragma once

#include "imgserver/composition.hpp"
#include "platform/vorn/loop/loop.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace imgserver::testing {

/// Windows in memory, shown as soon as the loop runs.
class MemoryScreen final : public Screen {
public:
    struct Surface final : WindowSurface {
        MonitorRecord record;
        std::vector<uint32_t> words;
        int blits = 0;
        uint32_t* pixels() override { return words.data(); }
        int32_t stride() const override { return record.width; }
        void blit() override { ++blits; }
    };

    std::unique_ptr<WindowSurface> open(const MonitorRecord& record, std::function<void()> drawn) override {
        if (record.screen != 0)
            return nullptr;
        auto surface = std::make_unique<Surface>();
        surface->record = record;
        surface->words.assign(std::size_t(record.width) * record.height, 0);
        opened.push_back(surface.get());
        if (showAtOnce)
            vorn::loop().post(std::move(drawn));
        else
            held.push_back(std::move(drawn));
        return surface;
    }
    void showHeld() {
        for (auto& drawn : std::exchange(held, {}))
            drawn();
    }

    std::vector<Surface*> opened;
    bool showAtOnce = true;
    std::vector<std::function<void()>> held;
};

} // namespace imgserver::testing
