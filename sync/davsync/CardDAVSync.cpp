#include "sync/davsync/CardDAVSync.h"

#include "sync/dav/TrustedCertificate.h"
#include "sync/davsync/CalDAVSyncCommon.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UIValues.h"
#include "core/formats/VCardMapping.h"
#include "core/formats/VCardSlots.h"
#include "sync/dav/CDAddressbook.h"
#include "sync/dav/CalDAVUtils.h"
#include "sync/dav/IdWebDAV.h"
#include "sync/davsync/CalDAVSyncCommon.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/framework/SynchrThread.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace {

using CloudSync::TItemInfo;

qint64 CardKey(const TCDContact& Card) {
    return TextHash64(Card.UID);
}

TVCardMappingOptions Options(const TCardDAVRunLists& Lists, bool Scratch) {
    TVCardMappingOptions o;
    o.Scratch = Scratch;
    o.Log = Lists.Log;
    return o;
}

// The address book's batch: the keys of the cards whose own request failed
// and the error text. A refused (403) card is skipped with a log line; the
// run goes on.
Reconcile::TBatchResult SendBook(TCDAddressbook& Book) {
    Reconcile::TBatchResult result;
    try {
        Book.BatchStore(10);
        return result;
    } catch (const std::exception& e) {
        static const QRegularExpression refused(QStringLiteral("(^|\\D)403(\\D|$)"));
        QString errors;
        for (qsizetype i = 0; i < Book.ContactCount(); ++i) {
            TCDContact* c = Book.GetContact(i);
            if (c->StoreError.isEmpty() || c->StoreError == QLatin1String("OK")) continue;
            result.Failed.insert(CardKey(*c));
            if (refused.match(c->StoreError.section(QStringLiteral("\r\n"), 1)).hasMatch())
                AddLog(QStringLiteral("Skipped (403): ") + c->FormattedName);
            else if (c->StoreError.contains(QStringLiteral(" 412 ")))
                errors += QStringLiteral("\r\nContact [") + c->FormattedName + QStringLiteral("]: ") + GetLangStr(5801);
            else
                errors += QStringLiteral("\r\nContact [") + c->FormattedName + QStringLiteral("]: ") +
                          c->StoreError.section(QStringLiteral("\r\n"), 1);
            c->StoreError.clear();
            c->ResetBatchStoring();
        }
        if (!errors.isEmpty())
            result.Error = QStringLiteral("Errors during sync:") + errors;
        else if (result.Failed.isEmpty())
            result.Error = QString::fromUtf8(e.what());
        return result;
    }
}

// The local-to-server converters, keeping the card's UID (its remote key)
// and marking the card for the batch.
void ContactOut(TContact& Contact, TCDContact& Card, int SyncType, const TCardDAVRunLists& Lists) {
    const QString uid = Card.UID;
    ContactToVCard(Contact, Card, SyncType, Options(Lists, false));
    Card.UID = uid;
    Card.Store(true);
}

void GroupOut(TContactGroup& Group, TCDContact& Card, const TCardDAVRunLists& Lists) {
    const QString uid = Card.UID;
    GroupToVCard(Group, Card, Lists.Addressbook, Lists.GroupPairs, Lists.ContactPairs, Options(Lists, false));
    Card.UID = uid;
    Card.Store(true);
}

// Changed on the server: the card's ETag is not the one of the last
// agreement (REV need not change with an edit). Pairs from before keep the
// time rule until their first agreement.
bool CardChanged(const TItemInfo& Remote, const TSyncInfo& Pair) {
    if (Pair.Hash() != 0 && !Remote.CDContact->ETag.isEmpty())
        return CalDAVSync::ETagHash(Remote.CDContact->ETag) != Pair.Hash();
    return Reconcile::RemoteChanged(Remote.CDContact->LastModifiedInLocalTZ(), Pair.LastChanged);
}

// The card's ETag as the pair's change mark. A card going out in the batch
// gets its new ETag only once the batch went (MarkSentCards).
void MarkCard(TSyncInfo& Pair, TCDContact& Card) {
    const qint32 mark = CalDAVSync::ETagHash(Card.ETag);
    const QString file = ExtractHRefFileName(Card.HRef());
    // The pair keeps the UID its key was made of: a written card may carry
    // its file name as UID (the book names it anew from the answer), and an
    // unread card takes its UID from the pair, so a wrong one would make
    // the card look deleted on the server next run.
    const QString uid = CardKey(Card) != Pair.idRecord() && TextHash64(Pair.IDStr()) == Pair.idRecord()
                            ? Pair.IDStr()
                            : Card.UID;
    if (Pair.Hash() == mark && Pair.IDStr() == uid && Pair.ID2Str() == file) return;
    // The UID and file name let the next run leave an unchanged card unread.
    Pair.SetIDStr(uid);
    Pair.SetID2Str(file);
    Pair.SetHash(mark);
    Pair.Changed = true;
}

void MarkCard(TSyncInfo& Pair, TItemInfo& Remote) {
    if (!Remote.CDContact->ToStore()) MarkCard(Pair, *Remote.CDContact);
}

// The book's ETag listing, then the cards that need their text: new ones,
// ones whose ETag is not their pair's, and those whose contact changed
// here (a card is written from the server's text). An unchanged card is
// left unread and keeps its pair's UID.
void LoadChangedCards(TCardDAVRunLists& Lists) {
    TCDAddressbook& book = Lists.Addressbook;
    book.LoadContactsETags();
    QHash<QString, const TSyncInfo*> byFile;
    for (qsizetype i = 0; i < Lists.ContactPairs.Count(); ++i) {
        const TSyncInfo* p = Lists.ContactPairs.Get(i);
        if (p->Hash() != 0 && !p->ID2Str().isEmpty() && !p->IDStr().isEmpty()) byFile.insert(p->ID2Str(), p);
    }
    int unread = 0;
    for (qsizetype i = 0; i < book.ContactCount(); ++i) {
        TCDContact* c = book.GetContact(i);
        const QString file = ExtractHRefFileName(c->HRef());
        // The listing names the book itself too: no card to read.
        c->GetOnNextMultiget = !file.isEmpty();
        const TSyncInfo* p = file.isEmpty() || c->ETag.isEmpty() ? nullptr : byFile.value(file);
        if (!p || CalDAVSync::ETagHash(c->ETag) != p->Hash()) continue;
        const TVexaItem* local = Lists.Contacts.FindItem(p->idLocalRecord());
        if (local && Reconcile::LocalChanged(local->LastChanged(), p->LastChanged)) continue;
        c->GetOnNextMultiget = false;
        c->UID = p->IDStr();
        ++unread;
    }
    book.MultiGet(10, 50);
    AddLog(QStringLiteral("CDContactsCount ") + QString::number(book.ContactCount()));
    if (unread > 0) AddLog(QStringLiteral("CDContactsUnchanged ") + QString::number(unread));
}

// The cards the batch is about to write.
QHash<qint64, TCDContact*> CardsToSend(TCDAddressbook& Book) {
    QHash<qint64, TCDContact*> out;
    for (qsizetype i = 0; i < Book.ContactCount(); ++i)
        if (Book.GetContact(i)->ToStore()) out.insert(CardKey(*Book.GetContact(i)), Book.GetContact(i));
    return out;
}

// After the batch: the pairs of the cards it wrote take their new ETags.
void MarkSentCards(TSyncInfoList& Pairs, const QHash<qint64, TCDContact*>& Sent) {
    for (qsizetype i = 0; i < Pairs.Count() && !Sent.isEmpty(); ++i) {
        TSyncInfo& p = *Pairs.Get(i);
        TCDContact* card = Sent.value(p.idRecord());
        if (!card || !card->Stored || card->ToStore()) continue;
        MarkCard(p, *card);
    }
}

// A new card of the book; its UID, the client's, is its remote key.
TCDContact* NewCard(TCDAddressbook& Book) {
    TCDContact* card = Book.NewContact();
    if (card->UID.trimmed().isEmpty()) card->UID = TCDAddressbook::NewUUIDString();
    return card;
}

} // namespace

void LoadCardDAVCards(TCDAddressbook& Book, bool ICloud) {
    if (ICloud) {
        Book.LoadAllContacts();
    } else {
        Book.LoadContactsETags();
        for (qsizetype i = 0; i < Book.ContactCount(); ++i) Book.GetContact(i)->GetOnNextMultiget = true;
        Book.MultiGet(10, 50);
    }
    AddLog(QStringLiteral("CDContactsCount ") + QString::number(Book.ContactCount()));
}

namespace {

// The changed items of a list, with its field definitions first: a run
// that changes a few of many contacts visits only those.
void StoreChanged(TContactList& List) {
    if (List.IsEmpty()) return;
    List.Fields().Store(true);
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TContact* c = List.Get(i);
        if (c->Modified() || c->UserDataModified() || c->ContactsModified()) c->Store(true);
    }
}

void StoreContactsAndGroups(TCardDAVRunLists& Lists) {
    TWriteTransaction tr(Lists.Contacts.DB());
    StoreChanged(Lists.Contacts);
    StoreChanged(Lists.Groups);
    tr.Commit();
}

} // namespace

TCardDAVPassKind CardDAVContactsKind(TCardDAVRunLists& Lists) {
    const int syncType = int(Lists.Profile.SyncType());
    const bool iCloud = syncType == stiCloud;
    TCardDAVPassKind k;
    k.Name = QStringLiteral("SyncContacts");
    k.CountText = QStringLiteral("Contacts.Count ");
    k.StoreText = QStringLiteral("ContactsStore");
    k.BatchText = QStringLiteral("BatchStoreContacts");
    k.KindKey = CardDAVSyncKinds::dbContacts;
    k.ReportProgress = true;
    k.AfterStep = [](int Step) {
        if (Step == 1) {
            SetStatusText(GetLangStr(1030));
            SetStatusSteps(7);
        } else if (Step == 2 || Step == 4 || Step == 5)
            NextStatusStep();
    };
    k.LoadLocal = [&Lists, iCloud](TVexaItemList&) {
        Lists.Contacts.Clear();
        Lists.Contacts.LoadAccount(Lists.idAccount);
        Lists.Groups.Clear();
        Lists.Groups.LoadAccount(Lists.idAccount);
        for (qsizetype i = 0; i < Lists.Groups.Count(); ++i)
            static_cast<TContactGroup*>(Lists.Groups.Get(i))->LoadContacts();
    };
    k.BuildRemote = [&Lists, iCloud](TCardDAVPassKind::TRemoteList& Remote) {
        TCDAddressbook& book = Lists.Addressbook;
        if (!Lists.CardsLoaded) {
            if (iCloud) LoadCardDAVCards(book, true);
            else LoadChangedCards(Lists);
        }
        Lists.CardsLoaded = true;
        QSet<qint64> seen;
        for (qsizetype i = 0; i < book.ContactCount(); ++i) {
            TCDContact* card = book.GetContact(i);
            if (iCloud && IsGroupVCard(*card)) continue;
            auto entry = std::make_unique<TItemInfo>();
            entry->ID = CardKey(*card);
            entry->CDContact = card;
            if (!entry->ID) AddLog(QStringLiteral("vCard without UID skipped: ") + card->HRef());
            // A second card of one UID: the first stands for it, or the
            // pair's ETag would flip between the two every run.
            if (entry->ID && !seen.contains(entry->ID)) seen.insert(entry->ID);
            else if (entry->ID) {
                AddLog(QStringLiteral("vCard with a UID seen before skipped: ") + card->HRef());
                continue;
            }
            Remote.push_back(std::move(entry));
        }
    };
    k.TakesPart = [](TVexaItem& Item) {
        auto& c = static_cast<TContact&>(Item);
        return !c.GetFieldByID(1).isEmpty() || !c.GetFieldByID(2).isEmpty();
    };
    k.Matches = [](TVexaItem& Item, TItemInfo& Remote) {
        auto& c = static_cast<TContact&>(Item);
        const TCDContact& card = *Remote.CDContact;
        return c.GetFieldByID(1) == card.FirstName && c.GetFieldByID(2) == card.LastName &&
               c.GetFieldByID(21) == card.Organization;
    };
    k.RemoteModified = [](const TItemInfo& Remote) { return Remote.CDContact->LastModifiedInLocalTZ(); };
    k.RemoteChangedTest = CardChanged;
    k.LocalGone = [&Lists](const TSyncInfo& Pair, TItemInfo& Remote) {
        // Deleted here but edited there: the server's card comes back.
        if (Lists.Profile.Direction() == sd2Way && CardChanged(Remote, Pair)) {
            AddLog(QStringLiteral("KeptChanged ") + Remote.CDContact->FormattedName);
            return Reconcile::TLocalGone::DropPairKeepEntry;
        }
        return Reconcile::TLocalGone::Default;
    };
    k.PairEntry = [](TSyncInfo& Pair, TVexaItem&, TItemInfo& Remote) { MarkCard(Pair, Remote); };
    k.ToLocal = [&Lists, syncType](TItemInfo& Remote, TVexaItem& Item, bool Scratch) {
        VCardToContact(*Remote.CDContact, static_cast<TContact&>(Item), Scratch ? nullptr : &Lists.Groups, syncType,
                       Options(Lists, Scratch));
    };
    k.ToRemote = [&Lists, syncType](TVexaItem& Item, TItemInfo& Remote) {
        ContactOut(static_cast<TContact&>(Item), *Remote.CDContact, syncType, Lists);
    };
    k.NewLocal = [&Lists](TVexaItemList&) -> TVexaItem* {
        TContact* c = Lists.Contacts.AddNew();
        c->SetidAccount(Lists.idAccount);
        return c;
    };
    k.CreateRemote = [&Lists, syncType](TVexaItem& Item) -> qint64 {
        TCDContact* card = NewCard(Lists.Addressbook);
        ContactOut(static_cast<TContact&>(Item), *card, syncType, Lists);
        // A card without FN is never sent: no pair for it.
        if (!card->ToStore()) {
            Lists.Addressbook.RemoveContact(card);
            return 0;
        }
        return CardKey(*card);
    };
    k.DeleteRemote = [](TItemInfo& Remote) { Remote.CDContact->Delete(true); };
    k.SetRecordRemote = [](CloudSync::TSyncItems& Record, TItemInfo& Remote) { Record.Contact = Remote.CDContact; };
    k.StoreLocal = [&Lists](TVexaItemList&) { StoreContactsAndGroups(Lists); };
    k.SendBatch = [&Lists] {
        const auto sent = CardsToSend(Lists.Addressbook);
        Reconcile::TBatchResult r = SendBook(Lists.Addressbook);
        MarkSentCards(Lists.ContactPairs, sent);
        return r;
    };
    return k;
}

TCardDAVPassKind CardDAVGroupsKind(TCardDAVRunLists& Lists) {
    TCardDAVPassKind k;
    k.Name = QStringLiteral("SyncGroups");
    k.CountText = QStringLiteral("Groups.Count ");
    k.StoreText = QStringLiteral("GroupsStore");
    k.BatchText = QStringLiteral("BatchStoreGroups");
    k.KindKey = CardDAVSyncKinds::dbGroups;
    k.ReportProgress = false;
    // Parents before their children on both sides: a group's card names
    // its parent by the parent's card UID, which a pair of this run gives
    // only when the parent was handled first.
    k.LoadLocal = [&Lists](TVexaItemList&) {
        Lists.Groups.Clear();
        Lists.Groups.LoadAccount(Lists.idAccount);
        Lists.Groups.SortByLevel(false);
    };
    k.BuildRemote = [&Lists](TCardDAVPassKind::TRemoteList& Remote) {
        TCDAddressbook& book = Lists.Addressbook;
        QHash<qint64, qint64> parents; // card key -> parent card key
        for (qsizetype i = 0; i < book.ContactCount(); ++i) {
            TCDContact* card = book.GetContact(i);
            if (!IsGroupVCard(*card) || card->ToDelete()) continue;
            auto entry = std::make_unique<TItemInfo>();
            entry->ID = CardKey(*card);
            entry->CDContact = card;
            const QString parent = card->GetOtherValue(QStringLiteral("X-VEXA-IDPARENT"));
            if (!parent.isEmpty()) parents.insert(entry->ID, TextHash64(parent));
            Remote.push_back(std::move(entry));
        }
        if (parents.isEmpty()) return;
        QHash<const TItemInfo*, int> depth;
        for (const auto& e : Remote)
            depth.insert(e.get(), CloudSync::ParentChainDepth(parents.value(e->ID), [&](qint64 ID, qint64& Parent) {
                             const auto it = parents.constFind(ID);
                             Parent = it == parents.cend() ? 0 : *it;
                             return true;
                         }));
        std::stable_sort(Remote.begin(), Remote.end(),
                         [&](const auto& A, const auto& B) { return depth.value(A.get()) < depth.value(B.get()); });
    };
    k.Matches = [](TVexaItem& Item, TItemInfo& Remote) {
        return static_cast<TContact&>(Item).GetFieldByID(80) == Remote.CDContact->FormattedName;
    };
    const auto toGroup = [&Lists](TItemInfo& Remote, TVexaItem& Item, bool Scratch) {
        VCardToGroup(*Remote.CDContact, static_cast<TContactGroup&>(Item), Lists.Addressbook, Lists.GroupPairs,
                     Lists.ContactPairs, Options(Lists, Scratch));
    };
    const auto fromGroup = [&Lists](TVexaItem& Item, TCDContact& Card) {
        GroupOut(static_cast<TContactGroup&>(Item), Card, Lists);
    };
    k.OnMatch = [toGroup, fromGroup](TVexaItem& Item, TItemInfo& Remote, TSyncDirection Direction) {
        if (Direction == sdFromVexa)
            fromGroup(Item, *Remote.CDContact);
        else if (Direction == sdToVexa)
            toGroup(Remote, Item, false);
    };
    k.RemoteModified = [](const TItemInfo& Remote) { return Remote.CDContact->LastModifiedInLocalTZ(); };
    k.ToLocal = toGroup;
    k.ToRemote = [fromGroup](TVexaItem& Item, TItemInfo& Remote) { fromGroup(Item, *Remote.CDContact); };
    k.NewLocal = [&Lists](TVexaItemList&) -> TVexaItem* {
        TContact* g = Lists.Groups.AddNew();
        g->SetidAccount(Lists.idAccount);
        return g;
    };
    k.CreateRemote = [&Lists, fromGroup](TVexaItem& Item) -> qint64 {
        TCDContact* card = NewCard(Lists.Addressbook);
        card->NewOtherField(QStringLiteral("X-ADDRESSBOOKSERVER-KIND:group"));
        fromGroup(Item, *card);
        if (!card->ToStore()) {
            Lists.Addressbook.RemoveContact(card);
            return 0;
        }
        return CardKey(*card);
    };
    k.DeleteRemote = [](TItemInfo& Remote) { Remote.CDContact->Delete(true); };
    k.SetRecordRemote = [](CloudSync::TSyncItems& Record, TItemInfo& Remote) { Record.Group = Remote.CDContact; };
    k.StoreLocal = [&Lists](TVexaItemList&) {
        TWriteTransaction tr(Lists.Groups.DB());
        StoreChanged(Lists.Groups);
        tr.Commit();
    };
    k.SendBatch = [&Lists] { return SendBook(Lists.Addressbook); };
    return k;
}

namespace {

void SetUpClient(TCDAddressbook& Book, const TThreadParam& Profile, TThreadLog* Log) {
    if (Log) Book.OnLog = [Log](const QString& Text) { Log->Add(Text); };
    Book.SetUserName(Profile.Login());
    Book.SetPassword(Profile.Password());
    namespace Px = UIValues::Proxy;
    const int port = Px::Port.Get();
    Book.SetProxyServer(Px::Host.Get());
    Book.SetProxyPort(quint16(port > 0 && port <= 65535 ? port : 0));
    Book.SetProxyUsername(Px::Username.Get());
    Book.SetProxyPassword(Px::Password.Get());
    const int type = Px::Type.Get();
    Book.SetProxyType(TProxyType(type > 0 ? type : 0));
    Book.HTTP().HTTP().UserAgent = ProgramTitle + u' ' + ProgramVersion;
}

// The listed book ("name=URL") whose address is the profile's URL (by
// path, with or without the closing slash), else the first one.
QString ChooseBook(const QStringList& Books, const QString& URL) {
    const auto path = [](const QString& U) {
        QString p = QUrl(U).path(QUrl::FullyDecoded);
        while (p.endsWith(u'/')) p.chop(1);
        return p;
    };
    const QString wanted = path(URL);
    for (const QString& b : Books)
        if (path(b.section(u'=', 1)) == wanted) return b.section(u'=', 1);
    return Books.first().section(u'=', 1);
}

} // namespace

bool SyncCardDAVContacts(TCardDAVRun& Run, TCardDAVRunLists& Lists) {
    return Run.Pass(CardDAVContactsKind(Lists), Lists.Contacts, Lists.ContactPairs).Run();
}

bool SyncCardDAVGroups(TCardDAVRun& Run, TCardDAVRunLists& Lists) {
    return Run.Pass(CardDAVGroupsKind(Lists), Lists.Groups, Lists.GroupPairs).Run();
}

bool ApplyCardDAVConflicts(TCardDAVRun& Run, TCardDAVRunLists& Lists, const Reconcile::TAskConflicts& Ask) {
    return Run.ApplyConflicts(Ask, [&Lists] {
        AddLog(QStringLiteral("BatchStoreContacts"));
        const auto sent = CardsToSend(Lists.Addressbook);
        Reconcile::TBatchResult r = SendBook(Lists.Addressbook);
        MarkSentCards(Lists.ContactPairs, sent);
        if (r.Ok()) AddLog(QStringLiteral("BatchStoreContacts OK"));
        return r;
    });
}

namespace {

void CardDAVSyncRunOnce(TDB& DB, const QString& URL, TThreadParam& Profile, const Reconcile::TAskConflicts& Ask) {
    // The run's own log when full logs are on; every AddLog line goes there.
    std::unique_ptr<TThreadLog> ownLog;
    TThreadLog* log = nullptr;
    if (Settings::Sync::FullLogs.Get()) {
        log = CurrentThreadLog();
        if (!log) ownLog.reset(log = GetThreadLog(QStringLiteral("CardDAVSync")));
    }
    try {
        AddLog(QStringLiteral("Start Sync ") + Profile.Name());
        ShowStatus(Profile.Name(), GetLangStr(1034), 0, true);
        struct THide {
            ~THide() { HideStatus(); }
        } hide;
        if (!(Profile.ItemTypes() & ItemTypeBit(itContact))) return;

        TCDAddressbook book;
        SetUpClient(book, Profile, log);
        CalDAVSync::ApplyTrustedCertificate(book.HTTP().HTTP(), URL, Profile);
        const bool iCloud = Profile.SyncType() == stiCloud;
        if (iCloud) {
            book.GetiCloudAddressbookURL();
        } else {
            book.SetBaseURL(URL);
            const QStringList& books = book.GetAddressbooks();
            // "name=URL"; the book the profile's URL names, else the first
            // of the home set; without a listed book the URL itself is the book.
            if (!books.isEmpty()) book.SetBaseURL(ChooseBook(books, URL));
        }

        const qint32 account = Profile.Params().Values(QStringLiteral("SyncCalendars")) == QLatin1String("1")
                                   ? EnsureAccount(DB, Profile.idThreadParam(), Profile.Name())
                                   : 1;
        TContactList contacts(DB);
        TContactList groups(DB, true);
        TSyncInfoList contactPairs(DB, Profile.SyncType());
        TSyncInfoList groupPairs(DB, Profile.SyncType());
        TCardDAVRunLists lists{book, contacts, groups, contactPairs, groupPairs, Profile, account,
                               [](const QString& Text) { AddLog(Text); }};
        TCardDAVRun run(Profile);
        if (!SyncCardDAVContacts(run, lists)) return;
        if (iCloud) SyncCardDAVGroups(run, lists);
        ApplyCardDAVConflicts(run, lists, Ask);
        AddLog(QStringLiteral("Sync OK"));
    } catch (const EWebDAVCertificateError&) {
        // The caller asks whether to trust the server's certificate.
        LogCurrentException();
        throw;
    } catch (const EWebDAVError& e) {
        LogCurrentException();
        throw EVexaError(CalDAVSync::DAVFailureText(e));
    } catch (const std::exception&) {
        LogCurrentException();
        throw;
    }
}

} // namespace

void CardDAVSyncRun(TDB& DB, const QString& URL, TThreadParam& Profile, const Reconcile::TAskConflicts& Ask) {
    CalDAVSync::RunTrustingCertificate(URL, Profile, [&] { CardDAVSyncRunOnce(DB, URL, Profile, Ask); });
}

void CardDAVSync(TDB& DB, const QString& URL, TThreadParam& Profile, TSynchrThread& Thread) {
    CardDAVSyncRun(DB, URL, Profile, Reconcile::AskThread(Thread, Profile.Name()));
}

void RegisterCardDAVSync() {
    TSyncAdapters::RegisterCardDAV([](TDB& DB, const QString& URL, TThreadParam& Profile, TSynchrThread& Thread) {
        CardDAVSync(DB, URL, Profile, Thread);
    });
}
