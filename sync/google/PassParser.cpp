#include "sync/google/PassParser.h"

#include "core/settings/SettingsOther.h"
#include "core/utils/DateUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 PPMaxSmallID = 2147483647;

// Seconds since 1.1.1970 UTC to local time, and back (whole seconds).
TDateTime PPFromUnixSeconds(qint64 Seconds) {
    return UTCToLocal(TDateTime(double(TDateTime::UnixEpochDays) + double(Seconds) / 86400.0));
}

qint64 PPToUnixSeconds(TDateTime Local) {
    const TDateTime utc = LocalToUTC(Local);
    const double seconds = (utc.Value() - double(TDateTime::UnixEpochDays)) * 86400.0;
    return qint64(std::floor(seconds + 0.0005)); // a stored whole second stays that second
}

// An identifier: a JSON number or a string holding a whole number; anything
// else is 0.
qint64 PPReadNumber(const QJsonValue& Value) {
    if (Value.isString()) {
        bool ok = false;
        const qint64 n = Value.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    if (Value.isDouble()) return Value.toInteger(0);
    return 0;
}

QString PPReadText(const QJsonObject& Object, const char* Key) {
    const QJsonValue v = Object.value(QLatin1String(Key));
    return v.isString() ? v.toString() : QString();
}

// Documents written by older copies hold raw line breaks and tabs inside
// their strings; the JSON parser wants them escaped, so they are escaped
// before parsing.
QString PPEscapeRawControls(const QString& Text) {
    QString out;
    out.reserve(Text.size() + 16);
    bool inString = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (!inString) {
            if (c == u'"') inString = true;
            out += c;
            continue;
        }
        if (c == u'\\') {
            out += c;
            if (i + 1 < Text.size()) out += Text.at(++i);
        } else if (c == u'"') {
            inString = false;
            out += c;
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

// The document's string form: the quotation mark, the backslash and the
// solidus are escaped, and every control character as JSON requires (a raw
// line break in a note would make the document unreadable to any strict
// reader); everything else, characters outside ASCII included, stays raw.
void PPAppendString(QString& Out, const QString& Text) {
    Out += u'"';
    for (const QChar c : Text) {
        switch (c.unicode()) {
        case u'"': Out += QLatin1String("\\\""); break;
        case u'\\': Out += QLatin1String("\\\\"); break;
        case u'/': Out += QLatin1String("\\/"); break;
        case u'\b': Out += QLatin1String("\\b"); break;
        case u'\f': Out += QLatin1String("\\f"); break;
        case u'\n': Out += QLatin1String("\\n"); break;
        case u'\r': Out += QLatin1String("\\r"); break;
        case u'\t': Out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                Out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                Out += c;
        }
    }
    Out += u'"';
}

void PPAppendMember(QString& Out, const char* Key, bool& First) {
    if (!First) Out += u',';
    First = false;
    Out += u'"';
    Out += QLatin1String(Key);
    Out += QLatin1String("\":");
}

void PPAppendNumber(QString& Out, const char* Key, qint64 Value, bool& First) {
    PPAppendMember(Out, Key, First);
    Out += QString::number(Value);
}

void PPAppendText(QString& Out, const char* Key, const QString& Value, bool& First) {
    PPAppendMember(Out, Key, First);
    PPAppendString(Out, Value);
}

void PPXorStream(QByteArray& Bytes, const QByteArray& Key, const QByteArray& Table) {
    const int L = int(Key.size() % 256);
    if (L == 0) throw EPassKeyError(GetLangStr(4291));
    quint8 s = 0;
    for (int i = 0; i < L; ++i) s ^= quint8(Key.at(i));
    const qsizetype tableSize = Table.size();
    qsizetype t = tableSize > 0 ? qsizetype(s & 0x7F) % tableSize : 0; // counted from 0 here
    int k = 0;
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        quint8 b = quint8(Bytes.at(i)) ^ quint8(Key.at(k));
        if (tableSize > 0) b ^= quint8(Table.at(t));
        Bytes[i] = char(b);
        if (tableSize > 0) t = (t + 1 == tableSize) ? 0 : t + 1;
        k = (k + 1 == L) ? 0 : k + 1;
    }
}

} // namespace

// --- Items -----------------------------------------------------------------

void TPPAdditionalType::SetTypeName(const QString& Value) {
    if (Value == FTypeName) return;
    FTypeName = Value;
    FLastChanged = TDateTime::Now();
}

void TPPGroup::SetName(const QString& Value) {
    if (Value == FName) return;
    FName = Value;
    FLastChanged = TDateTime::Now();
}

void TPPGroup::SetParentID(qint64 Value) {
    if (Value == FParentID) return;
    FParentID = Value;
    FLastChanged = TDateTime::Now();
}

TPPGroup* TPPGroup::Parent() const {
    return FParentID == 0 ? nullptr : FParser->GroupWithID(FParentID);
}

int TPPGroup::Level() const {
    // The chain of parents up to a group without one; when the chain runs
    // into itself, the group where the cycle starts counts as top level.
    std::vector<const TPPGroup*> chain;
    QHash<const TPPGroup*, int> seen;
    for (const TPPGroup* g = this; g; g = g->Parent()) {
        const auto it = seen.constFind(g);
        if (it != seen.constEnd()) return *it;
        seen.insert(g, int(chain.size()));
        chain.push_back(g);
    }
    return int(chain.size()) - 1;
}

void TPPAdditionalField::SetValue(const QString& Value) {
    if (Value == FValue) return;
    FValue = Value;
    FPPPassword->Stamp();
}

void TPPPassword::Stamp() {
    FLastChanged = TDateTime::Now();
}

#define VEXA_PP_SETTER(Name, Field)                                                                                    \
    void TPPPassword::Set##Name(const QString& Value) {                                                                \
        if (Value == Field) return;                                                                                    \
        Field = Value;                                                                                                 \
        Stamp();                                                                                                       \
    }
VEXA_PP_SETTER(Title, FTitle)
VEXA_PP_SETTER(Notes, FNotes)
VEXA_PP_SETTER(Password, FPassword)
VEXA_PP_SETTER(URL, FURL)
VEXA_PP_SETTER(Username, FUsername)
#undef VEXA_PP_SETTER

TPPAdditionalField* TPPPassword::NewAdditionalField(TPPAdditionalType* FieldType, const QString& Value) {
    FAdditionalFields.push_back(std::make_unique<TPPAdditionalField>(*this, FieldType, Value));
    Stamp();
    return FAdditionalFields.back().get();
}

void TPPPassword::RemoveAdditionalField(int Index) {
    FAdditionalFields.erase(FAdditionalFields.begin() + Index);
    Stamp();
}

TPPAdditionalField* TPPPassword::FieldOfType(const TPPAdditionalType* FieldType) const {
    for (const auto& f : FAdditionalFields)
        if (f->FieldType() == FieldType) return f.get();
    return nullptr;
}

bool TPPPassword::HasGroup(const TPPGroup* Group) const {
    return std::find(FGroups.begin(), FGroups.end(), Group) != FGroups.end();
}

void TPPPassword::AddGroup(TPPGroup* Group) {
    if (!Group || HasGroup(Group)) return;
    FGroups.push_back(Group);
    Stamp();
}

void TPPPassword::RemoveGroup(TPPGroup* Group) {
    const auto it = std::find(FGroups.begin(), FGroups.end(), Group);
    if (it == FGroups.end()) return;
    FGroups.erase(it);
    Stamp();
}

// --- The parser ------------------------------------------------------------

TPassParser::~TPassParser() {
    // Passwords first: they refer to the groups and types.
    FPasswords.clear();
    FGroups.clear();
    FAdditionalTypes.clear();
}

void TPassParser::Clear() {
    FPasswords.clear();
    FGroups.clear();
    FAdditionalTypes.clear();
    FVersion = 0;
}

TPPAdditionalType* TPassParser::NewAdditionalType() {
    QSet<qint64> used;
    for (const auto& t : FAdditionalTypes) used.insert(t->ID());
    qint64 id = 1;
    while (id < PPMaxSmallID && used.contains(id)) ++id;
    auto type = std::make_unique<TPPAdditionalType>();
    type->SetID(id);
    type->SetGlobalID(NewRandomID());
    FAdditionalTypes.push_back(std::move(type));
    return FAdditionalTypes.back().get();
}

TPPGroup* TPassParser::NewGroup() {
    QSet<qint64> used;
    for (const auto& g : FGroups) used.insert(g->ID());
    qint64 id = 1;
    while (id < PPMaxSmallID && used.contains(id)) ++id;
    auto group = std::make_unique<TPPGroup>(*this);
    group->SetID(id);
    group->SetGlobalID(NewRandomID());
    group->SetLastChanged(TDateTime::Now());
    FGroups.push_back(std::move(group));
    return FGroups.back().get();
}

TPPPassword* TPassParser::NewPassword() {
    auto password = std::make_unique<TPPPassword>(*this);
    password->SetID(NewRandomID());
    password->SetLastChanged(TDateTime::Now());
    FPasswords.push_back(std::move(password));
    return FPasswords.back().get();
}

TPPAdditionalType* TPassParser::TypeWithID(qint64 ID) const {
    for (const auto& t : FAdditionalTypes)
        if (t->ID() == ID) return t.get();
    return nullptr;
}

TPPGroup* TPassParser::GroupWithID(qint64 ID) const {
    for (const auto& g : FGroups)
        if (g->ID() == ID) return g.get();
    return nullptr;
}

int TPassParser::IndexOfPassword(qint64 ID) const {
    for (int i = PasswordCount() - 1; i >= 0; --i)
        if (FPasswords[size_t(i)]->ID() == ID) return i;
    return -1;
}

int TPassParser::IndexOfGroup(qint64 ID) const {
    for (int i = GroupCount() - 1; i >= 0; --i)
        if (FGroups[size_t(i)]->ID() == ID) return i;
    return -1;
}

int TPassParser::IndexOfAdditionalType(qint64 ID) const {
    for (int i = AdditionalTypeCount() - 1; i >= 0; --i)
        if (FAdditionalTypes[size_t(i)]->ID() == ID) return i;
    return -1;
}

void TPassParser::RemoveAdditionalType(int Index) {
    TPPAdditionalType* type = AdditionalType(Index);
    for (const auto& p : FPasswords)
        for (int i = p->AdditionalFieldCount() - 1; i >= 0; --i)
            if (p->AdditionalField(i)->FieldType() == type) p->RemoveAdditionalField(i);
    FAdditionalTypes.erase(FAdditionalTypes.begin() + Index);
}

void TPassParser::RemoveGroup(int Index) {
    TPPGroup* group = Group(Index);
    for (const auto& p : FPasswords) p->RemoveGroup(group);
    FGroups.erase(FGroups.begin() + Index);
}

void TPassParser::RemovePassword(int Index) {
    FPasswords.erase(FPasswords.begin() + Index);
}

void TPassParser::ReadPassword(const QJsonObject& o) {
    auto password = std::make_unique<TPPPassword>(*this);
    TPPPassword& p = *password;
    p.FGlobalID = PPReadNumber(o.value(QLatin1String("globalId")));
    p.FTitle = PPReadText(o, "title");
    p.FNotes = PPReadText(o, "notes");
    p.FPassword = PPReadText(o, "password");
    p.FURL = PPReadText(o, "url");
    p.FUsername = PPReadText(o, "username");
    // Fields of a type and memberships of a group the document does not
    // hold are dropped: the writer could not name them.
    for (const QJsonValue& f : o.value(QLatin1String("additionalFields")).toArray()) {
        const QJsonObject field = f.toObject();
        TPPAdditionalType* type = TypeWithID(PPReadNumber(field.value(QLatin1String("idType"))));
        if (!type) continue;
        p.FAdditionalFields.push_back(std::make_unique<TPPAdditionalField>(p, type, PPReadText(field, "value")));
    }
    for (const QJsonValue& g : o.value(QLatin1String("groupsID")).toArray()) {
        TPPGroup* group = GroupWithID(PPReadNumber(g));
        if (group && !p.HasGroup(group)) p.FGroups.push_back(group);
    }
    p.FLastChanged = PPFromUnixSeconds(PPReadNumber(o.value(QLatin1String("lastChanged"))));
    FPasswords.push_back(std::move(password));
}

void TPassParser::SortGroupsByLevel() {
    QHash<const TPPGroup*, int> levels;
    for (const auto& g : FGroups) levels.insert(g.get(), g->Level());
    std::stable_sort(FGroups.begin(), FGroups.end(),
                     [&](const auto& a, const auto& b) { return levels.value(a.get()) < levels.value(b.get()); });
}

void TPassParser::SetJSON(const QString& Text) {
    Clear();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(PPEscapeRawControls(Text).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
    const QJsonObject root = doc.object();

    for (const QJsonValue& v : root.value(QLatin1String("additionalTypes")).toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject o = v.toObject();
        auto type = std::make_unique<TPPAdditionalType>();
        type->SetGlobalID(PPReadNumber(o.value(QLatin1String("globalId"))));
        type->SetID(PPReadNumber(o.value(QLatin1String("id"))));
        type->SetTypeName(PPReadText(o, "typeName"));
        type->SetLastChanged(PPFromUnixSeconds(PPReadNumber(o.value(QLatin1String("lastChanged")))));
        FAdditionalTypes.push_back(std::move(type));
    }
    for (const QJsonValue& v : root.value(QLatin1String("groups")).toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject o = v.toObject();
        auto group = std::make_unique<TPPGroup>(*this);
        group->SetGlobalID(PPReadNumber(o.value(QLatin1String("globalId"))));
        group->SetID(PPReadNumber(o.value(QLatin1String("id"))));
        group->SetParentID(PPReadNumber(o.value(QLatin1String("parentId"))));
        group->SetName(PPReadText(o, "name"));
        group->SetLastChanged(PPFromUnixSeconds(PPReadNumber(o.value(QLatin1String("lastChanged")))));
        FGroups.push_back(std::move(group));
    }
    for (const QJsonValue& v : root.value(QLatin1String("passwords")).toArray()) {
        if (!v.isObject()) throw EPassParserError(QStringLiteral("Password item parsing error"));
        ReadPassword(v.toObject());
    }
    const QJsonValue version = root.value(QLatin1String("version"));
    FVersion = version.isDouble() ? qint32(version.toInteger(0)) : 0;
    SortGroupsByLevel();
}

QString TPassParser::JSON() const {
    QString out;
    out.reserve(256 + 256 * qsizetype(FPasswords.size()));
    out += QLatin1String("{\"additionalTypes\":[");
    for (size_t i = 0; i < FAdditionalTypes.size(); ++i) {
        const TPPAdditionalType& t = *FAdditionalTypes[i];
        if (i) out += u',';
        bool first = true;
        out += u'{';
        PPAppendNumber(out, "globalId", t.GlobalID(), first);
        PPAppendNumber(out, "id", t.ID(), first);
        PPAppendText(out, "typeName", t.TypeName(), first);
        PPAppendNumber(out, "lastChanged", PPToUnixSeconds(t.LastChanged()), first);
        out += u'}';
    }
    out += QLatin1String("],\"groups\":[");
    for (size_t i = 0; i < FGroups.size(); ++i) {
        const TPPGroup& g = *FGroups[i];
        if (i) out += u',';
        bool first = true;
        out += u'{';
        PPAppendNumber(out, "globalId", g.GlobalID(), first);
        PPAppendNumber(out, "id", g.ID(), first);
        PPAppendNumber(out, "parentId", g.ParentID(), first);
        PPAppendText(out, "name", g.Name(), first);
        PPAppendNumber(out, "lastChanged", PPToUnixSeconds(g.LastChanged()), first);
        out += u'}';
    }
    out += QLatin1String("],\"passwords\":[");
    for (size_t i = 0; i < FPasswords.size(); ++i) {
        const TPPPassword& p = *FPasswords[i];
        if (i) out += u',';
        out += QLatin1String("{\"additionalFields\":[");
        bool firstField = true;
        for (int f = 0; f < p.AdditionalFieldCount(); ++f) {
            const TPPAdditionalField& field = *p.AdditionalField(f);
            if (!field.FieldType()) continue; // a field must name its type
            if (!firstField) out += u',';
            firstField = false;
            bool first = true;
            out += u'{';
            PPAppendNumber(out, "idType", field.FieldType()->ID(), first);
            PPAppendText(out, "value", field.Value(), first);
            out += u'}';
        }
        out += QLatin1String("],\"groupsID\":[");
        for (size_t g = 0; g < p.Groups().size(); ++g) {
            if (g) out += u',';
            out += QString::number(p.Groups()[g]->ID());
        }
        out += u']';
        bool first = false;
        PPAppendNumber(out, "globalId", p.ID(), first);
        PPAppendNumber(out, "lastChanged", PPToUnixSeconds(p.LastChanged()), first);
        PPAppendText(out, "notes", p.Notes(), first);
        PPAppendText(out, "password", p.Password(), first);
        PPAppendText(out, "title", p.Title(), first);
        PPAppendText(out, "url", p.URL(), first);
        PPAppendText(out, "username", p.Username(), first);
        out += u'}';
    }
    out += QLatin1String("],\"version\":");
    out += QString::number(FVersion > 0 ? FVersion : 1);
    out += u'}';
    return out;
}

// --- The cipher ------------------------------------------------------------

bool PassFileKeyUsable(const QByteArray& Key) {
    return Key.isEmpty() || Key.size() % 256 != 0;
}

QString EncryptPassFile(const QByteArray& Data, const QByteArray& Key, const QByteArray& Table) {
    if (Key.isEmpty()) return QString();
    QByteArray bytes = Data;
    PPXorStream(bytes, Key, Table);
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray DecryptPassFile(const QByteArray& Data, const QByteArray& Key, const QByteArray& Table) {
    if (Key.isEmpty()) return QByteArray();
    QByteArray bytes = HexToBytes(Data);
    PPXorStream(bytes, Key, Table);
    return bytes;
}

QByteArray PassFileKeyTable() {
    // A table that is not 128 printable characters would make files no other
    // copy reads: the build's own is used instead.
    const auto usable = [](const QString& Table) {
        return Table.size() == 128 &&
               std::all_of(Table.begin(), Table.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
    };
    const QString table = Settings::CloudApps::PassFileKeyTable.Get();
    return (usable(table) ? table : Settings::CloudApps::PassFileKeyTable.Default()).toLatin1();
}
