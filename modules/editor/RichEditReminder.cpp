// The note's reminder from the editor: change or remove one that is set, or
// propose one ten minutes from now. The dialogs live above this module and
// come through two hooks the program sets.

#include "modules/editor/RichEditFrame.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Reminder.h"
#include "core/platform/FormatText.h"
#include "core/settings/Modules.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "modules/editor/OpenEditors.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

// Sets, moves or clears a note's reminder, builds the link and text for a new event or to-do, and
// splits a page off into its own note. Dialogs and other modules are reached through static
// std::function hooks, which start empty, so the code tests a hook before calling it.
// ReminderExecute changes the note, marks it modified, then calls ReminderUpdate to bring the
// action in line. ConvertToNoteExecute stores the new note and its page in one transaction and
// only then removes the page from the old note.
std::function<int(const QString& Caption, const QString& Title, const QString& Text, const QString& Buttons,
                  const QString& CloseCaption)>&
TRichEditFrame::ReminderInfoHook() {
    static std::function<int(const QString&, const QString&, const QString&, const QString&, const QString&)> Hook;
    return Hook;
}

std::function<bool(QWidget* Owner, TDateTime& Exact)>& TRichEditFrame::ReminderTimeHook() {
    static std::function<bool(QWidget*, TDateTime&)> Hook;
    return Hook;
}

void TRichEditFrame::ReminderExecute() {
    if (!FNote) return;
    TReminder& R = FNote->Reminder();
    TDateTime Proposed;
    // A time value of 0 means that no reminder is set; clearing one below writes the same 0.
    if (R.Time().Value() != 0) {
        if (!ReminderInfoHook()) return;
        // An answer of 0 leaves the reminder alone and 2 clears it; other answers go on to the
        // time dialog with the present time proposed.
        const int Choice =
            ReminderInfoHook()(GetLangStr(4721), GetLangStr(4722), Format(GetLangStr(4723), {DateTimeToStr(R.Time())}),
                               GetLangStr(4724) + u'|' + GetLangStr(632), GetLangStr(11));
        if (Choice == 0) return;
        if (Choice == 2) {
            R.SetTime(TDateTime(0));
            FNote->SetModified(true);
            ReminderUpdate();
            return;
        }
        Proposed = R.Time();
    } else {
        // Times count in days of 86400 seconds, so 600 seconds add about 0.00694.
        Proposed = TDateTime(TDateTime::Now().Value() + 600.0 / 86400.0);
    }
    if (!ReminderTimeHook()) return;
    TDateTime Exact = Proposed;
    if (!ReminderTimeHook()(this, Exact)) return;
    int Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0, Ms = 0;
    Exact.DecodeDate(Y, Mo, D);
    Exact.DecodeTime(H, Mi, S, Ms);
    // Seconds and milliseconds are dropped: 14:30:45 is stored as 14:30:00.
    R.SetTime(TDateTime::Encode(Y, Mo, D, H, Mi, 0, 0));
    FNote->SetModified(true);
    ReminderUpdate();
}

void TRichEditFrame::ReminderUpdate() {
    // The connections are made only while the action does not exist yet; on each later call they
    // would double up and run a command twice.
    if (!Reminder) {
        if (ConvertToNoteMI) {
            QObject::connect(ConvertToNoteMI, &QAction::triggered, this, [this] { ConvertToNoteExecute(); });
            QObject::connect(TabPM, &QMenu::aboutToShow, this, [this] { ConvertToNoteMI->setEnabled(ConvertToNoteUpdate()); });
        }
        Reminder = new QAction(this);
        Reminder->setObjectName(QStringLiteral("Reminder"));
        Reminder->setCheckable(true);
        QObject::connect(Reminder, &QAction::triggered, this, [this] { ReminderExecute(); });
    }
    const bool Has = FNote && FNote->Reminder().Time().Value() != 0;
    // The state comes from the note here, so setting it must not send out the action's change
    // signals.
    const QSignalBlocker Quiet(Reminder);
    Reminder->setChecked(Has);
    if (Has)
        Reminder->setToolTip(QString(GetLangStr(905)).remove(u'&') + u' ' + DateTimeToStr(FNote->Reminder().Time()));
    else
        Reminder->setToolTip(GetLangStr(8588));
}

// ---- events and to-dos from the selection -----------------------------------------------

std::function<void(const QString& SubjectMarkup, const QString& Body)>& TRichEditFrame::CreateTaskFromHook() {
    static std::function<void(const QString&, const QString&)> Hook;
    return Hook;
}

std::function<void(const QString& SubjectMarkup, const QString& Body)>& TRichEditFrame::CreateToDoFromHook() {
    static std::function<void(const QString&, const QString&)> Hook;
    return Hook;
}

// Gives an empty string without a note or a current page. Otherwise the link reads title/page:
// title "a<b" and page "c" show as "a&lt;b/c" inside the tag.
QString TRichEditFrame::SelectionSubjectMarkup() const {
    TNoteTab* Tab = CurrentTab();
    if (!FNote || !Tab) return QString();
    // The names are text inside the markup: brackets must not become tags.
    auto Escaped = [](QString S) {
        return S.replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
    };
    return QStringLiteral("<a href=\"") + Tab->GetLink() + QStringLiteral("\">") + Escaped(FNote->Title()) +
           u'/' + Escaped(Tab->Name()) + QStringLiteral("</a>");
}

void TRichEditFrame::CreateEventExecute() {
    // The selected text reads forwards however it was selected.
    if (CreateTaskFromHook()) CreateTaskFromHook()(SelectionSubjectMarkup(), GetSelTextW());
}

void TRichEditFrame::CreateToDoExecute() {
    if (CreateToDoFromHook()) CreateToDoFromHook()(SelectionSubjectMarkup(), GetSelTextW());
}

bool TRichEditFrame::CreateEventUpdate() const {
    return ModuleEnabled[miCalendar].load() && bool(CreateTaskFromHook());
}

bool TRichEditFrame::CreateToDoUpdate() const { return ModuleEnabled[miToDo].load() && bool(CreateToDoFromHook()); }

// ---- a page made a note of its own --------------------------------------------------------

std::function<void()>& TRichEditFrame::TestHookConvert() {
    static std::function<void()> Hook;
    return Hook;
}

// Needs a second page, so that the old note keeps at least one when the converted page leaves it.
bool TRichEditFrame::ConvertToNoteUpdate() const { return StripCount() > 1; }

void TRichEditFrame::ConvertToNoteExecute() {
    TNoteTab* Tab = CurrentTab();
    if (!FNote || !Tab || !ConvertToNoteUpdate()) return;
    // The save comes before the copy, since Assign below reads from the tab.
    SaveTab(false);
    TDB& DB = FNote->DB();
    TNoteList List(DB);
    List.SetDefaultidTree(FNote->idTree());
    TNote* New = List.AddNew();
    New->SetTitle(Tab->Name());
    New->SetidTree(FNote->idTree());
    // The note and its page are written together: a failure between them
    // must not leave an empty note behind, nor take the page from its note.
    TWriteTransaction tr(DB);
    New->Store(true);
    // Runs between the two stores, so a hook that throws here tests a failure halfway through the
    // transaction.
    if (auto& Hook = TestHookConvert()) Hook();
    TNoteTab* Copy = New->Tabs().AddNew();
    Copy->Assign(*Tab, false);
    Copy->SetModified(true);
    Copy->Store(true);
    tr.Commit();
    const qint64 idNew = New->idItem();
    // If the note or the page is read-only the page stays where it is, and the new note holds a
    // copy.
    if (!FNote->GetReadOnly() && !Tab->GetReadOnly()) RemoveConvertedTab(Tab);
    UpdateReadOnly();
    // The notes module shows the new note.
    if (MainViewModeHook() && MainViewModeHook()() == 3 && SelectNoteInModuleHook()) SelectNoteInModuleHook()(idNew);
}

void TRichEditFrame::RemoveConvertedTab(TNoteTab* Tab) {
    // The earlier value is put back on both ways out, so a caller that had already set the flag
    // keeps it.
    const bool WasRefreshing = OpenEditors::Refreshing;
    OpenEditors::Refreshing = true;
    try {
        const int Index = StripIndex();
        FNote->Tabs().DeleteItem(Tab, false, false);
        // Of three pages with the last one (index 2) removed, two remain and min(2, 1) selects
        // index 1.
        FillStrip(std::min(Index, int(FNote->Tabs().Count()) - 1));
        SetStripIndex(std::min(Index, int(FNote->Tabs().Count()) - 1));
    } catch (...) {
        OpenEditors::Refreshing = WasRefreshing;
        throw;
    }
    OpenEditors::Refreshing = WasRefreshing;
    RunPendingRefresh();
}
