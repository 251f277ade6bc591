#include "zel/src/frmw/config_transaction.hpp"

namespace zel::frmw::zelcompconfig {
namespace {

using vorn::FieldType;

constexpr std::string_view logLead = "ZelCompConfigMachine::stUpdate ";

template <class T>
std::optional<ZelAttributes::Value> readAs(const vorn::Mrcrd& record) {
    auto value = record.tryGet<T>(0, "Value");
    if (!value)
        return std::nullopt;
    if constexpr (requires { value->x0; }) {
        if (value->x0 > value->x1)
            std::swap(value->x0, value->x1);
        if (value->y0 > value->y1)
            std::swap(value->y0, value->y1);
    }
    return ZelAttributes::Value(std::in_place_type<T>, std::move(*value));
}

struct ValueType {
    FieldType type;
    std::optional<ZelAttributes::Value> (*read)(const vorn::Mrcrd&);
};

template <class... T>
constexpr std::array<ValueType, sizeof...(T)> valueTypes{{{vorn::fieldTypeOf<T>, readAs<T>}...}};

constexpr auto carriedTypes =
    valueTypes<int8_t, int16_t, int32_t, uint32_t, double, bool, vorn::Str, vorn::Strpair, vorn::rgb24, vorn::Lpnt,
               vorn::Lrect, vorn::Dpnt, vorn::Drect, vorn::Mstr, vorn::Mstrpair, vorn::Mrcrd>;
/// The types up to the colour have a value line in the log; points, rectangles, lists and records are too long.
constexpr std::ptrdiff_t typesWithValueLine = 9;

/// That of the first column.
std::string_view typeNameOf(const vorn::Mrcrd& record) {
    return record.descriptor().empty() ? "" : vorn::typeName(record.descriptor()[0].type);
}

/// What the log shows of a value: a colour as its bytes, red first, each written as a character.
std::string valueLine(const ZelAttributes::Value& value) {
    if (const auto* colour = std::get_if<vorn::rgb24>(&value))
        return {char(colour->red), ':', char(colour->green), ':', char(colour->blue)};
    return logText(value);
}

std::optional<ZelAttributes::Value> readValue(const vorn::Mrcrd& record) {
    const auto* type = std::ranges::find(carriedTypes, vorn::fieldTypeNamed(typeNameOf(record)), &ValueType::type);
    if (type == carriedTypes.end()) {
        ZEL_LOG(ERROR) << logLead << "react(evUpdate): unknown type " << typeNameOf(record);
        return std::nullopt;
    }
    auto value = type->read(record);
    if (!value)
        ZEL_LOG(ERROR) << logLead << "react(evUpdate): no value of type " << typeNameOf(record);
    else if (type - carriedTypes.begin() < typesWithValueLine)
        ZEL_LOG(DEBUG1) << logLead << "... " << valueLine(*value);
    return value;
}

} // namespace

bool ConfigTransaction::update(const vorn::Mrcrd& selection, const vorn::Mrcrd& value) {
    for (const auto row : selection) {
        const auto [className, objectName] = row.get<vorn::Strpair>("Objct");
        const auto attribute = row.get<vorn::Str>("Attr");
        const auto component = mRegistry.objct_find(className, objectName);
        if (!component) {
            ZEL_LOG(ERROR) << logLead << "react(evUpdate): unknown cls:obj=" << className << ':' << objectName;
            return false;
        }
        ZEL_LOG(DEBUG1) << logLead << "evUpdate " << className << ':' << objectName << ':' << attribute << '('
                        << typeNameOf(value) << ") = ...";
        const auto content = readValue(value);
        if (!content)
            return false;
        changesOf(component).update(attribute, *content);
    }
    return true;
}

ZelAttributes& ConfigTransaction::changesOf(const std::shared_ptr<ZelComp>& component) {
    const auto known = std::ranges::find(mChanges, component, &Change::component);
    return (known != mChanges.end() ? *known : mChanges.emplace_back(Change{component, {}})).attributes;
}

bool ConfigTransaction::check() const {
    return std::ranges::all_of(mChanges, [](const Change& change) {
        bool accepted = false;
        change.component->guarded("checkAttributes",
                                  [&] { accepted = change.component->checkNewAttributes(change.attributes); });
        return accepted;
    });
}

bool ConfigTransaction::apply() const {
    size_t applied = 0;
    for (const Change& change : mChanges)
        change.component->guarded("changeAttributes",
                                  [&] { applied += change.component->changeAttributes(change.attributes) == 0; });
    return applied == mChanges.size();
}

} // namespace zel::frmw::zelcompconfig
