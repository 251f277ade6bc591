// The result server's notices as the sheet model and the lane statistics keep them: the inspection's mode, and the
// last result announced, the rating of one rectangle.
#pragma once

#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/objects/applobjct.hpp"

struct AnnouncedResult {
    int16_t mode = 0;
    double value = 0;
    vorn::Drect rect;

    /// The handlers of `port`, whose answers go to `respond`: a mode is kept, and a result is kept before `owner`
    /// takes `announced`; both are traced.
    iresult::Client::Handlers handlers(vorn::applobjct& owner, const iresult::Client& port,
                                       vorn::Handler<int16_t> respond, vorn::Symbol announced) {
        return {.cbRespond = std::move(respond),
                .cbMode =
                    [this, &owner, &port](int16_t) {
                        mode = port.getMode().value_or(0);
                        owner.diagn(".ResultPort_cbMode() %d\n", mode);
                    },
                .cbResult =
                    [this, &owner, &port, announced](const iresult::Result&) {
                        const auto result = port.getResult();
                        if (!result)
                            return;
                        rect = result->Rect;
                        value = result->Value;
                        owner.diagn(".ResultPort_cbResult() %6.2f\n", value);
                        owner.fsm_event(announced);
                    }};
    }
};
