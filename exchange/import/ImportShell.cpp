/*
 * Carries the shell's import requests to the free import functions of this library and supplies
 * the main database to those that need it. The object holds no data, so one static instance serves
 * every request. Where MainDatabase gives null, the methods that return a count give -1, those
 * that return a bool give false, and OpenVCardFile does nothing. The two password imports run
 * through ImportShellPasswords, which turns an exception into a log line, a message box and -1.
 */
#include "exchange/import/ImportShell.h"

#include "core/db/schema/Database.h"
#include "core/settings/ActionLog.h"
#include "core/settings/ErrorReport.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "exchange/import/ICalFeedDlg.h"
#include "exchange/import/ICalFileImport.h"
#include "exchange/import/ICalImportDlg.h"
#include "exchange/import/ImportCSVDlg.h"
#include "exchange/import/NoteExchange.h"
#include "exchange/import/PasswordImport.h"
#include "exchange/import/vcard/VCardFiles.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ImportShell.h"

#include <QStringList>
#include <exception>

namespace {

// A password list imported on the main connection, a failure shown (its
// text only: no value of the file reaches the box or the log).
template <class TRun> int ImportShellPasswords(const char* Kind, TRun Run) {
    TDB* db = MainDatabase();
    // A missing database ends quietly with -1, the same value a failed import gives, so the caller
    // can't tell the two apart by the result.
    if (!db) return -1;
    try {
        return Run(*db);
    } catch (const std::exception& e) {
        // Kind appears only in the log line; the box puts a language text above the exception's
        // own text.
        AddLog(QStringLiteral("%1 import failed: %2").arg(QLatin1String(Kind), QString::fromUtf8(e.what())));
        ShowMessageBox(GetLangStr(1738) + u'\n' + QString::fromUtf8(e.what()), GetLangStr(80),
                       MB_OK | MB_ICONERROR);
        return -1;
    }
}

// Only the iCal file, feed and password methods catch exceptions here. The others let them pass,
// so their callers must be ready for an exception as well as for a failure result.
class TExchangeImportShell final : public IImportShell {
public:
    void OpenICalFile(const QString& FileName) override {
        try {
            ImportICalFile(FileName);
        } catch (const std::exception& e) {
            ShowErrorMessage(QString::fromUtf8(e.what()));
        }
    }
    void OpenVCardFile(const QString& FileName) override {
        if (TDatabase* db = MainDatabase()) ImportVCardFile(*db, FileName);
    }
    void SubscribeICalFeed(const QString& URL) override {
        try {
            ::SubscribeICalFeed(URL);
        } catch (...) {
            // This call has to stay inside the handler, because catch (...) names no object and
            // the exception is current only here.
            const QString text = CurrentExceptionText();
            AddLog(QStringLiteral("Feed subscription failed: %1").arg(text));
            ShowMessageBox(text, GetLangStr(80), MB_OK | MB_ICONERROR);
        }
    }
    // Drops of an .ics file on the calendar and to-do modules, File > Import.
    bool ImportICalendar(TDB& DB, const QString& Source, bool Events, qint64 idTarget) override {
        // The leading :: picks the free function. Without it the name would find this member, and
        // the call would recurse without end.
        return ::ImportICalendar(DB, Source, Events, idTarget);
    }
    int ImportNoteFiles(QStringList& Files, qint64 idSelectedNote, int Placement, qint32 idTree,
                        bool Markdown) override {
        TDatabase* db = MainDatabase();
        if (!db) return -1;
        return ::ImportNoteFiles(*db, Files, idSelectedNote, Placement, idTree, Markdown);
    }
    int ImportTreePad(const QString& FileName) override {
        TDatabase* db = MainDatabase();
        return db ? ImportTreePadFile(*db, FileName) : -1;
    }
    int ImportKeyNote(const QString& FileName) override {
        TDatabase* db = MainDatabase();
        return db ? ImportKeyNoteFile(*db, FileName) : -1;
    }
    int ImportVCard(const QStringList& Files, qint64 idGroup, qint64 idAccount) override {
        TDatabase* db = MainDatabase();
        return db ? ImportVCardFiles(*db, Files, idGroup, idAccount) : -1;
    }
    int ImportRoboFormHTML(const QString& FileName, qint64 idGroup) override {
        // Capturing by reference is enough, since the lambda runs before ImportShellPasswords
        // returns.
        return ImportShellPasswords("RoboForm", [&](TDB& DB) { return ImportRoboformHTML(DB, FileName, idGroup); });
    }
    int ImportKeePassXML(const QString& FileName) override {
        return ImportShellPasswords("KeePass", [&](TDB& DB) { return ::ImportKeePassXML(DB, FileName); });
    }
    bool ImportCSV(const QString& FileName, qint64 idGroup, bool PassEntries, qint64 idAccount) override {
        TDatabase* db = MainDatabase();
        return db && ImportCSVFile(*db, FileName, idGroup, PassEntries, idAccount);
    }
    bool ImportEventsFromCSV(const QString& FileName, qint32 idCalendar) override {
        TDatabase* db = MainDatabase();
        return db && ImportCSVEvents(*db, FileName, idCalendar);
    }
    bool ImportToDosFromCSV(const QString& FileName, qint32 idList) override {
        TDatabase* db = MainDatabase();
        return db && ImportCSVToDos(*db, FileName, idList);
    }
};

} // namespace

IImportShell& ExchangeImportShell() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for whoever registers it.
    static TExchangeImportShell shell;
    return shell;
}
