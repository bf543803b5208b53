/*
 * Keeps a list of pinned notes and their windows in step with the open database. Opening loads the
 * list, makes the windows, restores their groups and then subscribes to two table alerts; closing
 * saves groups and windows before everything is torn down. In between, alerts and the shell
 * trigger a comparison of ids and change times with the database, and unless forced only notes or
 * pages that differ are reloaded. A note's Tag holds its window's address, so it must be cleared
 * or carried over whenever one of the two is replaced. The functions share one process-wide state,
 * and a null note list there means there is nothing to work on.
 */
#include "modules/notes/StickyNotes.h"

#include "core/db/DBEvents.h"
#include "core/db/ItemServices.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/NoteTab.h"
#include "core/items/StickyNote.h"
#include "core/items/SyncInfo.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Modules.h"
#include "modules/notes/SleepForManager.h"
#include "modules/notes/StickFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <memory>

namespace {

const QString StickyGroupsSetting = QStringLiteral("StickyGroups");

// Notes owns the loaded notes, while DB is only borrowed. Loads survives closing and restarts at
// the next open.
struct TStickySet {
    std::unique_ptr<TStickyNoteList> Notes;
    std::unique_ptr<TSleepForManager> Sleep;
    TDatabase* DB = nullptr;
    bool Bulk = false;
    int Loads = 0;
};

TStickySet& StickySet() {
    static TStickySet set;
    return set;
}

// Clears a flag on every way out of a scope.
struct TStickyFlagGuard {
    // The destructor writes false instead of restoring an earlier value, so guards on the same
    // flag must not be nested.
    bool& Flag;
    explicit TStickyFlagGuard(bool& F) : Flag(F) { Flag = true; }
    ~TStickyFlagGuard() { Flag = false; }
};

// Both parts are needed: opening creates Sleep before Notes, and closing drops Sleep before the
// windows are saved. A refresh set off by the waking or by the saving therefore finds the set
// incomplete and returns.
bool StickySetExists() {
    return StickySet().Notes && StickySet().Sleep;
}

// Applied before the first load and again at each refresh, so a changed setting counts from the
// next load on.
void StickyApplyPrivateFilter(TStickyNoteList& List) {
    List.SetLoadPrivate(!HidePrivateInModule[miNotes]);
}

// Loads a note by id into the set; the note when it arrived.
TStickyNote* StickyLoadNote(qint64 ID) {
    TStickyNoteList& list = *StickySet().Notes;
    // Success is read from the count, and the new note is taken to be the last: 3 notes before and
    // 4 after give index 3, an unchanged count gives null. The list keeps ownership of the note.
    const qsizetype before = list.Count();
    ++StickySet().Loads;
    list.Load(ID);
    return list.Count() > before ? list.Get(list.Count() - 1) : nullptr;
}

// The order matters. Groups hold bare window pointers, so the window leaves its group first, then
// lets go of the note, and Tag is zeroed so that StickFormOf no longer hands out an address about
// to be deleted.
void StickyFreeWindow(TStickyNote* Note) {
    if (TStickForm* form = StickFormOf(Note)) {
        form->RemoveFromGroup();
        form->DropNote();
        Note->Tag = 0;
        delete form;
    }
}

// Removes a note of the set and frees it (its window must be gone).
void StickyFreeNote(TStickyNote* Note) {
    TStickyNoteList& list = *StickySet().Notes;
    const qsizetype i = list.IndexOf(Note);
    // A note that is not in the list is left untouched; otherwise the caller's pointer is dead
    // after this.
    if (i >= 0) list.Delete(i);
}

// The address is stored as an integer and cast back by StickFormOf, so Tag must not be used for
// anything else.
void StickyNewWindow(TStickyNote* Note) {
    Note->Tag = qintptr(CreateStickForm(Note));
}

// Also takes down a half-built set after a failed opening, hence the test for Notes. Windows go
// before the notes they show. Nothing is saved here; StickyNotesBeforeClose does that first.
void StickyCloseSet() {
    TStickySet& s = StickySet();
    if (s.Notes) {
        for (qsizetype i = s.Notes->Count() - 1; i >= 0; --i) StickyFreeWindow(s.Notes->Get(i));
    }
    s.Sleep.reset();
    s.Notes.reset();
    s.DB = nullptr;
}

} // namespace

TStickyNoteList* StickyNotes() {
    return StickySet().Notes.get();
}

TSleepForManager* SleepForManager() {
    return StickySet().Sleep.get();
}

bool StickyBulkActivation() {
    return StickySet().Bulk;
}

int StickyNoteLoadCount() {
    return StickySet().Loads;
}

TStickForm* StickFormOf(const TStickyNote* Note) {
    return Note ? reinterpret_cast<TStickForm*>(Note->Tag) : nullptr;
}

QList<TStickForm*> StickyForms() {
    QList<TStickForm*> out;
    if (!StickySet().Notes) return out;
    for (qsizetype i = 0; i < StickySet().Notes->Count(); ++i)
        if (TStickForm* f = StickFormOf(StickySet().Notes->Get(i))) out << f;
    return out;
}

// ---- after open, before close ------------------------------------------------------------

void StickyNotesAfterOpen() {
    TDatabase* db = MainDatabase();
    // A second open event with a set in place ends here, so neither the notes nor the alerts are
    // set up twice.
    if (!db || !db->Connected() || StickySet().Notes) return;
    TStickySet& s = StickySet();
    s.DB = db;
    s.Loads = 0;
    try {
        // Due sleepers wake here; without the set their refresh does nothing
        // and the load below finds them pinned.
        s.Sleep = std::make_unique<TSleepForManager>(*db);
        s.Notes = std::make_unique<TStickyNoteList>(*db);
        StickyApplyPrivateFilter(*s.Notes);
        s.Notes->LoadAll();
        {
            // Showing a window may activate it, and an activation would otherwise reorder the list
            // this loop is indexing.
            TStickyFlagGuard bulk(s.Bulk);
            for (qsizetype i = 0; i < s.Notes->Count(); ++i) StickyNewWindow(s.Notes->Get(i));
        }
        // Groups come before spreading: members of one group may lie exactly on each other, and
        // SpreadStickyForms leaves them there only if it knows the group.
        LoadStickyGroups();
        SpreadStickyForms();
    } catch (...) {
        StickyCloseSet();
        throw;
    }
    // Subscribed last, once the set is complete. After closing, both handlers return at their
    // StickySetExists test.
    db->AddEventAlert(QStringLiteral("NOTE"), +[] { RefreshStickyNotes(false); });
    db->AddEventAlert(QStringLiteral("NOTETAB"), +[] { StickyNoteTabsChanged(); });
}

void StickyNotesBeforeClose() {
    TStickySet& s = StickySet();
    if (!s.Notes) return;
    try {
        // The groups are read from the windows, so they are written while the windows still exist.
        SaveStickyGroups();
        // From here on StickySetExists is false, so a refresh caused by the saves below cannot
        // free notes this loop is walking.
        s.Sleep.reset();
        for (qsizetype i = 0; i < s.Notes->Count(); ++i) {
            TStickyNote* note = s.Notes->Get(i);
            if (TStickForm* form = StickFormOf(note)) {
                // A failing window is logged and the loop goes on, so the remaining ones still get
                // saved.
                try {
                    form->SaveState();
                } catch (const std::exception& e) {
                    LogDiagnosticLine(QStringLiteral("Sticky"), QStringLiteral("A sticky note could not be saved: %1")
                                                                    .arg(QString::fromUtf8(e.what())));
                }
            }
        }
    } catch (...) {
        StickyCloseSet();
        throw;
    }
    StickyCloseSet();
}

// ---- refresh -------------------------------------------------------------------------------

void RefreshStickyNotes(bool Force) {
    // Works in two passes over one query result: notes missing from it lose their windows, then
    // new or changed notes are loaded. Groups are stored first and read back at the end, because
    // windows freed on the way leave their groups.
    if (!StickySetExists()) return;
    TStickySet& s = StickySet();
    TStickyNoteList& list = *s.Notes;
    StickyApplyPrivateFilter(list);
    // Runs after success and failure alike, so the groups come back even when a refresh stops
    // halfway.
    auto closing = [&] {
        QList<TStickForm*> forms = StickyForms();
        for (qsizetype i = forms.size() - 1; i >= 0; --i) forms[i]->UpdateStOnTop();
        LoadStickyGroups();
        SpreadStickyForms();
    };
    try {
        SaveStickyGroups();
        TVexaItemInfoList infos;
        infos.Load(*s.DB, itNote, QStringLiteral("Status=0 and Sticky>=0"), true);
        QHash<qint64, TDateTime> live;
        for (qsizetype i = 0; i < infos.Count(); ++i) live.insert(infos.Get(i)->idItem, infos.Get(i)->LastChanged);
        // Backwards, since freeing a note shifts the ones after it.
        for (qsizetype i = list.Count() - 1; i >= 0; --i) {
            TStickyNote* note = list.Get(i);
            if (!live.contains(note->idItem())) {
                StickyFreeWindow(note);
                StickyFreeNote(note);
            } else if (TStickForm* form = StickFormOf(note)) {
                form->UpdateColor();
            }
        }
        for (qsizetype k = 0; k < infos.Count(); ++k) {
            const TVexaItemInfo& info = *infos.Get(k);
            TStickyNote* note = static_cast<TStickyNote*>(list.FindItem(info.idItem));
            if (!note) {
                if (TStickyNote* arrived = StickyLoadNote(info.idItem)) StickyNewWindow(arrived);
                continue;
            }
            // Equal times mean the loaded copy is current: with a copy from 10:00, a row stamped
            // 10:05 is reloaded and one stamped 10:00 is skipped.
            if (!Force && !(info.LastChanged > note->LastChanged())) continue;
            TStickForm* form = StickFormOf(note);
            // Typed text is stored first; the reload would otherwise replace it with the
            // database's version.
            if (form && form->RichViewEditModified()) form->SaveState();
            // The list's index follows the note; the window keeps its place.
            if (form) form->DropNote();
            note->Tag = 0;
            // The note may be freed only now that the window has dropped it. The window itself
            // lives on through the local pointer.
            StickyFreeNote(note);
            TStickyNote* fresh = StickyLoadNote(info.idItem);
            if (!fresh) {
                // The note can no longer be loaded, so its window has nothing left to show and
                // goes too.
                if (form) {
                    form->RemoveFromGroup();
                    delete form;
                }
                continue;
            }
            if (form) {
                // The existing window takes the fresh note instead of being closed and reopened.
                // Tag is set first, so StickFormOf already answers while LoadNote runs.
                fresh->Tag = qintptr(form);
                form->LoadNote(fresh);
            } else {
                StickyNewWindow(fresh);
            }
        }
    } catch (...) {
        closing();
        throw;
    }
    closing();
}

void StickyNoteTabsChanged() {
    if (!StickySetExists()) return;
    TStickySet& s = StickySet();
    TStickyNoteList& list = *s.Notes;
    TVexaItemInfoList pages;
    // The columns are used below as the page's idItem, its LastChanged and, as idParent, the id of
    // its note.
    pages.Load(*s.DB,
               QStringLiteral("select idNoteTab,LastChanged,idNote from NoteTabFullView where Status=0"));
    // Pages of unpinned notes are in the result above as well; this list tells them from pages of
    // a pinned note that has not been loaded yet.
    TVexaItemInfoList pinned;
    pinned.Load(*s.DB, itNote, QStringLiteral("Status=0 and Sticky>=0"), true);
    QSet<qint64> livePages;
    for (qsizetype i = 0; i < pages.Count(); ++i) livePages.insert(pages.Get(i)->idItem);
    for (qsizetype n = 0; n < list.Count(); ++n) {
        TStickyNote* note = list.Get(n);
        TStickForm* form = StickFormOf(note);
        for (qsizetype t = note->Tabs().Count() - 1; t >= 0; --t)
            if (!livePages.contains(note->Tabs().Get(t)->idItem())) {
                if (form) form->RemoveTab(int(t));
                else note->Tabs().Delete(t);
            }
    }
    for (qsizetype k = 0; k < pages.Count(); ++k) {
        const TVexaItemInfo& info = *pages.Get(k);
        TStickyNote* note = static_cast<TStickyNote*>(list.FindItem(info.idParent));
        if (!note) {
            if (pinned.IndexOfItem(info.idParent) >= 0)
                if (TStickyNote* arrived = StickyLoadNote(info.idParent)) StickyNewWindow(arrived);
            continue;
        }
        TStickForm* form = StickFormOf(note);
        TNoteTabList& tabs = note->Tabs();
        const qsizetype i = tabs.IndexOfItem(info.idItem);
        if (i < 0) {
            // A page that could not be read leaves the count unchanged and gets no tab.
            const qsizetype before = tabs.Count();
            tabs.Load(info.idItem);
            if (tabs.Count() > before && form) form->InsertTab(int(tabs.Count() - 1));
            continue;
        }
        if (!(info.LastChanged > tabs.Get(i)->LastChanged())) continue;
        tabs.Delete(i);
        // Counted after the deletion, so a successful load shows as one more. The load appends,
        // and the page is then swapped down step by step: A B C D with B changed becomes A C D B,
        // A C B D and finally A B C D.
        const qsizetype before = tabs.Count();
        tabs.Load(info.idItem);
        if (tabs.Count() > before) {
            // Back to its place.
            for (qsizetype j = tabs.Count() - 1; j > i; --j) tabs.Exchange(j, j - 1);
            if (form) form->InsertTab(int(i));
        } else if (form) {
            // No longer readable here (made private meanwhile): only its tab
            // goes, the page object is gone already.
            form->RemoveStripTab(int(i));
        }
    }
}

void ShowStickyNotes() {
    if (!StickySetExists()) return;
    // Waking precedes the refresh, which then finds the woken notes pinned and gives them windows.
    StickySet().Sleep->WakeSleeping();
    RefreshStickyNotes(false);
    // Bringing a window up activates it, which would otherwise reorder the list as if the user had
    // chosen it.
    TStickyFlagGuard bulk(StickySet().Bulk);
    for (TStickForm* form : StickyForms()) BringWindowToFront(form);
}

void SpreadStickyForms() {
    const QList<TStickForm*> forms = StickyForms();
    for (qsizetype i = 1; i < forms.size(); ++i) {
        TStickForm* form = forms[i];
        bool again = true;
        // A move restarts the comparison, since the new place may be taken as well: three equal
        // windows at 100,100 with a caption height of 20 end at 100, 120 and 140. The limit ends
        // the search in any case.
        for (int guard = 0; again && guard < 1000; ++guard) {
            again = false;
            for (qsizetype j = 0; j < forms.size(); ++j) {
                if (j == i) continue;
                TStickForm* other = forms[j];
                // Geometry includes the size, so windows sharing just a corner are left where they
                // are.
                if (other->geometry() == form->geometry() && !other->StickyGroup().contains(form)) {
                    form->move(form->x() + form->CaptionHeight(), form->y() + form->CaptionHeight());
                    again = true;
                    break;
                }
            }
        }
    }
}

// ---- groups ------------------------------------------------------------------------------------

void SaveStickyGroups() {
    if (!StickySet().Notes || !StickySet().DB) return;
    QStringList lines;
    QSet<qint64> written;
    for (TStickForm* form : StickyForms()) {
        // A group is written by a member that is not fully transparent, with its own id in front.
        // The group contains that window too, so notes 5 and 7 with 5 showing give "5,5,7".
        // Marking the members keeps a second one from writing the same group again.
        if (form->Opacity() == 0 || form->StickyGroup().size() < 2 || written.contains(form->NoteID())) continue;
        QStringList ids{QString::number(form->NoteID())};
        for (TStickForm* member : form->StickyGroup()) {
            ids << QString::number(member->NoteID());
            written.insert(member->NoteID());
        }
        lines << ids.join(u',');
    }
    WriteParam2(*StickySet().DB, StickyGroupsSetting, lines.join(QStringLiteral("\r\n")), 0);
}

void LoadStickyGroups() {
    if (!StickySet().Notes || !StickySet().DB) return;
    TStickyNoteList& list = *StickySet().Notes;
    const QString text = ReadParam2(*StickySet().DB, StickyGroupsSetting, 0);
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        QList<qint64> ids;
        for (const QString& part : line.split(u',')) ids << part.trimmed().toLongLong();
        // Drops ids that are not in the set, and text that parses to 0, from the end so that the
        // indexes stay valid. If the leading id is gone, the first remaining member takes its
        // place: "5,5,7" without note 5 becomes 7,7.
        for (qsizetype i = ids.size() - 1; i >= 0; --i) {
            if (list.FindItem(ids[i]) && ids[i] != 0) continue;
            if (i == 0 && ids.size() >= 2) ids[0] = ids[1];
            else ids.removeAt(i);
        }
        if (ids.isEmpty()) continue;
        const qint64 visible = ids.takeFirst();
        if (visible == 0) continue;
        QList<TStickForm*> members;
        for (qint64 id : ids)
            if (TStickForm* f = StickFormOf(static_cast<TStickyNote*>(list.FindItem(id)))) members << f;
        // Members get the whole list, themselves included, which is the form SaveStickyGroups
        // counts on.
        for (TStickForm* f : members) f->StickyGroup() = members;
        if (TStickForm* shown = StickFormOf(static_cast<TStickyNote*>(list.FindItem(visible)))) {
            if (!members.contains(shown)) continue;
            shown->UpdateGroupTitle();
        }
    }
}

void StickyWriteTransaction(TDB& DB, const std::function<void()>& Body) {
    {
        TWriteTransaction write(DB);
        Body();
        write.Commit();
    }
}

// ---- registration ----------------------------------------------------------------------------

namespace {

// The sticky-note windows as the main window asks them.
class TStickyNotesShell final : public IStickyNotesShell {
public:
    // The leading :: is needed: inside the class the plain name means this method, which would
    // then call itself without end.
    void ShowStickyNotes() override { ::ShowStickyNotes(); }
    void RefreshStickyNotes(bool Force) override { ::RefreshStickyNotes(Force); }
    // The refresh may add or refill windows after its own colour pass, so all of them are
    // recoloured once more.
    void StickyNotesThemeChanged() override {
        ::RefreshStickyNotes(false);
        for (TStickForm* form : StickyForms()) form->UpdateColor();
    }
};

// Registered by address, so it needs static lifetime.
TStickyNotesShell StickyNotesShell;

} // namespace

void InstallStickyNotes() {
    TDBEvents::RegisterEvent(dbeAfterOpen, &StickyNotesAfterOpen);
    TDBEvents::RegisterEvent(dbeBeforeClose, &StickyNotesBeforeClose);
    RegisterShellInterface<IStickyNotesShell>(&StickyNotesShell);
}
