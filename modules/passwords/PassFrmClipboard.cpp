// Whole entries and groups through the clipboard: copied as the program's
// own data beside a plain text, cut to the trash, pasted as copies
// (renamed when an equal entry exists) or put back with their ids.
#include "modules/passwords/PassFrm.h"

#include "core/db/schema/Database.h"
#include "core/db/DB.h"
#include "core/items/ItemOperations.h"
#include "core/items/ItemWrites.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/items/WriteTransaction.h"
#include "core/utils/Clipboard.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/passwords/PassGroupsTree.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/shell/MainWindow.h"

#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QTreeView>
#include <optional>
#include <vector>

namespace {

QString PassClipFormat() {
    return QString::fromLatin1(PassEntryClipboardFormat);
}

void PassClipStartCountdown() {
    if (auto* main = ShellMainWindow()) main->StartClearCBTimer();
}

} // namespace

bool TPasswordsForm::CopyToClipboard() {
    TDB& db = FPassView->DB();
    TPassGroupList groups(db);
    TPassEntryList entries(db);
    const bool groupSide = GroupsSideActive();
    if (groupSide) {
        const QString selected = GetGroupSelection();
        groups.Load(selected);
        entries.LoadGroups(selected);
    } else {
        entries.Load(GetPassSelection(false));
    }
    const QString text = (groups.GetFullText() + QStringLiteral("\r\n\r\n") + entries.GetFullText()).trimmed();
    // The text carries the secrets too: it is put as a secret.
    SetClipboardText(text, true, true);
    if (groupSide) {
        // The data holds every group below the selected ones, parents first,
        // with all their members.
        const QString all = GetGroupSelectionList(0).join(u',');
        groups.Load(all);
        groups.SortByLevel(false);
        entries.LoadGroups(all);
    }
    groups.LoadAttachments(true);
    entries.LoadAttachments(true);
    entries.LoadNonTextLinks();
    TMemoryStream stream;
    groups.StoreToStream(stream);
    entries.StoreToStream(stream);
    return PutClipboardData(stream.Data(), PassClipFormat(), false, true);
}

void TPasswordsForm::CopyMIClick() {
    if (EditCopy()) return;
    if (!CopyUpdate(true)) return;
    CopyToClipboard();
    // The copied entries carry their passwords.
    PassClipStartCountdown();
}

void TPasswordsForm::CutMIClick() {
    if (EditCut()) return;
    if (!DeleteUpdate()) return;
    if (!CopyToClipboard()) return;
    if (GroupsSideActive()) {
        // Groups have no trash: they go for good, their entries stay.
        const QString ids = GetGroupSelectionList(2).join(u',');
        FGrView->Groups().DeleteItems(ids, false, false);
        GroupsChanged = true;
        FGroups->FGrSelectedID.clear();
        FGroups->LoadGroupsTree();
    } else {
        // To the trash, not for good: the clipboard copy is cleared by the
        // countdown, and the entries must not be lost with it.
        DeleteEntries(GetPassSelection(true), true);
    }
    LoadPassEntries(QString(), false);
    PassClipStartCountdown();
}

void TPasswordsForm::PasteMIClick() {
    if (EditPaste()) return;
    const QByteArray data = GetClipboardData(PassClipFormat());
    if (data.isEmpty()) return;
    TDB& db = FPassView->DB();
    TMemoryStream stream(data);
    // Both lists are read whole before anything is stored: damaged data
    // raises here and changes nothing.
    TPassGroupList groups(db);
    groups.LoadFromStream(stream);
    // The entries are read straight into the window's list, after those
    // already there: damaged data raises before any is added.
    TPassEntryList& entries = FPassView->Entries();
    const qsizetype before = entries.Count();
    const qsizetype fieldsBefore = entries.Fields().EnabledCount();
    // The copies are new items: the undo stack records them as one added
    // group after storing, not each change and store of each.
    struct TQuietHooks {
        TListenerList::TSuspend Change;
        TListenerList::TSuspend Store;
        explicit TQuietHooks(TPassEntryList& L) : Change(L.OnBeforeChange), Store(L.OnStore) {}
    };
    std::optional<TQuietHooks> quiet;
    quiet.emplace(entries);
    // When the list is in the view's order, only the copies need placing.
    const bool sorted = FSortSignature != 0 && EntriesSortSignature() == FSortSignature;
    entries.AppendFromStream(stream);

    // Entries equal to one already here get a title of their own. Equal
    // entries have equal titles: the candidates are found by the trimmed
    // title, then compared whole.
    // The entries share the list's definitions: the title's place is
    // looked up once.
    const qsizetype titleAt = entries.Fields().IndexOfField(801, false);
    // Only entries titled like a copy can be equal to one, and a title made
    // for a copy ends with ")": the maps hold those of the list alone, not
    // every entry of a large list.
    QSet<QString> pastedKeys;
    pastedKeys.reserve(entries.Count() - before);
    for (qsizetype i = before; i < entries.Count(); ++i) pastedKeys.insert(entries.Get(i)->GetField(titleAt).trimmed());
    QMultiHash<QString, TPassEntry*> equalCandidates;
    QSet<QString> titles;
    // The walk reads one value of each entry, every one in memory of its
    // own: the entry, its values and the title's text are asked for a few
    // entries ahead, so that reading one entry does not wait on the memory.
    constexpr qsizetype ahead = 8;
    for (qsizetype i = 0; i < before; ++i) {
        if (i + 3 * ahead < before) __builtin_prefetch(&entries.Get(i + 3 * ahead)->PlainValues());
        if (i + 2 * ahead < before) {
            const QStringList& values = entries.Get(i + 2 * ahead)->PlainValues();
            if (titleAt >= 0 && titleAt < values.size()) __builtin_prefetch(values.constData() + titleAt);
        }
        if (i + ahead < before) {
            const QStringList& values = entries.Get(i + ahead)->PlainValues();
            if (titleAt >= 0 && titleAt < values.size()) __builtin_prefetch(values.constData()[titleAt].constData());
        }
        TPassEntry* existing = entries.Get(i);
        const QStringList& values = existing->PlainValues();
        const QString title = titleAt >= 0 && titleAt < values.size() ? values[titleAt] : QString();
        if (title.endsWith(u')')) titles.insert(title);
        const QString key = title.trimmed();
        if (pastedKeys.contains(key)) equalCandidates.insert(key, existing);
    }
    TPassGroup* target = GetFocusedGroup();
    std::vector<TPassEntry*> copies;
    copies.reserve(size_t(entries.Count() - before));
    QStringList pastedIDs;
    pastedIDs.reserve(entries.Count() - before);
    for (qsizetype i = before; i < entries.Count(); ++i) {
        TPassEntry* entry = entries.Get(i);
        copies.push_back(entry);
        pastedIDs << QString::number(entry->idItem());
        const QString title = entry->GetField(titleAt);
        const QString key = title.trimmed();
        bool equal = false;
        for (auto it = equalCandidates.constFind(key); it != equalCandidates.constEnd() && it.key() == key && !equal; ++it)
            equal = entry->IsEqual(**it);
        if (!equal) continue;
        const QString titleHTML = entry->GetFieldByIDHTML(801);
        for (int n = 1;; ++n) {
            const QString candidate = QStringLiteral("%1 (%2 %3)").arg(title, GetLangStr(114)).arg(n);
            if (titles.contains(candidate)) continue;
            entry->SetFieldByIDHTML(801, QStringLiteral("%1 (%2 %3)").arg(titleHTML, GetLangStr(114)).arg(n));
            titles.insert(candidate);
            break;
        }
    }
    if (entries.Fields().EnabledCount() != fieldsBefore) {
        FieldsChanged = true;
        SaveColumnsToView(PassEntriesVT->header(), *FPassView);
    }
    // The definitions and the new copies, as the list's store does, in one
    // transaction; the other entries of the list are unchanged.
    SetStatusText(GetLangStr(1005));
    QList<qint64> joining;
    try {
        InWriteTransaction(db, false, [&] {
            entries.Fields().Store(true);
            const int last = int(copies.size()) - 1;
            for (size_t i = 0; i < copies.size(); ++i) {
                copies[i]->Store(true);
                if (i % 64 == 0 || int(i) == last) SetStatusPos(int(i), last);
            }
            // The copies join the focused group: only their member rows are
            // written, not the group's whole list again.
            if (target) {
                const QStringList& members = target->GetPassEntries();
                const QSet<QString> present(members.cbegin(), members.cend());
                joining.clear();
                for (const QString& id : pastedIDs)
                    if (!present.contains(id)) joining << id.toLongLong();
                AddGroupMembers(db, target->idItem(), joining);
                TouchItem(db, target->idItem(), true);
            }
        });
    } catch (...) {
        // Nothing was stored: the window does not keep copies that are not.
        while (entries.Count() > before) entries.Delete(entries.Count() - 1);
        throw;
    }
    if (target) target->MembersWritten(joining);
    quiet.reset();
    if (sorted) {
        FPassView->SortNewRows(before);
        FSortSignature = EntriesSortSignature();
    }
    if (PassUndoStack) PassUndoStack->AddItems(pastedIDs.join(u','), entries, TItemAction::iaAdd);
    LoadPassEntries(pastedIDs.join(u','), true);

    if (GroupsSideActive() && !groups.IsEmpty()) {
        TPassGroupList& own = FGrView->Groups();
        QStringList groupIDs;
        for (qsizetype i = 0; i < groups.Count(); ++i) {
            TPassGroup* from = groups.Get(i);
            TPassGroup* copy = own.AddNew();
            copy->Assign(*from, true);
            copy->AddPassEntries(from->GetPassEntries().join(u','));
            groupIDs << QString::number(copy->idItem());
        }
        FGroups->FGrSelectedID = groupIDs;
        own.Store(false);
        FGroups->LoadGroupsTree();
    }
}

bool TPasswordsForm::PasteUpdate() const {
    if (ModuleTreeFocused()) return !GetClipboardData(PassClipFormat()).isEmpty();
    return EditCanPaste();
}

void TPasswordsForm::CopyLinkExecute() {
    CopySelectedLinks(GroupsSideActive() ? static_cast<QTreeView*>(GroupsVT) : static_cast<QTreeView*>(PassEntriesVT),
                      true);
}
