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

Toggle::Toggle(servicepage* page, Str act, Str dsp, bool& flag, const char* on, const char* off)
    : Act(page, std::move(act),
          {.onActivate =
               [this, page, &flag] {
                   if (!page->acceptsEntries())
                       return -1;
                   flag = read_ ? !flag : false;
                   Dsp.update();
                   page->user_change();
                   return 0;
               }},
          vorn::startsDisabled),
      Dsp(page, std::move(dsp),
          {.onGetInfo = [] { return Str(); },
           .onGetValue =
               [this, &flag, on, off] {
                   read_ = true;
                   return Str(flag ? on : off);
               }}) {}

} // namespace service
