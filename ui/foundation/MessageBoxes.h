#pragma once
// The standard message box (QMessageBox from the Windows message-box flags,
// answering the Windows button ids) and the installation of the program's
// questions behind the core seams: boxes, password and login prompts, the
// status window and the display of failed database event alerts.

#include "core/utils/UserPrompts.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtGlobal>
#include <functional>

class QWidget;

// Installs the message box, the prompts, the status window and the event
// alert failure display. Called once by the application object.
void InstallUserPrompts();

// The box itself; user-interface thread only. Restores a minimised owner,
// lists it in ModalOwners while the box is open, and centres the box over
// it; without an owner the box belongs to the active window.
int ExecMessageBox(QWidget* Owner, const QString& Text, const QString& Caption, int Flags);
// The core question seam's window: the program's message box
// (TMessageDialog) owned by the application, captioned with the program
// title, without a link handler; user-interface thread only.
bool ExecMessageDialog(const QString& Text, bool& Show, int CheckTextID, int OKTextID, int CancelTextID);

// Runs Work on the user-interface thread and waits for its result; at once
// when called there. Without an application object Fallback() answers.
template <class T>
T CallOnUserInterfaceThread(const std::function<T()>& Work, const std::function<T()>& Fallback) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return Fallback();
    if (QThread::currentThread() == app->thread()) return Work();
    T result{};
    QMetaObject::invokeMethod(
        app, [&] { result = Work(); }, Qt::BlockingQueuedConnection);
    return result;
}
