/*
 * Plugs the .ics import and the feed subscription into the shell's service table, so the shell
 * reaches both through function objects.
 */
#include "exchange/import/ICalFeedServices.h"

#include "exchange/import/ICalFeedDlg.h"
#include "exchange/import/ICalImportDlg.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/shell/ShellServices.h"

void InstallICalFeedServices(TShellServices& Services) {
    Services.ImportICalendar = [](TDB& DB, const QString& Source, bool Events, qint64 idTarget) {
        return ImportICalendar(DB, Source, Events, idTarget);
    };
    Services.SubscribeICalFeed = [](const QString& URL) {
        // An exception stops here, logged and shown to the user; the import entry above has no
        // such handler, so its exceptions reach the caller.
        try {
            SubscribeICalFeed(URL);
        } catch (...) {
            const QString text = CurrentExceptionText();
            AddLog(QStringLiteral("Feed subscription failed: %1").arg(text));
            ShowMessageBox(text, GetLangStr(80), MB_OK | MB_ICONERROR);
        }
    };
}
