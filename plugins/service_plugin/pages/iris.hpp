// The iris part of the sheet-inspection and colour-measurement camera pages: the live positions of the iris motors at
// `IMotor` (one channel per motor, named like its camera) in a read-only table, the stored iris of each camera in a
// numbered table (column 1 the camera, column 2 its iris), and the fill-in of the selected stored iris. Row k of
// either table shows the k-th motor or camera. The page never moves a motor.
#pragma once

#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "plugins/service_plugin/pages/numbered.hpp"
#include "plugins/service_plugin/pages/rows.hpp"

namespace service {

class IrisTables {
public:
    struct Names {
        const char* motors;
        const char* cameras;
        const char* edit;
    };
    /// The page's own trace formats.
    struct Traces {
        const char* motorOpened;  ///< channel name, position
        const char* motorMoved;   ///< channel name, position
        const char* motorCell;    ///< channel name, shown position
        const char* loaded;       ///< camera id, iris
        const char* selectedCell; ///< the iris cell that a head selects
        const char* storing;      ///< the selected row; not traced without it
        const char* stored;       ///< camera id, entered text
    };

    /// `lastHead` is the camera row whose head was clicked last, one for all pages of a class.
    IrisTables(servicepage* page, Names names, Traces traces, std::int16_t& lastHead, const vorn::Attr<double>& minIris,
               const vorn::Attr<double>& maxIris);

    /// The cameras of the loaded rows, under their non-empty ids; cameras are never removed.
    void load(const vorn::Mrcrd& rows, vorn::Field<vorn::Str> id, vorn::Field<double> iris);
    /// Each row of a camera takes its stored iris.
    void write(vorn::Mrcrd& rows, vorn::Field<vorn::Str> id, vorn::Field<double> iris) const;
    /// The camera table and, while a cell is selected, the fill-in; switching off deselects the cell.
    void enable(bool on);
    std::vector<vorn::PanelElement*> editables() { return {&Cameras.List}; }

    vorn::objctreg<vorn::Str, servicedovcamdscr> cameras; ///< by camera id, in load order
    vorn::objctreg<vorn::Str, servicedovcamdscr> motors;  ///< by channel name, while it is open

    vorn::MultiClientPort<imotor::Client> IMotor;
    NumberedTable Motors;
    NumberedTable Cameras;
    vorn::StrFillin Edit;

private:
    using Motor = vorn::MultiClientPort<imotor::Client>::Channel;

    /// The camera of a selected iris cell; nothing with no such cell or camera.
    double* selectedIris();
    void motorOpened(Motor& motor);
    void motorMoved(Motor& motor);
    void motorClosed(Motor& motor);
    int enter(const vorn::Str& text);

    servicepage& page_;
    Traces traces_;
    vorn::Str editName_;
    const vorn::Attr<double>& minIris_;
    const vorn::Attr<double>& maxIris_;
    bool on_ = false;
};

/// A value with four decimals, as the iris tables show it.
vorn::Str irisText(double value);

} // namespace service
