// The rows of an application's table: which key of the configuration file feeds which attribute, as what kind.
#pragma once

#include "zel/src/frmw/attributes.hpp"
#include "zel/src/tools/config_reader.hpp"

#include <functional>

namespace zel::frmw {

struct Setting {
    using Keys = std::vector<std::string>;

    std::string attribute;
    Keys keys; ///< without the component's prefix; `read` gets them with it
    std::function<ZelAttributes::Value(const tools::ConfigReader&, const Keys&)> read;
};

namespace setting {

/// An attribute of kind T from the key `name`, or from the key that is named like the attribute. Numbers are decimal;
/// one beyond the kind's range throws ZelException. T is a number, bool or std::string.
template <class T>
Setting key(const std::string& attribute, const std::string& name = {}) {
    return {attribute, {name.empty() ? attribute : name}, [](const auto& config, const auto& keys) {
                return ZelAttributes::Value(std::in_place_type<T>, config.template get<T>(keys[0]));
            }};
}

/// A point from two keys, which are read as Coordinate.
template <class Point, class Coordinate = decltype(Point::x)>
Setting point(const std::string& attribute, const std::string& x, const std::string& y) {
    return {attribute, {x, y}, [](const auto& config, const auto& keys) {
                return Point{config.template get<Coordinate>(keys[0]), config.template get<Coordinate>(keys[1])};
            }};
}

/// A string, such as a port's address.
Setting text(const std::string& attribute, const std::string& name = {});
/// A list of pairs, "name:address,name:address". Other text throws ZelException.
Setting portList(const std::string& attribute);
/// A bool that is written as a number: true unless it is 0.
Setting flag(const std::string& attribute);
/// A value that does not come from the file.
Setting constant(const std::string& attribute, const ZelAttributes::Value& value);

} // namespace setting
} // namespace zel::frmw
