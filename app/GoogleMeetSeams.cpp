/*
 * Connects the calendar window and the event editor to the Google Meet functions by filling their
 * hook tables. Each hook that needs the account fetches it when it runs, from the main window or
 * else from a fallback, so a changed account counts from the next call. Operations that add,
 * remove or authorise run inside GMSGuarded, which shows a failure; the token check and the
 * calendar test let theirs reach the caller.
 */
#include "app/GoogleMeetSeams.h"

#include "core/db/DB.h"
#include "core/items/Task.h"
#include "ui/foundation/MainServices.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/calendar/TasksForm.h"
#include "sync/google/GoogleMeet.h"
#include "ui/shell/MainWindow.h"

#include <QString>
#include <exception>

namespace {

GoogleSync::TGoogleMeetAccount GMSAccount() {
    return {ProgramGoogleMeetRefreshToken(), ProgramGoogleMeetEMail()};
}

// The UI boundary of the Meet operations: an error is logged and shown.
template <class F> void GMSGuarded(const F& Work) {
    // The caller never learns of a std::exception caught here: a deletion that asked for the
    // link's removal simply goes on.
    try {
        Work();
    } catch (const std::exception& e) {
        // Must stay inside the handler, where the current exception still exists.
        LogCurrentException();
        ShowMessageBox(QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
}

} // namespace

// Returns a reference, so callers can also change the stored token.
QString& ProgramGoogleMeetRefreshToken() {
    static QString fallback;
    IMainWindow* main = ShellMainWindow();
    return main ? main->GoogleMeetRefreshToken() : fallback;
}

QString& ProgramGoogleMeetEMail() {
    static QString fallback;
    IMainWindow* main = ShellMainWindow();
    return main ? main->GoogleMeetEMail() : fallback;
}

void InstallGoogleMeetSeams() {
    TTasksFormParts& parts = TasksFormParts();
    // After an in-place change of an event with a link: its Google copy
    // follows.
    parts.AddGoogleMeetLink = [](qint64 idTask) {
        TDatabase* db = MainDatabase();
        if (!db) return;
        GMSGuarded([&] {
            // The event is loaded only to learn its calendar; one that no longer exists is passed
            // over.
            TTaskList events(*db);
            events.Load(QString::number(idTask));
            if (events.Count() == 0) return;
            GoogleSync::AddGoogleMeetLink(*db, idTask, true, events[0]->idCalendar(), false, GMSAccount());
        });
    };
    // Before the calendar module deletes an event with a link.
    parts.RemoveGoogleMeetLink = [](TDB& DB, qint64 idTask, qint32 idCalendar) {
        // false and true are Needed and Deleting.
        GMSGuarded([&] { GoogleSync::AddGoogleMeetLink(DB, idTask, false, idCalendar, true, GMSAccount()); });
    };
    parts.CheckGoogleMeetToken = [](TDB&) {
        GoogleSync::CheckGoogleMeetAccount(GMSAccount());
        return !ProgramGoogleMeetRefreshToken().isEmpty();
    };
    parts.GoogleMeetAuthorize = [](TDB& DB) {
        GMSGuarded([&] {
            GoogleSync::GoogleMeetAuthorize(DB, ProgramGoogleMeetRefreshToken(), ProgramGoogleMeetEMail());
        });
        // The answer rests on whether a token is present, not on how the call ended.
        return !ProgramGoogleMeetRefreshToken().isEmpty();
    };

    TTaskDialogServices& dialog = TaskDialogServices();
    dialog.IsGoogleCalendar = [](TDB& DB, qint32 idCalendar) { return GoogleSync::IsGoogleSyncCalendar(DB, idCalendar); };
    dialog.AddGoogleMeetLink = [](TDB& DB, qint64 idTask, bool Needed, qint32 idCalendar, bool Deleting) {
        GMSGuarded([&] { GoogleSync::AddGoogleMeetLink(DB, idTask, Needed, idCalendar, Deleting, GMSAccount()); });
    };
}
