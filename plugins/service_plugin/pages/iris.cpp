#include "plugins/service_plugin/pages/iris.hpp"

#include <iterator>

namespace service {

using vorn::Str;

namespace {

/// The k-th member, from 1; null beyond the last.
template <class Registry>
auto nth(Registry& registry, int k) -> decltype(&registry.begin()->second) {
    if (k < 1 || static_cast<std::size_t>(k) > registry.size())
        return nullptr;
    auto member = registry.begin();
    std::advance(member, k - 1);
    return &member->second;
}

template <class Registry>
const Str* nthKey(const Registry& registry, int k) {
    if (k < 1 || static_cast<std::size_t>(k) > registry.size())
        return nullptr;
    auto member = registry.begin();
    std::advance(member, k - 1);
    return &member->first;
}

} // namespace

Str irisText(double value) {
    return fixedText(value, 4);
}

IrisTables::IrisTables(servicepage* page, Names names, std::int16_t& lastHead, const vorn::Attr<double>& minIris,
                       const vorn::Attr<double>& maxIris)
    : IMotor(page, "IMotor", vorn::Role::plain,
             [this](Motor& motor) {
                 return imotor::Client::Handlers{.cbOpen = [this, &motor] { motorOpened(motor); },
                                                 .cbClose = [this, &motor] { motorClosed(motor); },
                                                 .cbPosition = [this, &motor](double) { motorMoved(motor); }};
             }),
      Motors(page, names.motors, lastHead,
             {.rows = [this] { return static_cast<int>(motors.size()); },
              .cell =
                  [this](TableCell cell) {
                      const Str* name = nthKey(motors, cell.row);
                      if (!name)
                          return Str();
                      return cell.column == 1 ? *name : irisText(nth(motors, cell.row)->motor);
                  },
              .selectable = [](int) { return false; },
              .selected = [] {}}),
      Cameras(page, names.cameras, lastHead,
              {.rows = [this] { return static_cast<int>(cameras.size()); },
               .cell =
                   [this](TableCell cell) {
                       const Str* id = nthKey(cameras, cell.row);
                       if (!id)
                           return Str();
                       return cell.column == 1 ? *id : irisText(nth(cameras, cell.row)->iris);
                   },
               .selected =
                   [this] {
                       Edit.enable(on_ && !Cameras.selection().empty());
                       Edit.update();
                   }}),
      Edit(page, names.edit,
           {.onGetInfo = [] { return Str(); },
            .onGetValue = [this]() -> std::optional<Str> {
                const double* iris = selectedIris();
                return iris ? irisText(*iris) : Str();
            },
            .onSetValue = [this](const Str& text) { return enter(text); }},
           vorn::startsDisabled),
      page_(*page),
      minIris_(minIris),
      maxIris_(maxIris) {
    Motors.List.enable(true);
}

void IrisTables::load(const vorn::Mrcrd& rows, vorn::Field<Str> id, vorn::Field<double> iris) {
    for (const auto row : rows)
        if (const Str camera = row[id]; !camera.empty())
            cameras.findOrCreate(camera).iris = row[iris];
    Cameras.refresh();
    Edit.update();
}

void IrisTables::write(vorn::Mrcrd& rows, vorn::Field<Str> id, vorn::Field<double> iris) const {
    for (auto row : rows)
        if (const servicedovcamdscr* camera = cameras.find(row[id]))
            row.set(iris, camera->iris);
}

void IrisTables::enable(bool on) {
    on_ = on;
    Cameras.List.enable(on);
    if (!on)
        Cameras.clearSelection();
    Edit.enable(on && !Cameras.selection().empty());
}

double* IrisTables::selectedIris() {
    const auto& selection = Cameras.selection();
    if (selection.empty() || selection.front().column == 1)
        return nullptr;
    servicedovcamdscr* camera = nth(cameras, selection.front().row);
    return camera ? &camera->iris : nullptr;
}

/// Refused outside the limits, and with no camera at the selected cell; any other entry is stored and written.
int IrisTables::enter(const Str& text) {
    if (!page_.acceptsEntries() || Cameras.selection().empty())
        return -1;
    const double value = parseNumber(Parse::Decimal, text);
    if (value < *minIris_ || value > *maxIris_)
        return -1;
    double* iris = selectedIris();
    if (!iris)
        return -1;
    *iris = value;
    Cameras.List.value();
    Edit.update();
    page_.user_change();
    return 0;
}

void IrisTables::motorOpened(Motor& motor) {
    motors.findOrCreate(motor.name).motor = motor.getPosition().value_or(0.0);
    Motors.refresh();
}

void IrisTables::motorMoved(Motor& motor) {
    servicedovcamdscr* entry = motors.find(motor.name);
    const std::optional<double> now = motor.getPosition();
    if (!entry || !now)
        return;
    entry->motor = *now;
    Motors.List.value();
}

void IrisTables::motorClosed(Motor& motor) {
    motors.destroy(motor.name);
    Motors.refresh();
}

} // namespace service
