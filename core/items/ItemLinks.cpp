#include "core/items/ItemLinks.h"

#include "core/db/DB.h"
#include "core/items/ItemOperations.h"
#include "core/items/Links.h"
#include "core/items/VexaItem.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/utils/DateUtils.h"
#include "core/utils/TagsList.h"

#include <QHash>
#include <mutex>

namespace {

constexpr int ItemLinksPrefixLength = 7; // "vexa://"

bool ItemLinksIsSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

// The end (0-based, behind ".vexa") of the database part; -1 without one.
// Only a ".vexa" that ends a path element with a non-empty stem counts, so
// that a folder such as "~/.vexa/" does not cut the name.
qsizetype ItemLinksDatabaseEnd(const QString& Link) {
    if (!IsItemLink(Link)) return -1;
    const QString lower = Link.toLower();
    qsizetype from = ItemLinksPrefixLength;
    while (true) {
        const qsizetype at = lower.indexOf(QLatin1String(".vexa"), from);
        if (at < 0) return -1;
        const qsizetype end = at + 5;
        const bool closes = end == Link.size() || ItemLinksIsSeparator(Link[end]);
        const bool stem = at > ItemLinksPrefixLength && !ItemLinksIsSeparator(Link[at - 1]);
        if (closes && stem) return end;
        from = at + 1;
    }
}

// Path element 1 (module word) to 4 (anchor); empty when missing.
QString ItemLinksElement(const QString& Link, int Number) {
    qsizetype pos = GetItemLinkPathStart(Link) - 1;
    for (int n = 1; pos <= Link.size(); ++n) {
        qsizetype slash = Link.indexOf(u'/', pos);
        if (slash < 0) slash = Link.size();
        if (n == Number) return Link.mid(pos, slash - pos);
        pos = slash + 1;
    }
    return QString();
}

QString ItemLinksNormalName(QString Name) {
    return Name.replace(u'/', u'\\');
}

std::mutex& ItemLinksRegistryLock() {
    static std::mutex lock;
    return lock;
}

QHash<int, TItemFullTextReader>& ItemLinksReaders() {
    static QHash<int, TItemFullTextReader> readers;
    return readers;
}

std::shared_ptr<IMailMessageSource>& ItemLinksMailSource() {
    static std::shared_ptr<IMailMessageSource> source;
    return source;
}

QString ItemLinksNotePageText(TDB& DB, qint64 ID) {
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select Name,Text,Text2 from NoteTabEditView where idNoteTab=:P0"));
    q.Params()[0].SetAsInt64(ID);
    q.ExecQuery();
    QString result;
    if (!q.Eof())
        result = q.Fields(0).AsUTF8String() + QStringLiteral(":\r\n") +
                 QString::fromUtf8(q.Fields(1).AsRawByteString() + q.Fields(2).AsRawByteString());
    q.Close();
    return result;
}

bool ItemLinksTitleMatches(const QString& Title, const QString& Prefix) {
    return Title.toLower().startsWith(Prefix);
}

} // namespace

QString GetItemLink(TDB& DB, int ItemType, qint64 ID, qint64 idParent) {
    if (ItemType == itAnchor) {
        const qint64 note =
            DB.ReadFieldAsInt64(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0"), idParent);
        return GetItemLink(DB, itNoteTab, idParent, note) + u'/' + QString::number(ID);
    }
    if (ItemType == itNoteTab)
        return QStringLiteral("vexa://%1/%2/%3/%4")
            .arg(DB.DatabaseName(), ItemLinkModuleWord(itNote), QString::number(idParent), QString::number(ID));
    return QStringLiteral("vexa://%1/%2/%3").arg(DB.DatabaseName(), ItemLinkModuleWord(ItemType), QString::number(ID));
}

QString GetItemLinkDatabase(const QString& Link) {
    const qsizetype end = ItemLinksDatabaseEnd(Link);
    return end < 0 ? QString() : Link.mid(ItemLinksPrefixLength, end - ItemLinksPrefixLength);
}

int GetItemLinkPathStart(const QString& Link) {
    if (Link.isEmpty()) return 1;
    const QString database = GetItemLinkDatabase(Link);
    if (!database.isEmpty()) return int(database.size()) + 9;
    return Link.startsWith(u'/') ? 2 : 1;
}

int GetItemLinkType(const QString& Link) {
    if (Link.isEmpty()) return -1;
    return ItemLinkTypeOfWord(ItemLinksElement(Link, 1));
}

qint64 GetItemLinkID(const QString& Link) {
    bool ok = false;
    const qint64 id = ItemLinksElement(Link, 2).toLongLong(&ok);
    return ok ? id : 0;
}

QString GetItemLinkSubID(const QString& Link) {
    return ItemLinksElement(Link, 3);
}

QString GetItemLinkAnchorID(const QString& Link) {
    return ItemLinksElement(Link, 4);
}

bool IsItemLinkOfDatabase(const QString& Link, TDB& DB) {
    const QString name = DB.DatabaseName();
    if (name.isEmpty()) return false;
    const QString database = GetItemLinkDatabase(Link);
    if (database.isEmpty()) return false;
    return ItemLinksNormalName(database).compare(ItemLinksNormalName(name), Qt::CaseInsensitive) == 0;
}

QString GetItemLinkStored(const QString& Link, TDB& DB) {
    if (!IsItemLinkOfDatabase(Link, DB)) return Link;
    return Link.mid(GetItemLinkPathStart(Link) - 2);
}

QString GetItemLinkText(TDB& DB, const QString& Link) {
    const qint64 id = GetItemLinkID(Link);
    if (id == 0) return QString();
    bool ok = false;
    qint64 sub = GetItemLinkSubID(Link).toLongLong(&ok);
    if (!ok) sub = 0;
    return GetItemFullText(DB, id, GetItemLinkType(Link), sub, false);
}

QString GetItemFullText(TDB& DB, qint64 ID, int ItemType, qint64 SubID, bool Deleted) {
    if (ItemType == -1) ItemType = ItemTypeOfID(ID);
    if (!IsItemTypeNumber(ItemType)) return QString();
    const TItemType kind = TItemType(ItemType);
    if (GetItemAccessKind(DB, ID) == 1 && HidePrivateItems(kind)) return QString();
    if (IsModuleLocked(ItemTypeModule(kind))) return QString();
    if (kind == itNoteTab) return ItemLinksNotePageText(DB, ID);
    if (kind == itMessage) {
        const std::shared_ptr<IMailMessageSource> source = MailMessageSource();
        if (!source) return QString();
        const auto messages = source->LoadMessages(DB, QString::number(ID), Deleted);
        return messages.empty() ? QString() : messages.front().FullText;
    }
    // Groups are read by the contacts' reader, password groups by the entries'.
    TItemFullTextReader reader;
    {
        std::lock_guard<std::mutex> guard(ItemLinksRegistryLock());
        reader = ItemLinksReaders().value(kind);
    }
    return reader ? reader(DB, ID, SubID, Deleted) : QString();
}

QString GetVisibleFullText(TVexaItem& Item) {
    if (Item.GetStatus() == isPrivate && HidePrivateItems(itContact)) return QString();
    if (IsModuleLocked(miContacts)) return QString();
    return Item.GetFullText();
}

void RegisterItemFullTextReader(TItemType ItemType, TItemFullTextReader Reader) {
    std::lock_guard<std::mutex> guard(ItemLinksRegistryLock());
    ItemLinksReaders().insert(ItemType, std::move(Reader));
}

void SetMailMessageSource(std::shared_ptr<IMailMessageSource> Source) {
    std::lock_guard<std::mutex> guard(ItemLinksRegistryLock());
    ItemLinksMailSource() = std::move(Source);
}

std::shared_ptr<IMailMessageSource> MailMessageSource() {
    std::lock_guard<std::mutex> guard(ItemLinksRegistryLock());
    return ItemLinksMailSource();
}

TVexaSearchInfo* TVexaSearchInfoList::Add() {
    FItems.push_back(std::make_unique<TVexaSearchInfo>());
    return FItems.back().get();
}

void FindItemsByTitle(TDB& DB, const QString& Prefix, TVexaSearchInfoList& List) {
    FindItemsByTitle(DB, Prefix, List, TDateTime::Today());
}

void FindItemsByTitle(TDB& DB, const QString& Prefix, TVexaSearchInfoList& List, TDateTime Today) {
    List.Clear();
    if (Prefix.isEmpty()) return;
    const double today = Today.Value();
    auto plainTitle = [](TSQL& q, int title, int text) {
        QString t = TagTextToPlain(q.Fields(title).AsUTF8String());
        if (t.isEmpty()) t = TagTextToPlain(q.Fields(text).AsUTF8String());
        return t;
    };

    if (IsModuleEnabled(itTask)) {
        TSQL& q = *DB.PrepareReadSQL(
            QStringLiteral("select idTask,idParent,Title,Text,StartTime,EndTime from TaskEditView where "
                           "StartTime>:P0 and StartTime<:P1 and Status=0 order by StartTime"));
        q.Params()[0].SetAsDateTime(TDateTime(today - 30));
        q.Params()[1].SetAsDateTime(TDateTime(today + 180));
        q.ExecQuery();
        QHash<qint64, int> series;
        while (!q.Eof()) {
            const QString title = plainTitle(q, 2, 3);
            if (ItemLinksTitleMatches(title, Prefix)) {
                const qint64 master = q.Fields(1).AsInt64();
                const TDateTime start = q.Fields(4).AsDateTime();
                bool add = true;
                if (master != 0) {
                    int& seen = series[master];
                    if (seen < 3) {
                        ++seen;
                    } else {
                        // A fourth hit of a series: a past occurrence gives way, else the new one.
                        for (qsizetype i = 0; i < List.Count(); ++i)
                            if (List.Get(i)->idParent == master) {
                                if (List.Get(i)->StartTime.Value() < today)
                                    List.Delete(i);
                                else
                                    add = false;
                                break;
                            }
                    }
                }
                if (add) {
                    TVexaSearchInfo* hit = List.Add();
                    hit->idItem = q.Fields(0).AsInt64();
                    hit->idParent = master;
                    hit->Subject = title;
                    hit->StartTime = start;
                    hit->TimeStr = FormatPeriodShort(start, q.Fields(5).AsDateTime()) + QStringLiteral("  ");
                }
            }
            q.Next();
        }
        q.Close();
    }

    if (IsModuleEnabled(itToDo)) {
        TSQL& q = *DB.PrepareReadSQL(
            QStringLiteral("select idToDo,Title,Text,StartTime,EndTime from ToDoEditView where (EndTime>=:P0 or "
                           "EndTime=:P1) and StartTime<:P2 and (Completed=:P3 or Completed>:P4) and Status=0 "
                           "order by StartTime"));
        q.Params()[0].SetAsDateTime(TDateTime(today - 30));
        q.Params()[1].SetAsDateTime(TDateTime(0.0));
        q.Params()[2].SetAsDateTime(TDateTime(today + 180));
        q.Params()[3].SetAsDateTime(TDateTime(0.0));
        q.Params()[4].SetAsDateTime(TDateTime(today - 30));
        q.ExecQuery();
        while (!q.Eof()) {
            const QString title = plainTitle(q, 1, 2);
            if (ItemLinksTitleMatches(title, Prefix)) {
                TVexaSearchInfo* hit = List.Add();
                hit->idItem = q.Fields(0).AsInt64();
                hit->Subject = title;
                hit->TimeStr =
                    FormatPeriodShort(q.Fields(3).AsDateTime(), q.Fields(4).AsDateTime()) + QStringLiteral("  ");
            }
            q.Next();
        }
        q.Close();
    }

    auto simple = [&](const QString& sql, bool plain, bool anyWord) {
        TSQL& q = *DB.PrepareReadSQL(sql);
        q.ExecQuery();
        while (!q.Eof()) {
            const QString raw = q.Fields(1).AsUTF8String();
            const QString title = plain ? TagTextToPlain(raw) : raw;
            const QString lower = title.toLower();
            if (lower.startsWith(Prefix) || (anyWord && lower.contains(u' ' + Prefix))) {
                TVexaSearchInfo* hit = List.Add();
                hit->idItem = q.Fields(0).AsInt64();
                hit->Subject = title;
            }
            q.Next();
        }
        q.Close();
    };

    if (IsModuleEnabled(itNote)) {
        simple(QStringLiteral("select idNote,Title from NoteEditView where Status=0"), true, false);
        TAnchorList anchors(DB, 0);
        anchors.LoadAll();
        for (qsizetype i = 0; i < anchors.Count(); ++i) {
            TAnchor& a = *anchors.Get(i);
            const QString lower = a.Name().toLower();
            if (lower.startsWith(Prefix) || (u'\\' + lower).startsWith(Prefix)) {
                TVexaSearchInfo* hit = List.Add();
                hit->idItem = a.idAnchor();
                hit->idParent = a.idParent();
                hit->Subject = a.Name();
                hit->TimeStr = a.GetPath();
            }
        }
    }
    if (IsModuleEnabled(itContact)) {
        simple(QStringLiteral("select idContact,Subject from ContactEditView where Status=0 and CollAdr=0"), false,
               true);
        simple(QStringLiteral("select idContact,Subject from GroupFullView where Status=0 and CollAdr=0"), false,
               false);
    }
    if (IsModuleEnabled(itPassEntry))
        simple(QStringLiteral("select idPassEntry,Subject from PassEntryEditView where Status=0"), false, false);
}
