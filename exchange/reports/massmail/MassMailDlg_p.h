#pragma once
// What the mass mail window's source files share.

#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"

#include <QString>
#include <QWidget>
#include <exception>

namespace massmaildlg {

// The window's user-interface boundary: a failure of a command is shown to
// the user and logged; the window stays open.
template <typename F> void Guarded(QWidget* Owner, F&& Step) {
    try {
        Step();
    } catch (const std::exception& E) {
        LogCurrentException();
        ShowMessageBoxOwned(Owner, QString::fromUtf8(E.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
    } catch (...) {
        LogCurrentException();
    }
}

} // namespace massmaildlg
