// Whole entries and groups through the clipboard: copied as the program's
// own data beside a plain text, cut to the trash, pasted as copies
// (renamed when an equal entry exists) or put back with their ids.
#include "modules/passwords/PassFrm.h"

#include "core/db/schema/Database.h"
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
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/shell/MainForm.h"

#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QTreeView>
#include <vector>

namespace {

QString PassClipFormat() {
    return QString::fromLatin1(PassEntryClipboardFormat);
}

void PassClipStartCountdown() {
    if (auto* main = dynamic_cast<TMainForm*>(MainForm())) main->StartClearCBTimer();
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
    TPassEntryList pasted(db);
    pasted.LoadFromStream(stream);

    // Entries equal to one already here get a title of their own. Equal
    // entries have equal titles: the candidates are found by the trimmed
    // title, then compared whole.
    TPassEntryList& entries = FPassView->Entries();
    QHash<QString, QList<TPassEntry*>> equalCandidates;
    QSet<QString> titles;
    equalCandidates.reserve(entries.Count());
    titles.reserve(entries.Count() + pasted.Count());
    for (qsizetype i = 0; i < entries.Count(); ++i) {
        TPassEntry* existing = entries.Get(i);
        const QString title = existing->GetFieldByID(801);
        equalCandidates[title.trimmed()].append(existing);
        titles.insert(title);
    }
    for (qsizetype i = 0; i < pasted.Count(); ++i) {
        TPassEntry* entry = pasted.Get(i);
        const QString title = entry->GetFieldByID(801);
        const auto it = equalCandidates.constFind(title.trimmed());
        if (it == equalCandidates.constEnd()) continue;
        bool equal = false;
        for (TPassEntry* existing : *it)
            if (entry->IsEqual(*existing)) {
                equal = true;
                break;
            }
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

    TPassGroup* target = GetFocusedGroup();
    const qsizetype fieldsBefore = entries.Fields().EnabledCount();
    std::vector<TPassEntry*> copies;
    copies.reserve(size_t(pasted.Count()));
    QStringList pastedIDs;
    pastedIDs.reserve(pasted.Count());
    for (qsizetype i = 0; i < pasted.Count(); ++i) {
        TPassEntry* copy = entries.AddNew();
        copy->Assign(*pasted.Get(i), true);
        copies.push_back(copy);
        pastedIDs << QString::number(copy->idItem());
        if (target) target->AddPassEntry(pastedIDs.last());
    }
    if (entries.Fields().EnabledCount() != fieldsBefore) {
        FieldsChanged = true;
        SaveColumnsToView(PassEntriesVT->header(), *FPassView);
    }
    // The definitions and the new copies, as the list's store does, in one
    // transaction; the other entries of the list are unchanged.
    SetStatusText(GetLangStr(1005));
    InWriteTransaction(db, false, [&] {
        entries.Fields().Store(true);
        const int last = int(copies.size()) - 1;
        for (size_t i = 0; i < copies.size(); ++i) {
            copies[i]->Store(true);
            SetStatusPos(int(i), last);
        }
        if (target) target->StorePassEntries(true);
    });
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
