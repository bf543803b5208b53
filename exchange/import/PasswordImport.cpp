#include "exchange/import/PasswordImport.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/PassEntry.h"
#include "core/items/WriteTransaction.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/Windows1252.h"
#include "core/utils/XMLDocument.h"
#include "ui/foundation/MainServices.h"

#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zlib.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr qint32 PassImportTitle = 801;
constexpr qint32 PassImportUser = 802;
constexpr qint32 PassImportPassword = 803;
constexpr qint32 PassImportURL = 805;
constexpr qint32 PassImportNotes = 899;

// Password exports nest a few levels; a deeper document is refused rather
// than walked (the group reader recurses per level).
constexpr int PassImportMaxDepth = 1000;

// An attachment larger than this after unpacking is no password file's.
constexpr qint64 PassImportMaxBinary = qint64(256) << 20;

// Base64 as KeePass writes it, line breaks and blanks allowed; nullopt when
// it holds other characters.
std::optional<QByteArray> PassImportBase64(const QString& Text) {
    QByteArray base64 = Text.toLatin1();
    base64.replace(' ', QByteArray())
        .replace('\t', QByteArray())
        .replace('\r', QByteArray())
        .replace('\n', QByteArray());
    const QByteArray::FromBase64Result data =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!data) return std::nullopt;
    return *data;
}

// The contents of a gzip stream (KeePass packs its shared attachments so);
// nullopt when it is damaged or unpacks beyond the limit.
std::optional<QByteArray> PassImportGunzip(const QByteArray& Packed) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Packed.constData()));
    zs.avail_in = uInt(Packed.size());
    QByteArray out;
    char chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof(chunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(chunk, qsizetype(sizeof(chunk) - zs.avail_out));
        if (out.size() > PassImportMaxBinary) rc = Z_MEM_ERROR;
        else if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) rc = Z_DATA_ERROR;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// Closes the status display however the import ends.
struct TPassImportStatus {
    TPassImportStatus() { ShowStatus(GetLangStr(107), QString(), false); }
    ~TPassImportStatus() { HideStatus(); }
    TPassImportStatus(const TPassImportStatus&) = delete;
    TPassImportStatus& operator=(const TPassImportStatus&) = delete;
};

QByteArray PassImportReadFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, file.errorString()));
    return bytes;
}

// Line breaks of any kind as CR LF, as the entries' notes keep them.
QString PassImportCRLF(QString Text) {
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(u'\r', u'\n');
    Text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return Text;
}

// --- The XML of a KeePass export ---------------------------------------------------------

// One element of the export as read: its own character data joined, its
// attributes and its child elements in order.
struct TPassXMLElement {
    QString Name;
    QString Text;
    QXmlStreamAttributes Attributes;
    std::vector<std::unique_ptr<TPassXMLElement>> Children;

    const TPassXMLElement* Child(QLatin1StringView ChildName) const {
        for (const auto& c : Children)
            if (c->Name == ChildName) return c.get();
        return nullptr;
    }
    QString ChildText(QLatin1StringView ChildName) const {
        const TPassXMLElement* c = Child(ChildName);
        return c ? c->Text : QString();
    }
};

[[noreturn]] void PassXMLFail(const QXmlStreamReader& Reader, const QString& Message) {
    throw EXMLException(QStringLiteral("%1 (line %2, column %3)")
                            .arg(Message)
                            .arg(Reader.lineNumber())
                            .arg(Reader.columnNumber()),
                        Reader.lineNumber(), Reader.columnNumber());
}

// The whole document, or the parser's error. A document type declaration
// is refused as it comes: its entity declarations are never expanded and
// nothing it names is ever read.
std::unique_ptr<TPassXMLElement> ReadPassXML(const QByteArray& Bytes) {
    QXmlStreamReader reader(Bytes);
    std::unique_ptr<TPassXMLElement> root;
    std::vector<TPassXMLElement*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            PassXMLFail(reader, QStringLiteral("A document type declaration is not accepted"));
        case QXmlStreamReader::EntityReference:
            PassXMLFail(reader, QStringLiteral("Entity '%1' cannot be expanded").arg(reader.name()));
        case QXmlStreamReader::StartElement: {
            if (int(open.size()) >= PassImportMaxDepth)
                PassXMLFail(reader, QStringLiteral("Elements nested too deeply"));
            auto element = std::make_unique<TPassXMLElement>();
            element->Name = reader.name().toString();
            element->Attributes = reader.attributes();
            TPassXMLElement* at = element.get();
            if (open.empty())
                root = std::move(element);
            else
                open.back()->Children.push_back(std::move(element));
            open.push_back(at);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty()) open.back()->Text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) PassXMLFail(reader, reader.errorString());
    if (!root) PassXMLFail(reader, QStringLiteral("The document has no root element"));
    return root;
}

// --- Building entries and groups ---------------------------------------------------------

// The lists of one import: the groups there were and are made, the new
// entries with the definitions they fill.
class TPassImport {
public:
    explicit TPassImport(TDB& DB) : FDB(DB), FGroups(DB), FEntries(DB) {}

    void LoadGroups() { FGroups.LoadAll(); }
    TPassEntryList& Entries() { return FEntries; }
    TPassGroupList& Groups() { return FGroups; }

    TPassEntry* NewEntry() { return FEntries.AddNew(); }

    // The group under idParent with that title, the latest of equal ones,
    // or a new one.
    TPassGroup* GroupOf(qint64 idParent, const QString& Title) {
        for (qsizetype i = FGroups.Count() - 1; i >= 0; --i) {
            TPassGroup* g = FGroups.Get(i);
            if (g->idParent() == idParent && g->Title() == Title) return g;
        }
        TPassGroup* g = FGroups.AddNew();
        g->SetTitle(Title);
        if (idParent != 0) g->SetidParent(idParent);
        return g;
    }

    // A value of a field the entries do not have built in: the definition
    // of that name, made when the user may change definitions; without
    // that right the value is dropped.
    void SetCustomField(TPassEntry& Entry, const QString& Name, const QString& Value) {
        if (Name.isEmpty()) return;
        TPassEntryFieldList& fields = FEntries.Fields();
        qsizetype at = fields.IndexOfFieldByName(Name);
        if (at < 0) {
            if (fields.DefinitionsReadOnly()) return;
            at = fields.AddField(Name, 0);
            if (at < 0) return;
        }
        Entry.SetFieldByID(fields.Get(at)->idField(), Value);
    }

    // Entries first, then the groups with their members, all in one write
    // transaction: a failure anywhere leaves nothing of the import.
    void Store() {
        InWriteTransaction(FDB, false, [&] {
            FEntries.Store(true);
            FGroups.Store(true);
        });
    }

    // KeePass 1: the entries of "pwlist", each in the group its path names.
    void ReadKeePass1(const TPassXMLElement& Root) {
        for (const auto& child : Root.Children) {
            if (child->Name != QLatin1String("pwentry")) continue;
            const TPassXMLElement& source = *child;
            TPassEntry* entry = NewEntry();
            entry->SetFieldByID(PassImportTitle, source.ChildText(QLatin1String("title")));
            entry->SetFieldByID(PassImportUser, source.ChildText(QLatin1String("username")));
            entry->SetFieldByID(PassImportPassword, source.ChildText(QLatin1String("password")));
            entry->SetFieldByID(PassImportURL, source.ChildText(QLatin1String("url")));
            entry->SetFieldByID(PassImportNotes, PassImportCRLF(source.ChildText(QLatin1String("notes"))));
            // KeePass 1 writes an entry's one attachment as its name and its
            // contents in Base64.
            const QString attachment = source.ChildText(QLatin1String("attachdesc"));
            if (const TPassXMLElement* data = source.Child(QLatin1String("attachment"));
                data && !attachment.isEmpty())
                AddAttachment(*entry, attachment, PassImportBase64(data->Text), false);
            const TPassXMLElement* group = source.Child(QLatin1String("group"));
            if (!group) continue;
            QStringList path = group->Attributes.value(QLatin1String("tree")).toString().split(u'.');
            path << group->Text;
            TPassGroup* last = nullptr;
            for (const QString& level : path) {
                if (level.isEmpty()) continue;
                last = GroupOf(last ? last->idItem() : 0, level);
            }
            if (last) last->AddPassEntry(QString::number(entry->idItem()));
        }
    }

    // KeePass 2: the group tree under "Root". The root group itself is no
    // group: its subgroups are top-level groups, its entries have none.
    void ReadKeePass2(const TPassXMLElement& Root) {
        // The attachments an entry refers to by "Ref" live in the file's
        // shared pool.
        if (const TPassXMLElement* meta = Root.Child(QLatin1String("Meta")))
            if (const TPassXMLElement* pool = meta->Child(QLatin1String("Binaries")))
                for (const auto& binary : pool->Children)
                    if (binary->Name == QLatin1String("Binary") && binary->Attributes.hasAttribute(QLatin1String("ID")))
                        FPool[binary->Attributes.value(QLatin1String("ID")).toString()] = binary.get();
        const TPassXMLElement* root = Root.Child(QLatin1String("Root"));
        const TPassXMLElement* top = root ? root->Child(QLatin1String("Group")) : nullptr;
        if (top) ReadKeePassGroup(*top, 0, true);
    }

    void ReadKeePassGroup(const TPassXMLElement& Element, qint64 idParent, bool IsRoot) {
        TPassGroup* current = IsRoot ? nullptr : GroupOf(idParent, Element.ChildText(QLatin1String("Name")));
        for (const auto& child : Element.Children) {
            if (child->Name == QLatin1String("Group")) {
                ReadKeePassGroup(*child, current ? current->idItem() : 0, false);
            } else if (child->Name == QLatin1String("Entry")) {
                TPassEntry* entry = NewEntry();
                ReadKeePassEntry(*child, *entry);
                if (current) current->AddPassEntry(QString::number(entry->idItem()));
            }
        }
    }

private:
    void ReadKeePassEntry(const TPassXMLElement& Element, TPassEntry& Entry) {
        for (const auto& child : Element.Children) {
            if (child->Name == QLatin1String("String")) {
                const QString key = child->ChildText(QLatin1String("Key"));
                const QString value = child->ChildText(QLatin1String("Value"));
                if (key == QLatin1String("Title"))
                    Entry.SetFieldByID(PassImportTitle, value);
                else if (key == QLatin1String("UserName"))
                    Entry.SetFieldByID(PassImportUser, value);
                else if (key == QLatin1String("Password"))
                    Entry.SetFieldByID(PassImportPassword, value);
                else if (key == QLatin1String("URL"))
                    Entry.SetFieldByID(PassImportURL, value);
                else if (key == QLatin1String("Notes"))
                    Entry.SetFieldByID(PassImportNotes, PassImportCRLF(value));
                else
                    SetCustomField(Entry, key, value);
            } else if (child->Name == QLatin1String("Binary")) {
                AddKeePassBinary(*child, Entry);
            }
            // Times, icons, auto-type and the entry's history are not taken.
        }
    }

    // An attachment from a "Binary" element. The log names the attachment
    // only, never its contents.
    void AddKeePassBinary(const TPassXMLElement& Element, TPassEntry& Entry) {
        const QString name = Element.ChildText(QLatin1String("Key"));
        const TPassXMLElement* value = Element.Child(QLatin1String("Value"));
        if (!value) {
            AddLog(
                QStringLiteral("KeePass import: an attachment without a file name or contents is dropped"));
            return;
        }
        const bool pooled = value->Attributes.hasAttribute(QLatin1String("Ref"));
        AddAttachment(Entry, name,
                      pooled ? PooledBinary(value->Attributes.value(QLatin1String("Ref")).toString())
                             : PassImportBase64(value->Text),
                      pooled);
    }

    // An attachment named Name with Data; nullopt data (no valid Base64, or
    // shared contents the file does not hold readably) drops it with a log
    // line that names the attachment only, never its contents.
    void AddAttachment(TPassEntry& Entry, QString Name, const std::optional<QByteArray>& Data, bool Pooled) {
        // A folder part would make the attachment a link to a file on this
        // machine: only the file name is kept.
        Name = Name.mid(qMax(Name.lastIndexOf(u'/'), Name.lastIndexOf(u'\\')) + 1);
        if (Name.isEmpty()) {
            AddLog(
                QStringLiteral("KeePass import: an attachment without a file name or contents is dropped"));
            return;
        }
        if (!Data) {
            AddLog(Pooled ? QStringLiteral("KeePass import: attachment \"%1\" refers to shared contents the file "
                                           "does not hold readably and is dropped")
                                .arg(Name)
                          // Characters beyond ASCII became bytes no Base64 alphabet holds.
                          : QStringLiteral("KeePass import: attachment \"%1\" is no valid Base64 and is dropped")
                                .arg(Name));
            return;
        }
        TAttachment* attachment = Entry.GetAttachments().AddNew();
        attachment->SetFileName(Name);
        attachment->LoadDataFromStream(TMemoryStream(*Data));
    }

    // The contents of the shared attachment with that ID: Base64, gzip-packed
    // when the pool says "Compressed". A protected one is enciphered with the
    // file's inner stream, which a plain XML export has not: nullopt.
    std::optional<QByteArray> PooledBinary(const QString& Ref) {
        const auto it = FPool.find(Ref);
        if (it == FPool.end()) return std::nullopt;
        const TPassXMLElement& binary = *it->second;
        if (binary.Attributes.value(QLatin1String("Protected")).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return std::nullopt;
        std::optional<QByteArray> data = PassImportBase64(binary.Text);
        if (data && binary.Attributes.value(QLatin1String("Compressed")).compare(QLatin1String("True"),
                                                                                 Qt::CaseInsensitive) == 0)
            data = PassImportGunzip(*data);
        return data;
    }

    TDB& FDB;
    TPassGroupList FGroups;
    TPassEntryList FEntries;
    std::map<QString, const TPassXMLElement*> FPool;
};

// --- RoboForm printouts ------------------------------------------------------------------

// The printout as text: a byte-order mark chooses the encoding, else the
// Windows ANSI code page.
QString RoboformText(const QByteArray& Bytes) {
    if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.mid(3));
    if (Bytes.startsWith("\xFF\xFE")) return QStringDecoder(QStringDecoder::Utf16LE)(Bytes.mid(2));
    if (Bytes.startsWith("\xFE\xFF")) return QStringDecoder(QStringDecoder::Utf16BE)(Bytes.mid(2));
    return DecodeWindows1252(Bytes);
}

// The XML named entities and numeric character references of a value
// decoded; anything else (an unknown name, a reference to no character, a
// lone ampersand) stays as written.
QString DecodeRoboformValue(const QString& Value) {
    if (!Value.contains(u'&')) return Value;
    QString out;
    out.reserve(Value.size());
    const qsizetype n = Value.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Value[i];
        const qsizetype semi = c == u'&' ? Value.indexOf(u';', i + 1) : -1;
        // Names and numbers of references are short.
        if (semi < 0 || semi - i > 12) {
            out += c;
            ++i;
            continue;
        }
        const QStringView ref = QStringView(Value).mid(i + 1, semi - i - 1);
        QString decoded;
        if (ref == u"amp")
            decoded = QStringLiteral("&");
        else if (ref == u"lt")
            decoded = QStringLiteral("<");
        else if (ref == u"gt")
            decoded = QStringLiteral(">");
        else if (ref == u"quot")
            decoded = QStringLiteral("\"");
        else if (ref == u"apos")
            decoded = QStringLiteral("'");
        else if (ref.size() >= 2 && ref[0] == u'#') {
            const bool hex = ref[1] == u'x' || ref[1] == u'X';
            const QStringView digits = ref.mid(hex ? 2 : 1);
            bool ok = !digits.isEmpty();
            for (const QChar d : digits) {
                const char16_t u = d.unicode();
                const bool decimal = u >= u'0' && u <= u'9';
                const bool letter = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
                if (!(decimal || (hex && letter))) ok = false;
            }
            const uint code = ok ? digits.toUInt(&ok, hex ? 16 : 10) : 0;
            if (ok && code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t u = char32_t(code);
                decoded = QString::fromUcs4(&u, 1);
            }
        }
        if (decoded.isEmpty()) {
            out += c;
            ++i;
            continue;
        }
        out += decoded;
        i = semi + 1;
    }
    return out;
}

QString RoboformRemove(QString Text, const QString& Part) {
    return Text.remove(Part, Qt::CaseInsensitive);
}

} // namespace

int ImportKeePassXML(TDB& DB, const QString& FileName) {
    TPassImportStatus status;
    // Read and parsed whole before anything is made: a fault stores nothing.
    const std::unique_ptr<TPassXMLElement> root = ReadPassXML(PassImportReadFile(FileName));
    TPassImport import(DB);
    import.LoadGroups();
    if (root->Name == QLatin1String("pwlist"))
        import.ReadKeePass1(*root);
    else if (root->Name == QLatin1String("KeePassFile"))
        import.ReadKeePass2(*root);
    else
        return 0;
    import.Store();
    return int(import.Entries().Count());
}

int ImportRoboformHTML(TDB& DB, const QString& FileName, qint64 idGroup) {
    TPassImportStatus status;
    QString text = RoboformText(PassImportReadFile(FileName));
    text = RoboformRemove(text, QStringLiteral("<WBR>"));
    text = RoboformRemove(text, QStringLiteral("&shy;"));
    // Every tag starts a line of its own.
    text.replace(u'<', QStringLiteral("\n<"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');

    TPassImport import(DB);
    TPassEntry* entry = nullptr;
    QString pending;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const bool caption = line.contains(u"class=caption");
        // Lines before the first caption set nothing.
        if (!entry && !caption) continue;
        const qsizetype gt = line.indexOf(u'>');
        const QString value = DecodeRoboformValue(line.mid(gt + 1).toString());
        if (caption) {
            entry = import.NewEntry();
            entry->SetFieldByID(PassImportTitle, value);
        } else if (line.contains(u"class=subcaption")) {
            entry->SetFieldByID(PassImportURL, value);
        } else if (line.contains(u"class=field") && pending.trimmed().isEmpty()) {
            pending = value;
        } else if ((line.contains(u"class=field") || line.contains(u"class=wordbreakfield")) &&
                   !pending.isEmpty()) {
            if (IsUserColumn(pending) && entry->GetFieldByID(PassImportUser).isEmpty())
                entry->SetFieldByID(PassImportUser, value);
            else if (IsPasswordColumn(pending) && entry->GetFieldByID(PassImportPassword).isEmpty())
                entry->SetFieldByID(PassImportPassword, value);
            pending.clear();
        }
    }
    const int count = int(import.Entries().Count());
    if (count == 0) return 0;
    if (idGroup != 0) {
        import.Groups().Load(QString::number(idGroup));
        if (TPassGroup* group = import.Groups().IsEmpty() ? nullptr : import.Groups().Get(0))
            for (qsizetype i = 0; i < import.Entries().Count(); ++i)
                group->AddPassEntry(QString::number(import.Entries().Get(i)->idItem()));
    }
    import.Store();
    return count;
}

bool IsUserColumn(const QString& Caption) {
    const QString c = Caption.toLower();
    for (const char* part : {"user", "name", "log", "mail", "uid"})
        if (c.contains(QLatin1String(part))) return true;
    return c == u"n" || c == u"e" || c == u"l" || c == u"u";
}

bool IsPasswordColumn(const QString& Caption) {
    const QString c = Caption.toLower();
    for (const char* part : {"pass", "pwd", "psw"})
        if (c.contains(QLatin1String(part))) return true;
    return c == u"p";
}
