/*
 * Posts each delivery with a weak hold on the token; replacing it cancels them.
 */
#include "plugins/common/fanout/oplist.hpp"

#include "platform/vorn/loop/loop.hpp"

void RefusedAnswers::post(std::function<void()> deliver) {
    vorn::loop().post([alive = std::weak_ptr<int>(token_), deliver = std::move(deliver)] {
        if (alive.lock())
            deliver();
    });
}
