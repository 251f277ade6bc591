// The web video's servers that the automatic measurements and the position tools use, as the tests play them: a
// position list, the stored positions, a camera's position preset and the monitor's mixer. Each logs its requests in a
// `test::Script`, which may hold or refuse them.
#pragma once

#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "platform/vorn/objects/testing/script.hpp"

#include <map>

namespace test {

/// A list of position numbers. A registered client's mirror follows every change, with `cbListChange`. Each element
/// also names the position that it was generated from (`SrcValue`), itself unless given. It appends and erases
/// values as its clients ask.
class PositionList {
public:
    PositionList(Script& script, const vorn::Str& address);

    void assign(const std::vector<int32_t>& values, const std::vector<int32_t>& sources = {});
    const std::vector<int32_t>& values() const { return values_; }

private:
    void publish();

    Script& script_;
    std::vector<int32_t> values_, sources_;
    std::vector<std::pair<vorn::cltpctxt, vorn::Buffer<vorn::Mrcrd>>> mirrors_;
    ilistdata::Server server_;
};

/// Stored positions by number, from 1. A store is answered with the number and followed by `cbStoreOk`; a query
/// gives the cameras, flashes and thumbnail of a stored position, an erase removes it.
class PositionData {
public:
    struct Position {
        vorn::Mrcrd cameras, flashes, thumbnail;
    };

    PositionData(Script& script, const vorn::Str& address);

    /// Stores it under `number` as a store request would.
    void put(int32_t number, const vorn::Mrcrd& cameras, const vorn::Mrcrd& flashes = {},
             const vorn::Mrcrd& thumbnail = {});
    const std::map<int32_t, Position>& positions() const { return positions_; }

    iposdata::Server server;

private:
    Script& script_;
    std::map<int32_t, Position> positions_;
    int32_t next_ = 1;
};

/// One camera row, "cam" with "rect" and "iris", as presets and positions carry it.
vorn::Mrcrd cameraRows(std::initializer_list<std::tuple<vorn::Str, vorn::Drect, double>> rows);

/// A camera's position preset: a query gives `current` with `flashes` and `views`, a set makes it current and logs
/// the camera rectangle; the test ends the move with `done()`.
class PositionPreset {
public:
    PositionPreset(Script& script, const vorn::Str& address);

    void done();
    void fault();

    vorn::Mrcrd current;
    vorn::Mrcrd flashes;
    vorn::Mrcrd views;
    iposprst::Server server;

private:
    Script& script_;
    std::optional<vorn::cltpctxt> mover_;
};

/// A monitor's mixer showing `sources`, each of which is a camera; a read gives a small thumbnail.
class Mixer {
public:
    Mixer(Script& script, const vorn::Str& address);

    vorn::Mstr cameras;
    vorn::Mstrpair sources;
    ipixer::Server server;

private:
    Script& script_;
};

} // namespace test
