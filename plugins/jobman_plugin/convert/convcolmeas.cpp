#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/convert/converter.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace {

using namespace convert::words;
namespace Method = tables::CMMethodSet;
namespace Global = tables::CMGlobal;

vorn::Rcrddscr methodColumns() {
    return {Method::Method, Method::Tolerance, Method::KL, Method::KC, Method::KH};
}

/// The colour measurement's formula and its switches. The job's active formula is taken, or, where the job has none,
/// the default of the selection archive; a job without switches gets lamp and horn on.
class convcolmeas : public convert::converter {
public:
    convcolmeas() : converter("convcolmeas") {}

private:
    Attr<Str> CMId{this, "CMId"};

    std::span<const Read> reads() const override {
        static const Read list[] = {
            {Method::name, Method::columns()},
            {Global::name, Global::columns()},
            {tables::CMMethodDef::name, tables::CMMethodDef::columns(), From::Sel, "[]\nDefault\n1"}};
        return list;
    }

    static void takeMethod(Mrcrd& method, Mrcrd::ConstRow from) {
        method[0]
            .set(Method::Method, from[Method::Method])
            .set(Method::Tolerance, from[Method::Tolerance])
            .set(Method::KL, from[Method::KL])
            .set(Method::KC, from[Method::KC])
            .set(Method::KH, from[Method::KH]);
    }

    bool prepwrite(const dbacccont& found, dbacccont& writes) override {
        Mrcrd method(methodColumns());
        if (!method.resize(1))
            return false;
        const Mrcrd& sets = found.result(0);
        const Mrcrd& defaults = found.result(2);
        Mrcrd global = found.result(1);
        if (global.empty()) {
            global.redef(Global::columns());
            if (!global.resize(1))
                return false;
            global[0].set(Global::SettingId, *CMId).set(Global::LampActive, true).set(Global::HornActive, true);
        }
        if (defaults.empty())
            diagn(".convcolmeas_prepwrite() Warning No default values in CMMethodDef table. -1\n");
        if (sets.empty()) {
            if (!defaults.empty())
                takeMethod(method, defaults[0]);
        } else {
            for (auto set : sets)
                if (set[Method::Active])
                    takeMethod(method, set);
        }
        writes.erase(sys("CMMethod"), idatabase::AllRows).insert(sys("CMMethod"), method);
        writes.erase(sys(Global::name), idatabase::AllRows).insert(sys(Global::name), global);
        return true;
    }
};

} // namespace

const vorn::ApplClass class_convcolmeas = vorn::applclass<convcolmeas>("convcolmeas");
