#include "sync/android/AndroidServerExt.h"

#include "core/platform/VexaError.h"
#include "core/utils/XMLDocument.h"
#include "sync/android/AndroidCipher.h"
#include "sync/framework/PhoneFieldCipher.h"
#include "sync/android/AndroidNotes.h"
#include "sync/android/AndroidPasswords.h"
#include "sync/android/AndroidTasks.h"
#include "sync/android/AndroidVexaContact.h"
#include "sync/android/AndroidVexaEvent.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

QByteArray CipherTable() { return QByteArray(AndroidCipherTable, int(sizeof(AndroidCipherTable) - 1)); }

} // namespace

// -- TAnSItemList -------------------------------------------------------------

void TAnSItemList::CountID(qint64 ID, int Delta) {
    auto it = FCount.find(ID);
    if (it == FCount.end()) {
        if (Delta > 0) FCount.insert(ID, Delta);
        return;
    }
    *it += Delta;
    if (*it <= 0) FCount.erase(it);
}

qint32 TAnSItemList::Add(std::unique_ptr<TAnSVexaBaseItem> Item) {
    Item->FList = this;
    CountID(Item->ID(), 1);
    if (!FIndexDirty && !FFirstByID.contains(Item->ID())) FFirstByID.insert(Item->ID(), Item.get());
    FItems.push_back(std::move(Item));
    return qint32(FItems.size() - 1);
}

void TAnSItemList::Clear() {
    for (auto& p : FItems) p->FList = nullptr;
    FItems.clear();
    FFirstByID.clear();
    FCount.clear();
    FIndexDirty = false;
}

void TAnSItemList::IDChanged(TAnSVexaBaseItem* Item, qint64 Old) {
    CountID(Old, -1);
    CountID(Item->ID(), 1);
    if (FIndexDirty) return;
    if (FFirstByID.value(Old) == Item || FFirstByID.contains(Item->ID())) FIndexDirty = true;
    else FFirstByID.insert(Item->ID(), Item);
}

TAnSVexaBaseItem* TAnSItemList::FirstWithID(qint64 ID) const {
    if (FIndexDirty) {
        FFirstByID.clear();
        for (const auto& p : FItems)
            if (!FFirstByID.contains(p->ID())) FFirstByID.insert(p->ID(), p.get());
        FIndexDirty = false;
    }
    return FFirstByID.value(ID);
}

qsizetype TAnSItemList::IndexOf(const TAnSVexaBaseItem* Item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Item) return qsizetype(i);
    return -1;
}

void TAnSItemList::Remove(const TAnSVexaBaseItem* Item) {
    const qsizetype i = IndexOf(Item);
    if (i < 0) return;
    if (FFirstByID.value(Item->ID()) == Item) FIndexDirty = true;
    CountID(Item->ID(), -1);
    FItems[size_t(i)]->FList = nullptr;
    FItems.erase(FItems.begin() + i);
}

TAnSVexaBaseItem* TAnSItemList::LastWithID(qint64 ID) const {
    // Held once: the first is the last.
    const int n = FCount.value(ID);
    if (n == 0) return nullptr;
    if (n == 1) return FirstWithID(ID);
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if ((*it)->ID() == ID) return it->get();
    return nullptr;
}

void TAnSItemList::Reorder(const std::vector<size_t>& Order) {
    std::vector<std::unique_ptr<TAnSVexaBaseItem>> items;
    items.reserve(FItems.size());
    for (size_t i : Order) items.push_back(std::move(FItems[i]));
    FItems = std::move(items);
    FIndexDirty = true;
}

void TAnSItemList::Move(qsizetype From, qsizetype To) {
    if (From == To || From < 0 || To < 0 || From >= Count() || To >= Count()) return;
    auto item = std::move(FItems[size_t(From)]);
    FItems.erase(FItems.begin() + From);
    FItems.insert(FItems.begin() + To, std::move(item));
    // The first record of an identifier may have changed places with a later one.
    FIndexDirty = true;
}

std::unique_ptr<TAnSVexaBaseItem> TAndroidServerExt::NewDetachedRecord(TAnSKind Kind) {
    switch (Kind) {
    case akVexaCategory: return TAnSVexaCategory::NewDetached(this);
    case akVexaEvent: return TAnSVexaEvent::NewDetached(this);
    case akVexaContGroup: return TAnSVexaContGroup::NewDetached(this);
    case akVexaContact: return TAnSVexaContact::NewDetached(this);
    case akVexaContFieldType: return TAnSVexaContFieldType::NewDetached(this);
    case akTaskFieldType: return TAnSTaskFieldType::NewDetached(this);
    case akPassFieldType: return TAnSPassFieldType::NewDetached(this);
    case akAttachment: return TAnSAttachment::NewDetached(this);
    case akTaskList: return TAnSTaskList::NewDetached(this);
    case akTask: return TAnSTask::NewDetached(this);
    case akPassGroup: return TAnSPassGroup::NewDetached(this);
    case akPassword: return TAnSPassword::NewDetached(this);
    case akNoteTree: return TAnSNoteTree::NewDetached(this);
    case akNote: return TAnSNote::NewDetached(this);
    case akKindCount: break;
    }
    return nullptr;
}

// -- TAndroidServerExt --------------------------------------------------------

TAndroidServerExt::TAndroidServerExt() {
    OnCategoryDropped = [this](qint64 CategoryID, bool Confirmed) { AnSEventsCategoryDropped(*this, CategoryID, Confirmed); };
}

TAndroidServerExt::~TAndroidServerExt() {
    // The pending entries point into the lists: they go first, then the
    // lists in the reverse order of their declaration.
    for (auto& p : FPending) p.clear();
    FPendingSheets.clear();
    for (int k = akKindCount - 1; k >= 0; --k) FLists[k].Clear();
}

TAnSFamily TAndroidServerExt::FamilyOf(TAnSKind Kind) {
    switch (Kind) {
    case akTaskList:
    case akTaskFieldType:
    case akTask: return afTasks;
    case akPassGroup:
    case akPassFieldType:
    case akPassword: return afPasswords;
    case akNoteTree:
    case akNote: return afNotes;
    case akVexaCategory:
    case akVexaEvent: return afVexaCalendar;
    case akVexaContGroup:
    case akVexaContFieldType:
    case akVexaContact: return afVexaContacts;
    case akAttachment:
    case akKindCount: break;
    }
    return afAttachments;
}

qint32 TAndroidServerExt::AddRecord(std::unique_ptr<TAnSVexaBaseItem> Record) {
    const TAnSKind kind = Record->Kind();
    return FLists[kind].Add(std::move(Record));
}

void TAndroidServerExt::RemoveRecord(TAnSVexaBaseItem* Record) {
    if (!Record) return;
    // A pending entry must not outlive its record.
    auto& pending = FPending[FamilyOf(Record->Kind())];
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->second == Record) it = pending.erase(it);
        else ++it;
    }
    FLists[Record->Kind()].Remove(Record);
}

void TAndroidServerExt::ForgetSheet(const TAnSNoteSheet* Sheet) {
    for (auto it = FPendingSheets.begin(); it != FPendingSheets.end();) {
        if (it->second == Sheet) it = FPendingSheets.erase(it);
        else ++it;
    }
}

void TAndroidServerExt::ForgetSheetsOf(const TAnSNote* Note) {
    for (auto it = FPendingSheets.begin(); it != FPendingSheets.end();) {
        if (it->second->Note() == Note) it = FPendingSheets.erase(it);
        else ++it;
    }
}

TAnSVexaCategory* TAndroidServerExt::VexaCategoryWithID(qint64 ID) const {
    return static_cast<TAnSVexaCategory*>(FLists[akVexaCategory].FirstWithID(ID));
}

TAnSAttachment* TAndroidServerExt::FindAttachmentByID(qint64 ID) const {
    return static_cast<TAnSAttachment*>(FLists[akAttachment].FirstWithID(ID));
}

TAnSTaskList* TAndroidServerExt::GetTaskList(qsizetype Index) const { return FLists[akTaskList].Get<TAnSTaskList>(Index); }
TAnSTask* TAndroidServerExt::GetTask(qsizetype Index) const { return FLists[akTask].Get<TAnSTask>(Index); }
TAnSPassGroup* TAndroidServerExt::GetPassGroup(qsizetype Index) const { return FLists[akPassGroup].Get<TAnSPassGroup>(Index); }
TAnSPassword* TAndroidServerExt::GetPassword(qsizetype Index) const { return FLists[akPassword].Get<TAnSPassword>(Index); }
TAnSNoteTree* TAndroidServerExt::GetNoteTree(qsizetype Index) const { return FLists[akNoteTree].Get<TAnSNoteTree>(Index); }
TAnSNote* TAndroidServerExt::GetNote(qsizetype Index) const { return FLists[akNote].Get<TAnSNote>(Index); }
TAnSVexaEvent* TAndroidServerExt::GetVexaEvents(qsizetype Index) const { return FLists[akVexaEvent].Get<TAnSVexaEvent>(Index); }
TAnSVexaContGroup* TAndroidServerExt::GetVexaContGroups(qsizetype Index) const {
    return FLists[akVexaContGroup].Get<TAnSVexaContGroup>(Index);
}
TAnSVexaContact* TAndroidServerExt::GetVexaContact(qsizetype Index) const {
    return FLists[akVexaContact].Get<TAnSVexaContact>(Index);
}
TAnSTask* TAndroidServerExt::TaskWithID(qint64 ID) const { return static_cast<TAnSTask*>(FLists[akTask].FirstWithID(ID)); }
TAnSPassword* TAndroidServerExt::PasswordWithID(qint64 ID) const {
    return static_cast<TAnSPassword*>(FLists[akPassword].FirstWithID(ID));
}
TAnSNote* TAndroidServerExt::NoteWithID(qint64 ID) const { return static_cast<TAnSNote*>(FLists[akNote].FirstWithID(ID)); }
TAnSVexaEvent* TAndroidServerExt::VexaEventWithID(qint64 ID) const {
    return static_cast<TAnSVexaEvent*>(FLists[akVexaEvent].FirstWithID(ID));
}
TAnSVexaContact* TAndroidServerExt::VexaContactWithID(qint64 ID) const {
    return static_cast<TAnSVexaContact*>(FLists[akVexaContact].FirstWithID(ID));
}
TAnSVexaContGroup* TAndroidServerExt::FindVexaContGroupByID(qint64 ID) const {
    return static_cast<TAnSVexaContGroup*>(FLists[akVexaContGroup].FirstWithID(ID));
}

void TAndroidServerExt::BatchStore(TAnSFamily Family, bool ClearErrors) {
    if (OnBatchStore) OnBatchStore(Family, ClearErrors);
    else BatchStoreFamily(Family, ClearErrors);
}

void TAndroidServerExt::Start(const QString& SyncDeviceUUID) {
    TAndroidServer::Start(SyncDeviceUUID);
    FMasterPasswordChecked = false;
    FMasterPassword.clear();
    FNotSetMasterPass = false;
}

void TAndroidServerExt::SendVersionInfo() {
    if (!ClientConnected()) throw EVexaError(QStringLiteral("No client connected"));
    auto doc = NewCommandDocument(4, 7);
    TXMLNode* root = doc->DocumentElement();
    root->AddChild(QStringLiteral("vexaWinVersion"))->SetText(FVexaWinVersion);
    root->AddChild(QStringLiteral("syncAttachments"))->SetText(FDontSyncAttachments ? QStringLiteral("0") : QStringLiteral("1"));
    SendCommand(doc->SaveToXML());
}

QString TAndroidServerExt::FullLogText(const QString& Text) const {
    // The type as the parse reads it (one byte); a text that does not scan
    // is scrubbed all the same.
    int type = 255, id = -1;
    try {
        ScanEnvelope(Text, type, id);
        type = quint8(type);
    } catch (const std::exception&) {
        type = 11;
    }
    if (type != 11 && type != 13) return Text;
    // Each element of these names that holds text, whatever the form of the
    // text (character data, references, CDATA, comments between) and however
    // its tags are spaced; a record element holding child elements is not one.
    static const QRegularExpression Secret(
        QStringLiteral("<(checkText|username|password|url|notes)(\\s[^>]*)?>"
                       "(?:[^<]++|<!\\[CDATA\\[.*?\\]\\]>|<!--.*?-->)*+</\\1\\s*>"),
        QRegularExpression::DotMatchesEverythingOption);
    QString out = Text;
    out.replace(Secret, QStringLiteral("<\\1>***</\\1>"));
    return out;
}

// -- Master password ----------------------------------------------------------

void TAndroidServerExt::SetMasterPassword(const QString& Value) {
    if (Value == FMasterPassword) return;
    FMasterPassword = Value;
    FMasterPasswordChecked = false;
}

bool TAndroidServerExt::CheckMasterPassword(const QString& CheckText) {
    const QString phrase = QString::fromLatin1(AndroidCheckPhrase);
    for (;;) {
        FMasterPasswordChecked = Decrypt(FMasterPassword, CheckText) == phrase;
        if (FMasterPasswordChecked) return true;
        if (!OnWrongMasterPassword) throw EVexaError(QStringLiteral("Wrong password"));
        OnWrongMasterPassword(this);
        if (FMasterPassword.isEmpty()) return false;
    }
}

QString TAndroidServerExt::Encrypt(const QString& Password, const QString& Decrypted) const {
    return PhoneFieldEncrypt(CipherTable(), Password.toUtf8(), Decrypted);
}

QString TAndroidServerExt::Decrypt(const QString& Password, const QString& Encrypted) const {
    return PhoneFieldDecrypt(CipherTable(), Password.toUtf8(), Encrypted);
}
