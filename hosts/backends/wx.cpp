// The back-end for programs with wxWidgets windows.
#include "hosts/backends/backend.hpp"

#include <cstdio>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

class AppGui : public wxApp {
public:
    bool OnInit() override { return true; }
};

wxIMPLEMENT_APP_NO_MAIN(AppGui);

namespace {

class FrameworkSource : public wxEventLoopSourceHandler {
public:
    // Runs inside wxWidgets' loop whenever the framework's descriptor is readable. A false
    // `dispatch` means that the framework is done, and so ends `OnRun`.
    void OnReadWaiting() override {
        if (!adapter.dispatch())
            wxGetApp().ExitMainLoop();
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

    vorn::LoopAdapter adapter;
};

} // namespace

int apprcv_init() {
    int argc = 0;
    if (!wxEntryStart(argc, static_cast<wxChar**>(nullptr))) {
        std::fputs("apprcv_init(): wxEntryStart() failed", stdout);
        return -1;
    }
    // `wxEntryStart` creates the app object but does not call its `OnInit`; that is left to the
    // caller.
    if (!wxGetApp().OnInit()) {
        std::perror("apprcv_init(): AppGui::OnInit() failed");
        wxEntryCleanup();
        return -1;
    }
    return 0;
}

int apprcv_mainloop() {
    FrameworkSource framework;
    // Declared after `framework`, so that the source is gone before the handler and the descriptor
    // it uses.
    const std::unique_ptr<wxEventLoopSource> source(
        wxEventLoopBase::AddSourceForFD(framework.adapter.descriptor(), &framework, wxEVENT_SOURCE_INPUT));
    // Otherwise wxWidgets would end the loop when the last top-level window is deleted.
    wxGetApp().SetExitOnFrameDelete(false);
    const int result = wxGetApp().OnRun();
    framework.adapter.rethrow();
    return result;
}

void apprcv_term() {
    wxGetApp().OnExit();
    wxEntryCleanup();
}
