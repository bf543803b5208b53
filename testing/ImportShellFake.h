/*
 * Gives tests one object through which shell code's import calls can be watched and answered. Each
 * override forwards its arguments unchanged to the std::function member of the matching name and
 * hands back that function's result. The members start empty and can be set, swapped or cleared
 * between calls, since each override looks at its member anew on every call. There is no lock, so
 * set them on the thread that makes the calls.
 */
#pragma once
// A stand-in for the file imports as the shell sees them: each call runs
// the test's function when it set one, else nothing is opened or imported
// (the counts 0, the CSV and iCalendar imports false). Registered while it
// lives. Test programs that include this link vexa_ui_shell.

#include "ui/shell/ImportShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace vexatest {

// A function set here often captures locals of the test by reference; those locals must outlive
// the last call that can reach this object.
class TImportShellFake final : public IImportShell {
public:
    std::function<void(const QString& FileName)> OnOpenICalFile;
    std::function<void(const QString& FileName)> OnOpenVCardFile;
    std::function<void(const QString& URL)> OnSubscribeICalFeed;
    // The result goes straight back to the code under test, so return true to play a successful
    // import and false to play a failed one.
    std::function<bool(TDB& DB, const QString& Source, bool Events, qint64 idTarget)> OnImportICalendar;
    // Files arrives as a non-const reference and is passed on as such, so the function can change
    // the caller's own list.
    std::function<int(QStringList& Files, qint64 idSelectedNote, int Placement, qint32 idTree, bool Markdown)>
        OnImportNoteFiles;
    std::function<int(const QString& FileName)> OnImportTreePad;
    std::function<int(const QString& FileName)> OnImportKeyNote;
    std::function<int(const QStringList& Files, qint64 idGroup, qint64 idAccount)> OnImportVCard;
    std::function<int(const QString& FileName, qint64 idGroup)> OnImportRoboFormHTML;
    std::function<int(const QString& FileName)> OnImportKeePassXML;
    std::function<bool(const QString& FileName, qint64 idGroup, bool PassEntries, qint64 idAccount)> OnImportCSV;
    std::function<bool(const QString& FileName, qint32 idCalendar)> OnImportEventsFromCSV;
    std::function<bool(const QString& FileName, qint32 idList)> OnImportToDosFromCSV;

    // All the functions are still empty when the scope receives this object, so a call arriving
    // before the test sets one gets the default answer.
    TImportShellFake() : FScope(this) {}

    void OpenICalFile(const QString& FileName) override {
        // Calling an empty std::function throws std::bad_function_call, hence the test before each
        // call in this class.
        if (OnOpenICalFile) OnOpenICalFile(FileName);
    }
    void OpenVCardFile(const QString& FileName) override {
        if (OnOpenVCardFile) OnOpenVCardFile(FileName);
    }
    void SubscribeICalFeed(const QString& URL) override {
        if (OnSubscribeICalFeed) OnSubscribeICalFeed(URL);
    }
    bool ImportICalendar(TDB& DB, const QString& Source, bool Events, qint64 idTarget) override {
        // The && stops at an empty function and yields false, so nothing is called.
        return OnImportICalendar && OnImportICalendar(DB, Source, Events, idTarget);
    }
    int ImportNoteFiles(QStringList& Files, qint64 idSelectedNote, int Placement, qint32 idTree,
                        bool Markdown) override {
        return OnImportNoteFiles ? OnImportNoteFiles(Files, idSelectedNote, Placement, idTree, Markdown) : 0;
    }
    int ImportTreePad(const QString& FileName) override { return OnImportTreePad ? OnImportTreePad(FileName) : 0; }
    int ImportKeyNote(const QString& FileName) override { return OnImportKeyNote ? OnImportKeyNote(FileName) : 0; }
    int ImportVCard(const QStringList& Files, qint64 idGroup, qint64 idAccount) override {
        return OnImportVCard ? OnImportVCard(Files, idGroup, idAccount) : 0;
    }
    int ImportRoboFormHTML(const QString& FileName, qint64 idGroup) override {
        return OnImportRoboFormHTML ? OnImportRoboFormHTML(FileName, idGroup) : 0;
    }
    int ImportKeePassXML(const QString& FileName) override {
        return OnImportKeePassXML ? OnImportKeePassXML(FileName) : 0;
    }
    bool ImportCSV(const QString& FileName, qint64 idGroup, bool PassEntries, qint64 idAccount) override {
        return OnImportCSV && OnImportCSV(FileName, idGroup, PassEntries, idAccount);
    }
    bool ImportEventsFromCSV(const QString& FileName, qint32 idCalendar) override {
        return OnImportEventsFromCSV && OnImportEventsFromCSV(FileName, idCalendar);
    }
    bool ImportToDosFromCSV(const QString& FileName, qint32 idList) override {
        return OnImportToDosFromCSV && OnImportToDosFromCSV(FileName, idList);
    }

private:
    // Keep this the last member: it is then built after the functions and destroyed before them,
    // so the scope does not outlast what the overrides read.
    TShellInterfaceScope<IImportShell> FScope;
};

} // namespace vexatest
