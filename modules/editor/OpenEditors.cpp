#include "modules/editor/OpenEditors.h"

#include "core/db/schema/Database.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncInfo.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/MainServices.h"

#include <algorithm>
#include <memory>
#include <set>

namespace OpenEditors {
bool Refreshing = false;
bool RefreshPending = false;

namespace {
std::unique_ptr<std::vector<TRichEditFrame*>> OpenEditorsList;
TDatabase* OpenEditorsRegisteredOn = nullptr;
} // namespace

std::recursive_mutex& Lock() {
    static std::recursive_mutex M;
    return M;
}

std::vector<TRichEditFrame*>* List() {
    return OpenEditorsList.get();
}

void Add(TRichEditFrame* Frame) {
    std::lock_guard G(Lock());
    if (!OpenEditorsList) OpenEditorsList = std::make_unique<std::vector<TRichEditFrame*>>();
    if (std::find(OpenEditorsList->begin(), OpenEditorsList->end(), Frame) == OpenEditorsList->end())
        OpenEditorsList->push_back(Frame);
}

void Remove(TRichEditFrame* Frame) {
    std::lock_guard G(Lock());
    if (!OpenEditorsList) return;
    std::erase(*OpenEditorsList, Frame);
}

TDB* MainConnection() {
    return MainDatabase();
}

void RegisterEvent(TDatabase* DB) {
    // The database keeps one registration per procedure and forgets them
    // when it closes, so asking at every first load of a note keeps exactly
    // one, also after the database was closed and opened again.
    if (!DB) return;
    OpenEditorsRegisteredOn = DB;
    DB->AddEventAlert(QStringLiteral("NOTETAB"), &RefreshOpenEditors);
}

void Free() {
    std::lock_guard G(Lock());
    if (OpenEditorsList) OpenEditorsList->clear();
    OpenEditorsList.reset();
    OpenEditorsRegisteredOn = nullptr;
}
} // namespace OpenEditors

bool AnyEditorLoading() {
    std::lock_guard G(OpenEditors::Lock());
    auto* L = OpenEditors::List();
    if (!L) return false;
    for (TRichEditFrame* F : *L)
        if (F->FLinksLoading > 0) return true;
    return false;
}

void RunPendingRefresh() {
    using namespace OpenEditors;
    if (!RefreshPending || Refreshing) return;
    TDatabase* DB = MainDatabase();
    if (List() && DB && !DB->Locked())
        RefreshOpenEditors();
    else
        RefreshPending = false;
}

namespace {

// 1 ms as a fraction of a day.
constexpr double OpenEditorsStampTolerance = 1.0 / 86400000.0;

int OpenEditorsSelectedIndex(TNote& Note) {
    const TNoteTabList& Tabs = Note.Tabs();
    for (qsizetype i = 0; i < Tabs.Count(); ++i)
        if (Tabs.Get(i)->idItem() == Note.SelectedTab()) return int(i);
    return 0;
}

qsizetype OpenEditorsTabIndexOf(TNoteTabList& Tabs, qint64 ID) {
    for (qsizetype i = 0; i < Tabs.Count(); ++i)
        if (Tabs.Get(i)->idItem() == ID) return i;
    return -1;
}

void OpenEditorsRefreshLocked(const std::vector<TRichEditFrame*>& Frames) {
    std::vector<TRichEditFrame*> Showing;
    std::set<qint64> NoteIDs;
    for (TRichEditFrame* F : Frames)
        if (F->FNote) {
            Showing.push_back(F);
            NoteIDs.insert(F->FNote->idItem());
        }
    if (Showing.empty()) return;
    QStringList IDs;
    for (qint64 ID : NoteIDs) IDs << QString::number(ID);
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    TVexaItemInfoList Records;
    Records.Load(*DB,
                 QStringLiteral("select idNoteTab, LastChanged, idNote from NoteTabFullView where Status=0 and "
                                "idNote in (%1)")
                     .arg(IDs.join(u',')));

    // Removed tabs.
    for (TRichEditFrame* F : Showing) {
        TNoteTabList& Tabs = F->FNote->Tabs();
        const int Current = F->StripIndex();
        const bool Equal = F->StripCount() == Tabs.Count();
        int Before = 0;
        bool Removed = false;
        for (qsizetype i = Tabs.Count() - 1; i >= 0; --i) {
            TNoteTab* T = Tabs.Get(i);
            const qsizetype R = Records.IndexOfItem(T->idItem());
            if (R >= 0 && Records.Get(R)->idParent == F->FNote->idItem()) continue;
            Tabs.Delete(i);
            Removed = true;
            if (Current >= i) ++Before;
        }
        if (!Equal)
            F->RebuildTabs(OpenEditorsSelectedIndex(*F->FNote));
        else if (Removed)
            F->RebuildTabs(Current < 0 ? -1 : std::max(Current - Before, 0));
    }

    // Added and changed tabs.
    for (qsizetype r = 0; r < Records.Count(); ++r) {
        const TVexaItemInfo& Rec = *Records.Get(r);
        for (TRichEditFrame* F : Showing) {
            if (!F->FNote || F->FNote->idItem() != Rec.idParent) continue;
            TNoteTabList& Tabs = F->FNote->Tabs();
            const qsizetype At = OpenEditorsTabIndexOf(Tabs, Rec.idItem);
            if (At < 0) {
                Tabs.Load(Rec.idItem);
                const qsizetype New = OpenEditorsTabIndexOf(Tabs, Rec.idItem);
                if (New < 0) continue;
                if (F->TabMatchesFind(*Tabs.Get(New))) {
                    F->UpdateStripTab(int(New));
                } else {
                    Tabs.Delete(New);
                }
                continue;
            }
            TNoteTab* T = Tabs.Get(At);
            if (double(Rec.LastChanged) - double(T->LastChanged()) <= OpenEditorsStampTolerance) continue;
            const bool OnScreen = F->StripIndex() == int(At);
            Tabs.Delete(At);
            Tabs.Load(Rec.idItem);
            const qsizetype Again = OpenEditorsTabIndexOf(Tabs, Rec.idItem);
            if (Again < 0) continue;
            for (qsizetype k = Again; k > At; --k) Tabs.Exchange(k, k - 1);
            F->UpdateStripTab(int(At));
            if (OnScreen) F->TabsTCChange();
        }
    }

    for (TRichEditFrame* F : Showing) {
        if (!F->FNote) continue;
        if (F->StripCount() != F->FNote->Tabs().Count()) F->RebuildTabs(OpenEditorsSelectedIndex(*F->FNote));
    }
    for (TRichEditFrame* F : Showing) {
        if (!F->FNote) continue;
        if (F->StripIndex() < 0 && F->FNote->Tabs().Count() > 0)
            F->SetStripIndex(OpenEditorsSelectedIndex(*F->FNote));
    }
}

} // namespace

void RefreshOpenEditors() {
    using namespace OpenEditors;
    if (!List()) return;
    if (Refreshing || AnyEditorLoading()) {
        RefreshPending = true;
        return;
    }
    RefreshPending = false;
    Refreshing = true;
    try {
        std::lock_guard G(Lock());
        // A copy: a tab load may run events that change the list.
        const std::vector<TRichEditFrame*> Frames = *List();
        OpenEditorsRefreshLocked(Frames);
    } catch (...) {
        Refreshing = false;
        throw;
    }
    Refreshing = false;
    RunPendingRefresh();
}
