/*
 * Keeps two registries, `motors` and `cameras`, in step with two numbered tables and a fill-in.
 * Events of the motor channels create, change and remove entries of `motors`. `load` fills
 * `cameras`; a click in that table then decides through `selectedIris` which value the fill-in
 * shows and `enter` overwrites, and `write` copies the values back into rows. The tables hold no
 * values themselves: their callbacks look up row k in the registry at each query.
 */
#include "plugins/service_plugin/pages/iris.hpp"

#include <iterator>

namespace service {

using vorn::Str;

namespace {

/// The k-th member, from 1; null beyond the last.
template <class Registry>
auto nth(Registry& registry, int k) -> decltype(&registry.begin()->second) {
    // A k below 1 is refused before the cast, which would turn a negative k into a huge size.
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

// Table cells and fill-in both get their text here, so they agree: 1.5 shows as 1.5000.
Str irisText(double value) {
    return fixedText(value, 4);
}

IrisTables::IrisTables(servicepage* page, Names names, Traces traces, std::int16_t& lastHead,
                       const vorn::Attr<double>& minIris, const vorn::Attr<double>& maxIris)
    : IMotor(page, "IMotor", vorn::Role::plain,
             [this](Motor& motor) {
                 // The position passed to `cbPosition` is dropped; `motorMoved` asks the channel
                 // itself.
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
                      if (cell.column == 1)
                          return *name;
                      // The name was found at this row of the same registry, so `nth` cannot
                      // return null here.
                      const Str shown = irisText(nth(motors, cell.row)->motor);
                      page_.diagn(traces_.motorCell, *name, shown);
                      return shown;
                  },
              .selectable = [](int) { return false; },
              .selected = [] {},
              .queryTraces = true}),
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
                       // Runs after clicks that changed nothing too, so it derives the state
                       // afresh from `on_` and the selection.
                       Edit.enable(on_ && !Cameras.selection().empty());
                       Edit.update();
                   },
               .addTrace = traces.selectedCell}),
      Edit(page, names.edit,
           {.onGetInfo = [] { return Str(); },
            .onGetValue = [this]() -> std::optional<Str> {
                const double* iris = selectedIris();
                const Str shown = iris ? irisText(*iris) : Str();
                page_.diagn(".%s_onGetValue() %s\n", editName_, shown);
                return shown;
            },
            .onSetValue = [this](const Str& text) { return enter(text); }},
           vorn::startsDisabled),
      page_(*page),
      traces_(traces),
      editName_(names.edit),
      minIris_(minIris),
      maxIris_(maxIris) {
    // `NumberedTable` creates its list disabled and `enable` switches only the camera list, so the
    // motor list is switched on here.
    Motors.List.enable(true);
}

// Of two rows with the same id the later one wins; cameras missing from the rows keep their iris.
void IrisTables::load(const vorn::Mrcrd& rows, vorn::Field<Str> id, vorn::Field<double> iris) {
    for (const auto row : rows) {
        const Str camera = row[id];
        page_.diagn(traces_.loaded, camera, row[iris]);
        if (!camera.empty())
            cameras.findOrCreate(camera).iris = row[iris];
    }
    Cameras.refresh();
    Edit.update();
}

// Rows whose id is not in `cameras` stay as they are.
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
    // `clearSelection` does not call the `selected` callback, so the fill-in has to be switched
    // here as well.
    Edit.enable(on && !Cameras.selection().empty());
}

// With cell 3.2 selected this points at the iris of the third camera, inside the registry entry,
// so writing through it changes the stored value.
double* IrisTables::selectedIris() {
    const auto& selection = Cameras.selection();
    if (selection.empty() || selection.front().column == 1)
        return nullptr;
    servicedovcamdscr* camera = nth(cameras, selection.front().row);
    return camera ? &camera->iris : nullptr;
}

/// Refused outside the limits, and with no camera at the selected cell; any other entry is stored and written.
int IrisTables::enter(const Str& text) {
    // Returns -1 for a refused entry and 0 for a stored one. The check for an empty selection must
    // stay first, because the trace below reads `front()`.
    if (!page_.acceptsEntries() || Cameras.selection().empty())
        return -1;
    if (traces_.storing)
        page_.diagn(traces_.storing, Cameras.selection().front().row);
    const double value = parseNumber(Parse::Decimal, text);
    // Both limits belong to the range: a value equal to either is accepted.
    if (value < *minIris_ || value > *maxIris_)
        return -1;
    double* iris = selectedIris();
    if (!iris)
        return -1;
    *iris = value;
    // `selectedIris` has just found this row, so the key exists.
    page_.diagn(traces_.stored, *nthKey(cameras, Cameras.selection().front().row), text);
    Cameras.List.value();
    page_.diagn(".%s_onSetValue() %s\n", editName_, text);
    Edit.update();
    page_.user_change();
    return 0;
}

// A motor that opens without a position still gets its row, showing 0.0000.
void IrisTables::motorOpened(Motor& motor) {
    const std::optional<double> now = motor.getPosition();
    if (now)
        page_.diagn(traces_.motorOpened, motor.name, *now);
    motors.findOrCreate(motor.name).motor = now.value_or(0.0);
    Motors.refresh();
}

// Without an entry or a position nothing changes, so the table keeps the last known value.
void IrisTables::motorMoved(Motor& motor) {
    servicedovcamdscr* entry = motors.find(motor.name);
    const std::optional<double> now = motor.getPosition();
    if (!entry || !now)
        return;
    page_.diagn(traces_.motorMoved, motor.name, *now);
    entry->motor = *now;
    Motors.List.value();
}

// Later motors move up a row, the second becoming row 1 when the first closes, so the whole table
// is refreshed.
void IrisTables::motorClosed(Motor& motor) {
    motors.destroy(motor.name);
    Motors.refresh();
}

} // namespace service
