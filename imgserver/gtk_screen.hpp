// The monitor windows and the trace window under GTK: each monitor window is undecorated and paints a cairo image
// surface, which the composition draws into.
#pragma once

#include "imgserver/composition.hpp"

namespace imgserver {

class GtkScreen final : public Screen {
public:
    /// Only the default screen, 0, is there.
    std::unique_ptr<WindowSurface> open(const MonitorRecord& record, std::function<void()> drawn) override;
};

/// Mirrors the trace in the window "Zur-Ovo Debug" while the trace level is above 0.
void installTraceWindow();

} // namespace imgserver
