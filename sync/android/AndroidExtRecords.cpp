#include "sync/android/AndroidExtRecords.h"

#include "core/platform/VexaError.h"
#include "core/utils/DateUtils.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/ItemID.h"
#include "core/utils/XMLDocument.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidText.h"
#include "sync/android/AnSXmlScanner.h"

#include <QBuffer>

namespace {

const QString ExtDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");

TXMLNode* ExtAddText(TXMLNode* Parent, const QString& Name, const QString& Text) {
    TXMLNode* node = Parent->AddChild(Name);
    node->SetText(Text);
    return node;
}

void ExtAddCleaned(TXMLNode* Parent, const QString& Name, const QString& Text) { ExtAddText(Parent, Name, CleanText(Text)); }

void ExtAddNumber(TXMLNode* Parent, const QString& Name, qint64 Value) { ExtAddText(Parent, Name, QString::number(Value)); }

// Walks an element's end tags with their content, and the start tags; the
// scanner skips empty-element tags on its own terms, so the callbacks never
// see one.
template <class OnStart, class OnEnd>
void ExtWalkElement(TAnSXmlScanner& S, bool InsideRoot, OnStart&& Start, OnEnd&& End) {
    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        switch (S.PartType()) {
        case TAnSXmlScanner::ptStartTag: Start(S.Name()); break;
        case TAnSXmlScanner::ptEndTag: End(S.Name(), S.Content()); break;
        default: break;
        }
    }
}

int ExtPartOf(const QString& Text, qsizetype From, qsizetype Length, int Default) {
    // As many of the characters as the text has.
    bool ok = false;
    const int v = Text.mid(From, Length).toInt(&ok);
    return ok ? v : Default;
}

QString ExtTwoDigits(int Value) { return QString::number(Value).rightJustified(2, u'0'); }

} // namespace

// -- Helpers ------------------------------------------------------------------

qint64 AnSToInt64(QStringView Text, qint64 Default) {
    bool ok = false;
    const qint64 v = Text.trimmed().toLongLong(&ok);
    return ok ? v : Default;
}

QString ColorToRGBText(qint32 Color) {
    const quint32 c = quint32(Color);
    return QStringLiteral("%1:%2:%3").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
}

qint32 RGBTextToColor(const QString& Text) {
    const qsizetype first = Text.indexOf(u':');
    if (first < 0) return 0;
    const qsizetype second = Text.indexOf(u':', first + 1);
    if (second < 0 || second == Text.size() - 1) return 0;
    auto byte = [](QStringView Part) { return qint32(AnSToInt64(Part, 0) & 0xFF); };
    const QStringView t(Text);
    return byte(t.left(first)) + 256 * byte(t.mid(first + 1, second - first - 1)) + 65536 * byte(t.mid(second + 1));
}

TDateTime ParseXMLDateTime(const QString& Text) {
    // Blanks and control characters go from both ends.
    auto outer = [](QChar c) { return c.unicode() <= 32 || c.isSpace(); };
    qsizetype from = 0, to = Text.size();
    while (from < to && outer(Text[from])) ++from;
    while (to > from && outer(Text[to - 1])) --to;
    const QString t = Text.mid(from, to - from);
    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (t.size() >= 10) {
        year = ExtPartOf(t, 0, 4, 1900);
        month = ExtPartOf(t, 5, 2, 1);
        day = ExtPartOf(t, 8, 2, 1);
    }
    // Whatever follows the seconds (fractions, a zone letter) is ignored.
    if (t.size() >= 11) {
        hour = ExtPartOf(t, 11, 2, 0);
        minute = ExtPartOf(t, 14, 2, 0);
        second = ExtPartOf(t, 17, 2, 0);
    }
    return TDateTime::Encode(year, month, day, hour, minute, second, 0);
}

qint64 ReadRecordID(const QString& Data) {
    TAnSXmlScanner S(Data);
    int depth = 0;
    while (S.Scan()) {
        if (S.PartType() == TAnSXmlScanner::ptStartTag) ++depth;
        else if (S.PartType() == TAnSXmlScanner::ptEndTag) {
            if (depth == 2 && S.Name() == u"id") return AnSToInt64(S.Content(), 0);
            --depth;
        }
    }
    return -1;
}

QString AnSDateText(TDateTime Value) {
    int y, m, d;
    Value.DecodeDate(y, m, d);
    return QString::number(y).rightJustified(4, u'0') + u'-' + ExtTwoDigits(m) + u'-' + ExtTwoDigits(d);
}

QString AnSDateTimeText(TDateTime Value) {
    int h, mi, s, ms;
    Value.DecodeTime(h, mi, s, ms);
    return AnSDateText(Value) + u' ' + ExtTwoDigits(h) + u':' + ExtTwoDigits(mi) + u':' + ExtTwoDigits(s);
}

// -- TAnSVexaBaseItem ---------------------------------------------------------

TAnSVexaBaseItem::TAnSVexaBaseItem(TAndroidServerExt* Server) : FAnServer(Server) {}
TAnSVexaBaseItem::~TAnSVexaBaseItem() = default;

void TAnSVexaBaseItem::LoadFromXML(const QString& Data) {
    TAnSXmlScanner S(Data);
    ReadElement(S, false);
}

void TAnSVexaBaseItem::SetID(qint64 Value) {
    if (Value == FID) return;
    const qint64 old = FID;
    FID = Value;
    if (FList) FList->IDChanged(this, old);
}

void TAnSVexaBaseItem::TakeContents(TAnSVexaBaseItem& Source) { CopyBase(Source); }

void TAnSVexaBaseItem::CopyBase(const TAnSVexaBaseItem& Source) {
    SetID(Source.FID);
    FUpdatedTime = Source.FUpdatedTime;
    FTitle = Source.FTitle;
    FUpdated = Source.FUpdated;
    FDeleted = Source.FDeleted;
    FStored = Source.FStored;
    FInfoOnly = Source.FInfoOnly;
    FIndex = Source.FIndex;
}

TXMLNode* TAnSVexaBaseItem::NewDocument(const QString& Root, quint8 Operation, qint32 OpNum) {
    FXMLDoc.reset();
    FXMLDoc = std::make_unique<TXMLDocument>();
    // Built as nodes, not parsed: the declaration is added by the text forms.
    FXMLDoc->SetActive(true);
    FXMLDoc->ChildNodes().Add(FXMLDoc->CreateNode(Root));
    TXMLNode* root = FXMLDoc->DocumentElement();
    if (Operation != AnSOpNone) ExtAddNumber(root, QStringLiteral("operation"), Operation);
    if (OpNum != -1) ExtAddNumber(root, QStringLiteral("opNum"), OpNum);
    return root;
}

QByteArray TAnSVexaBaseItem::XML() {
    QString text = ExtDeclaration + u'\n' + BuildXML(AnSOpNone, -1)->SaveToXML();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.toUtf8();
}

TDateTime TAnSVexaBaseItem::ReadChangeStamp(const QString& Text, bool AsRead) const {
    TDateTime v = ParseXMLDateTime(Text);
    if (!AsRead && !v.IsEmpty()) v = UTCToLocal(v);
    return TDateTime(v.Value() + (FAnServer ? FAnServer->TimeDiff().Value() : 0.0));
}

TAnSVexaBaseItem* TAnSVexaBaseItem::GetParent() const {
    const qint64 parent = ChainParentID();
    if (parent == 0 || !FAnServer) return nullptr;
    return FAnServer->List(Kind()).LastWithID(parent);
}

qint32 TAnSVexaBaseItem::GetLevel() const {
    // Bounded by the list's length, so a chain that loops ends.
    const qsizetype limit = FAnServer ? FAnServer->List(Kind()).Count() : 0;
    qint32 level = 0;
    for (const TAnSVexaBaseItem* p = GetParent(); p && level < limit; p = p->GetParent()) ++level;
    return level;
}

// -- TAnSContainer ------------------------------------------------------------

TAnSContainer::TAnSContainer(TAndroidServerExt* Server) : TAnSVexaBaseItem(Server) { FID = NewRandomID(); }

void TAnSContainer::SetIndex(qint32 Value) {
    if (!FList) {
        FIndex = Value;
        return;
    }
    const qint32 last = qint32(FList->Count()) - 1;
    FIndex = std::max(std::min(Value, last), 0);
    const qsizetype at = FList->IndexOf(this);
    if (at >= 0 && at != FIndex) FList->Move(at, FIndex);
}

TXMLDocument* TAnSContainer::BuildXML(quint8 Operation, qint32 OpNum) {
    TXMLNode* root = NewDocument(ElementName(), Operation, OpNum);
    AnSAddNumber(root, QStringLiteral("id"), FID);
    AnSAddCleaned(root, QStringLiteral("title"), FTitle);
    const qsizetype at = IndexFromPlace() && FList ? FList->IndexOf(this) : -1;
    AnSAddNumber(root, QStringLiteral("index"), at >= 0 ? at : FIndex);
    return FXMLDoc.get();
}

void TAnSContainer::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    SetID(-1);
    FIndex = 0;
    FStored = true;
    FTitle.clear();
    FUpdated = FDeleted = false;
    FUpdatedTime = TDateTime::Now();
    const QStringView stamp = StampElement();
    TAnSXmlScanner::TWalk W(S, InsideRoot);
    while (W.Next()) {
        if (S.PartType() != TAnSXmlScanner::ptEndTag) continue;
        const QStringView name = S.Name();
        const QString& v = S.Content();
        if (name == u"id") SetID(AnSToInt64(v, -1));
        else if (name == u"title") FTitle = v;
        else if (name == u"index") FIndex = AnSToInt(v, 0);
        else if (name == stamp) FUpdatedTime = ReadChangeStamp(v);
    }
}

void TAnSContainer::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(Family(), false);
}

void TAnSContainer::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    TAnSItemList& held = FAnServer->List(HeldKind());
    for (qsizetype i = held.Count() - 1; i >= 0; --i)
        if (Holds(*held.Item(i))) FAnServer->RemoveRecord(held.Item(i));
    if (!Batch) FAnServer->BatchStore(Family(), false);
}

void TAnSContainer::ConfirmedDeleted() {
    TAnSItemList& held = FAnServer->List(HeldKind());
    for (qsizetype i = held.Count() - 1; i >= 0; --i)
        if (TAnSVexaBaseItem* r = held.Item(i); Holds(*r)) r->Delete(true);
}

// -- TAnSVexaItem -------------------------------------------------------------

TAnSVexaItem::TAnSVexaItem(TAndroidServerExt* Server) : TAnSVexaBaseItem(Server) { FID = NewRandomID(); }

void TAnSVexaItem::TakeContents(TAnSVexaBaseItem& Source) {
    TAnSVexaBaseItem::TakeContents(Source);
    auto& s = static_cast<TAnSVexaItem&>(Source);
    FAttachmentIDs = std::move(s.FAttachmentIDs);
    FTags = std::move(s.FTags);
}

// -- TAnSVexaFieldList --------------------------------------------------------

TAnSVexaField* TAnSVexaFieldList::New() {
    FItems.push_back(std::make_unique<TAnSVexaField>());
    return FItems.back().get();
}

void TAnSVexaFieldList::Delete(TAnSVexaField* Field) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == Field) {
            FItems.erase(it);
            return;
        }
}

void TAnSVexaFieldList::Delete(qsizetype Index) {
    if (Index >= 0 && Index < Count()) FItems.erase(FItems.begin() + Index);
}

void TAnSVexaFieldList::WriteXML(TXMLNode* Parent, const QString& ListName, const QString& ItemName) const {
    if (FItems.empty()) return;
    TXMLNode* list = Parent->AddChild(ListName);
    for (const auto& f : FItems) {
        TXMLNode* item = list->AddChild(ItemName);
        ExtAddNumber(item, QStringLiteral("type"), f->FieldType);
        ExtAddCleaned(item, QStringLiteral("value"), f->Value);
    }
}

// -- TAnSVexaCategory ---------------------------------------------------------

std::unique_ptr<TAnSVexaCategory> TAnSVexaCategory::NewDetached(TAndroidServerExt* Server) {
    std::unique_ptr<TAnSVexaCategory> c(new TAnSVexaCategory(Server));
    c->FID = NewRandomID();
    return c;
}

TAnSVexaCategory* TAnSVexaCategory::Create(TAndroidServerExt* Server) {
    auto c = NewDetached(Server);
    TAnSVexaCategory* raw = c.get();
    raw->FIndex = Server->AddRecord(std::move(c));
    return raw;
}

void TAnSVexaCategory::ConfirmedDeleted() {
    if (FAnServer->OnCategoryDropped) FAnServer->OnCategoryDropped(FID, true);
}

TXMLDocument* TAnSVexaCategory::BuildXML(quint8 Operation, qint32 OpNum) {
    TXMLNode* root = NewDocument(QStringLiteral("category"), Operation, OpNum);
    ExtAddNumber(root, QStringLiteral("id"), FID);
    ExtAddNumber(root, QStringLiteral("index"), FIndex);
    ExtAddCleaned(root, QStringLiteral("text"), FTitle);
    ExtAddText(root, QStringLiteral("color"), ColorToRGBText(FColor));
    return FXMLDoc.get();
}

void TAnSVexaCategory::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    SetID(-1);
    FIndex = 0;
    FStored = true;
    FTitle.clear();
    FUpdated = FDeleted = false;
    FColor = 0;
    FUpdatedTime = TDateTime();
    ExtWalkElement(
        S, InsideRoot, [](QStringView) {},
        [this](QStringView Name, const QString& V) {
            if (Name == u"id") SetID(AnSToInt64(V, -1));
            else if (Name == u"index") FIndex = AnSToInt(V, 0);
            else if (Name == u"text") FTitle = V;
            else if (Name == u"color") FColor = RGBTextToColor(V);
            else if (Name == u"lastModified") FUpdatedTime = ReadChangeStamp(V);
        });
}

void TAnSVexaCategory::TakeContents(TAnSVexaBaseItem& Source) {
    TAnSVexaBaseItem::TakeContents(Source);
    FColor = static_cast<TAnSVexaCategory&>(Source).FColor;
}

void TAnSVexaCategory::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afVexaCalendar, false);
}

void TAnSVexaCategory::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (Batch) return;
    if (FID != 0) {
        FAnServer->BatchStore(afVexaCalendar, false);
        return;
    }
    if (FAnServer->OnCategoryDropped) FAnServer->OnCategoryDropped(FID, false);
    FAnServer->RemoveRecord(this); // frees this record
}

// -- TAnSFieldType ------------------------------------------------------------

TAnSFieldType::TAnSFieldType(TAndroidServerExt* Server) : TAnSVexaBaseItem(Server) {
    FID = NewRandomID() >> 32;
}

std::unique_ptr<TAnSVexaContFieldType> TAnSVexaContFieldType::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSVexaContFieldType>(new TAnSVexaContFieldType(Server));
}

TAnSVexaContFieldType* TAnSVexaContFieldType::Create(TAndroidServerExt* Server) {
    auto f = NewDetached(Server);
    TAnSVexaContFieldType* raw = f.get();
    Server->AddRecord(std::move(f));
    return raw;
}

std::unique_ptr<TAnSTaskFieldType> TAnSTaskFieldType::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSTaskFieldType>(new TAnSTaskFieldType(Server));
}

TAnSTaskFieldType* TAnSTaskFieldType::Create(TAndroidServerExt* Server) {
    auto f = NewDetached(Server);
    TAnSTaskFieldType* raw = f.get();
    Server->AddRecord(std::move(f));
    return raw;
}

std::unique_ptr<TAnSPassFieldType> TAnSPassFieldType::NewDetached(TAndroidServerExt* Server) {
    return std::unique_ptr<TAnSPassFieldType>(new TAnSPassFieldType(Server));
}

TAnSPassFieldType* TAnSPassFieldType::Create(TAndroidServerExt* Server) {
    auto f = NewDetached(Server);
    TAnSPassFieldType* raw = f.get();
    Server->AddRecord(std::move(f));
    return raw;
}

TXMLDocument* TAnSFieldType::BuildXML(quint8 Operation, qint32 OpNum) {
    TXMLNode* root = NewDocument(QStringLiteral("type"), Operation, OpNum);
    ExtAddNumber(root, QStringLiteral("id"), FID);
    ExtAddCleaned(root, QStringLiteral("name"), FTitle);
    ExtAddText(root, QStringLiteral("isDate"), FIsDate ? QStringLiteral("1") : QStringLiteral("0"));
    ExtAddNumber(root, QStringLiteral("section"), FSection);
    if (FParentID > 0) ExtAddNumber(root, QStringLiteral("parentId"), FParentID);
    return FXMLDoc.get();
}

void TAnSFieldType::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    SetID(-1);
    FParentID = -1;
    FStored = true;
    FTitle.clear();
    FSection = 4;
    FIsDate = false;
    ExtWalkElement(
        S, InsideRoot, [](QStringView) {},
        [this](QStringView Name, const QString& V) {
            if (Name == u"id") SetID(AnSToInt64(V, -1));
            else if (Name == u"name") FTitle = V;
            else if (Name == u"isDate") FIsDate = V == u"1";
            else if (Name == u"section") FSection = quint8(AnSToInt(V, 4));
            else if (Name == u"parentId") FParentID = AnSToInt64(V, -1);
            else if (Name == u"lastChanged") FUpdatedTime = ReadChangeStamp(V);
        });
}

void TAnSFieldType::TakeContents(TAnSVexaBaseItem& Source) {
    TAnSVexaBaseItem::TakeContents(Source);
    auto& s = static_cast<TAnSFieldType&>(Source);
    FSection = s.FSection;
    FIsDate = s.FIsDate;
    FParentID = s.FParentID;
}

void TAnSVexaContFieldType::WriteDeleteChildren(TXMLNode* Element) const {
    ExtAddNumber(Element, QStringLiteral("section"), FSection);
}

void TAnSFieldType::RunBatch() { FAnServer->BatchStore(TAndroidServerExt::FamilyOf(Kind()), false); }

void TAnSFieldType::Store(bool Batch) {
    if (!FDeleted) {
        FUpdated = true;
        FError = 0;
    }
    if (!Batch) RunBatch();
}

void TAnSFieldType::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (!Batch) RunBatch();
}

// -- TAnSAttachment -----------------------------------------------------------

TAnSAttachment::TAnSAttachment(TAndroidServerExt* Server)
    : TAnSVexaBaseItem(Server), FStream(std::make_unique<QBuffer>()) {
    FStream->open(QIODevice::ReadWrite);
}

TAnSAttachment::~TAnSAttachment() = default;

std::unique_ptr<TAnSAttachment> TAnSAttachment::NewDetached(TAndroidServerExt* Server) {
    std::unique_ptr<TAnSAttachment> a(new TAnSAttachment(Server));
    a->FID = NewRandomID();
    return a;
}

TAnSAttachment* TAnSAttachment::Create(TAndroidServerExt* Server) {
    auto a = NewDetached(Server);
    TAnSAttachment* raw = a.get();
    Server->AddRecord(std::move(a));
    return raw;
}

TXMLDocument* TAnSAttachment::BuildXML(quint8 Operation, qint32 OpNum) {
    TXMLNode* root = NewDocument(QStringLiteral("attachment"), Operation, OpNum);
    ExtAddNumber(root, QStringLiteral("id"), FID);
    ExtAddCleaned(root, QStringLiteral("filename"), FTitle);
    if (!FCID.isEmpty()) ExtAddCleaned(root, QStringLiteral("cid"), FCID);
    if (FStream->size() > 0) ExtAddText(root, QStringLiteral("data"), Base64EncodeStreamText(*FStream));
    return FXMLDoc.get();
}

void TAnSAttachment::ReadElement(TAnSXmlScanner& S, bool InsideRoot) {
    SetID(-1);
    FTitle.clear();
    FCID.clear();
    FStream->buffer().clear();
    FStream->seek(0);
    FStored = true;
    ExtWalkElement(
        S, InsideRoot, [](QStringView) {},
        [this](QStringView Name, const QString& V) {
            if (Name == u"id") SetID(AnSToInt64(V, -1));
            else if (Name == u"filename") FTitle = V;
            else if (Name == u"cid") FCID = V;
            else if (Name == u"data") {
                if (!Base64DecodeToStream(V, *FStream))
                    throw EConvertError(QStringLiteral("Invalid Base64 data of an attachment"));
            } else if (Name == u"lastChanged") FUpdatedTime = ReadChangeStamp(V);
        });
    FStream->seek(0);
}

void TAnSAttachment::TakeContents(TAnSVexaBaseItem& Source) {
    TAnSVexaBaseItem::TakeContents(Source);
    auto& s = static_cast<TAnSAttachment&>(Source);
    FCID = std::move(s.FCID);
    FStream->buffer() = std::move(s.FStream->buffer());
    FStream->seek(0);
}

void TAnSAttachment::Store(bool Batch) {
    if (FDeleted) return;
    FUpdated = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afAttachments, false);
}

void TAnSAttachment::Delete(bool Batch) {
    FDeleted = true;
    FError = 0;
    if (!Batch) FAnServer->BatchStore(afAttachments, false);
}

// -- Shared writers and readers of the record elements ------------------------

TXMLNode* AnSAddText(TXMLNode* Parent, const QString& Name, const QString& Text) { return ExtAddText(Parent, Name, Text); }
void AnSAddNumber(TXMLNode* Parent, const QString& Name, qint64 Value) { ExtAddNumber(Parent, Name, Value); }
void AnSAddCleaned(TXMLNode* Parent, const QString& Name, const QString& Text) { ExtAddCleaned(Parent, Name, Text); }

bool AnSBlank(const QString& Text) {
    for (QChar c : Text)
        if (c.unicode() > 32 && c.unicode() != 127) return false;
    return true;
}

void AnSAddOptional(TXMLNode* Parent, const QString& Name, const QString& Text) {
    if (!AnSBlank(Text)) ExtAddCleaned(Parent, Name, Text);
}

QString AnSWithCRLF(const QString& Text) {
    QString t = Text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t;
}

QString AnSCommaText(const QStringList& List) {
    QStringList parts;
    parts.reserve(List.size());
    for (const QString& e : List) {
        if (e.isEmpty() || e.contains(u' ') || e.contains(u',') || e.contains(u'"'))
            parts << u'"' + QString(e).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        else
            parts << e;
    }
    return parts.join(u',');
}

QStringList AnSReadCommaText(const QString& Text) {
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    while (i < n) {
        while (i < n && (Text[i] == u',' || Text[i].unicode() <= 32)) ++i;
        if (i >= n) break;
        QString entry;
        if (Text[i] == u'"') {
            ++i;
            while (i < n) {
                if (Text[i] == u'"') {
                    if (i + 1 < n && Text[i + 1] == u'"') {
                        entry += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += Text[i++];
            }
        } else {
            while (i < n && Text[i] != u',' && Text[i].unicode() > 32) entry += Text[i++];
        }
        out << entry;
    }
    return out;
}

bool AnSHasTimeOfDay(TDateTime Value) {
    int h, m, s, ms;
    Value.DecodeTime(h, m, s, ms);
    return h != 0 || m != 0 || s != 0 || ms != 0;
}

QString AnSBase64Text(const QByteArray& Data) {
    QBuffer b;
    b.setData(Data);
    b.open(QIODevice::ReadOnly);
    return Base64EncodeStreamText(b);
}

QByteArray AnSFromBase64(const QString& Text, const char* What) {
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    if (!Base64DecodeToStream(Text, b))
        throw EConvertError(QStringLiteral("Invalid Base64 data of %1").arg(QLatin1String(What)));
    return b.data();
}
