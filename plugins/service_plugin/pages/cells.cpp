#include "plugins/service_plugin/pages/cells.hpp"

#include <cmath>
#include <limits>

namespace service {

using vorn::Str;

Cell splitCell(const Str& item) {
    const std::size_t dot = item.find('.');
    if (dot == Str::npos)
        return {item, Str()};
    return {item.substr(0, dot), item.substr(dot + 1)};
}

bool nearlyEqual(double a, double b) {
    return a == b || std::abs(a - b) < std::max(std::abs(a), std::abs(b)) * std::numeric_limits<double>::epsilon();
}

Toggle::Toggle(servicepage* page, Str act, Str dsp, Setup setup)
    : Act(page, act,
          {.onActivate =
               [this, page, act] {
                   if (setup_.activationTrace)
                       page->diagn(".%s_onActivate\n", act);
                   if (!page->acceptsEntries())
                       return -1;
                   const std::optional<bool> now = setup_.get();
                   setup_.set(shown_ && now ? !*now : false);
                   if (setup_.after)
                       setup_.after();
                   Dsp.update();
                   page->user_change();
                   return 0;
               }},
          vorn::startsDisabled),
      Dsp(page, std::move(dsp),
          {.onGetInfo = [] { return Str(); },
           .onGetValue =
               [this, page] {
                   if (setup_.getTrace)
                       page->diagn(".%s\n", setup_.getTrace);
                   const std::optional<bool> now = setup_.get();
                   shown_ = now.has_value();
                   return Str(!now ? setup_.none : *now ? setup_.on : setup_.off);
               }}),
      setup_(std::move(setup)) {}

Toggle::Toggle(servicepage* page, Str act, Str dsp, bool& flag, const char* getTrace)
    : Toggle(page, std::move(act), std::move(dsp),
             {.get = [&flag] { return std::optional<bool>(flag); },
              .set = [&flag](bool on) { flag = on; },
              .getTrace = getTrace}) {}

vorn::Mstr splitKeys(const Str& text) {
    vorn::Mstr keys;
    Str key;
    for (const char c : text + "\n") {
        if (c != '\n' && c != ',' && c != ' ') {
            key += c;
        } else if (!key.empty()) {
            keys.push_back(key);
            key.clear();
        }
    }
    return keys;
}

} // namespace service
