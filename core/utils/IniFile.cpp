/*
 * Parses INI text into ordered sections and lines, looks up and edits values by name, and renders
 * the result back to text. File order lives in vectors, and hashes beside them map case-folded
 * names to positions. The two must change together: an insertion records the position it is about
 * to take, and an erasure shifts later positions and so is followed by a rebuild. Loading a file
 * decodes it and hands the text to the parser; saving writes what Text() renders.
 */
#include "core/utils/IniFile.h"

#include "core/platform/VexaError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace {

// Both the index entries and the lookups go through this, so "Main" and "MAIN" meet. The stored
// names keep their spelling.
QString Folded(const QString& name) {
    return name.toCaseFolded();
}

// A line break kept in a name or value would be read back as a new line after saving: the value
// "a", LF, "[b]" would start a section.
QString SingleLine(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QString DecodeFileBytes(const QByteArray& bytes) {
    // A byte-order mark decides; without one the file is UTF-8.
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        // The decoder drops the mark itself. Left in, it would stand before the first "[" and that
        // header would not be recognised. Files written by SaveToFile carry a mark and take this
        // path.
        QStringDecoder decoder(*encoding);
        return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// The file a link chain ends in, so that saving replaces the target and
// keeps the link.
QString ResolvedTarget(const QString& fileName) {
    QString path = fileName;
    // The limit ends a cycle of links; after 40 hops the path reached so far is used.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(path);
        if (!info.isSymLink()) break;
        path = info.symLinkTarget();
    }
    return path;
}

} // namespace

void TMemIniFile::TSection::Reindex() {
    Index.clear();
    for (qsizetype i = 0; i < qsizetype(Lines.size()); ++i)
        if (Lines[i].IsKey) Index.insert(Folded(Lines[i].Key), i);
}

void TMemIniFile::Clear() {
    FPreamble.clear();
    FSections.clear();
    FSectionIndex.clear();
}

void TMemIniFile::LoadFromText(const QString& text) {
    Clear();
    TSection* current = nullptr;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QString trimmed = line.trimmed();
        // Blank lines are not kept; Text() puts one after each section.
        if (trimmed.isEmpty()) continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            // Adding a section can move the whole vector, which would leave an older pointer
            // dangling; current is therefore taken anew from each call.
            current = &AddSection(trimmed.mid(1, trimmed.size() - 2).trimmed());
            continue;
        }
        // The first "=" divides the line, so "url=a=b" has the key "url" and the value "a=b".
        const qsizetype eq = trimmed.indexOf(u'=');
        const bool comment = trimmed.startsWith(u';') || trimmed.startsWith(u'#');
        if (!current || comment || eq < 0) {
            // The line is kept untrimmed, so a comment's indentation survives. A "key=value" line
            // before the first header also lands in the preamble, where no lookup by section finds
            // it.
            TLine kept;
            kept.Value = line;
            (current ? current->Lines : FPreamble).push_back(std::move(kept));
            continue;
        }
        TLine entry;
        entry.IsKey = true;
        entry.Key = trimmed.left(eq).trimmed();
        entry.Value = trimmed.mid(eq + 1).trimmed();
        const QString folded = Folded(entry.Key);
        if (current->Index.contains(folded)) continue;
        // The size before the push is the position the new line will take, so this must come
        // before push_back.
        current->Index.insert(folded, qsizetype(current->Lines.size()));
        current->Lines.push_back(std::move(entry));
    }
}

bool TMemIniFile::LoadFromFile(const QString& fileName) {
    Clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    LoadFromText(DecodeFileBytes(bytes));
    return true;
}

QString TMemIniFile::Text() const {
    static const QString CRLF = QStringLiteral("\r\n");
    QString out;
    for (const TLine& line : FPreamble)
        out += line.Value + CRLF;
    for (const TSection& section : FSections) {
        out += u'[' + section.Name + u']' + CRLF;
        for (const TLine& line : section.Lines)
            out += (line.IsKey ? line.Key + u'=' + line.Value : line.Value) + CRLF;
        out += CRLF;
    }
    return out;
}

void TMemIniFile::SaveToFile(const QString& fileName) const {
    const QString target = ResolvedTarget(fileName);
    QSaveFile file(target);
    auto fail = [&](int error) {
        throw EOSError(error,
                       QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly)) fail(errno);
    // Settings may hold logins: readable by the user alone.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        // errno is saved first because cancelWriting may change it. QSaveFile knows nothing of the
        // failed fchmod, so the reason comes from strerror and not from errorString.
        const int error = errno;
        file.cancelWriting();
        throw EOSError(error, QStringLiteral("Cannot create file \"%1\". %2")
                                  .arg(fileName, QString::fromLocal8Bit(std::strerror(error))));
    }
    // The mode was narrowed before this first write, so the contents are at no time readable by
    // others in the new file.
    QByteArray data("\xEF\xBB\xBF");
    data += Text().toUtf8();
    if (file.write(data) != data.size()) fail(errno);
    // Until commit renames the temporary file over the target, the old file is untouched. An
    // exception before that leaves it whole, since QSaveFile discards uncommitted data when
    // destroyed.
    if (!file.commit()) fail(errno);
}

// The pointer leads into FSections and holds only until a section is added or erased.
const TMemIniFile::TSection* TMemIniFile::FindSection(const QString& section) const {
    const auto it = FSectionIndex.constFind(Folded(section));
    return it == FSectionIndex.cend() ? nullptr : &FSections[size_t(*it)];
}

TMemIniFile::TSection* TMemIniFile::FindSection(const QString& section) {
    // Casting const away is allowed here because this overload runs on a non-const object.
    return const_cast<TSection*>(std::as_const(*this).FindSection(section));
}

TMemIniFile::TSection& TMemIniFile::AddSection(const QString& section) {
    // An existing section keeps its first spelling and position, which also keeps folded names
    // unique in FSections. The returned reference is valid until the next section is added or
    // erased.
    if (TSection* existing = FindSection(section)) return *existing;
    FSectionIndex.insert(Folded(section), qsizetype(FSections.size()));
    FSections.push_back(TSection{section, {}, {}});
    return FSections.back();
}

void TMemIniFile::ReindexSections() {
    FSectionIndex.clear();
    for (qsizetype i = 0; i < qsizetype(FSections.size()); ++i)
        FSectionIndex.insert(Folded(FSections[size_t(i)].Name), i);
}

QString TMemIniFile::ReadString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    const TSection* s = FindSection(section);
    if (!s) return defaultValue;
    const auto it = s->Index.constFind(Folded(key));
    // A key that is present with an empty value gives the empty text, not the default.
    return it == s->Index.cend() ? defaultValue : s->Lines[size_t(*it)].Value;
}

void TMemIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // Names are trimmed as the parser trims them, so a saved file reads back with the same names.
    TSection& s = AddSection(SingleLine(section).trimmed());
    const QString name = SingleLine(key).trimmed();
    // Values are trimmed when read, so storing them trimmed keeps memory and file alike.
    const QString text = SingleLine(value).trimmed();
    const QString folded = Folded(name);
    const auto it = s.Index.constFind(folded);
    if (it != s.Index.cend()) {
        // Only the value changes: the key keeps its place in the file and its original spelling.
        s.Lines[size_t(*it)].Value = text;
        return;
    }
    s.Index.insert(folded, qsizetype(s.Lines.size()));
    s.Lines.push_back(TLine{name, text, true});
}

bool TMemIniFile::SectionExists(const QString& section) const {
    return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& key) const {
    const TSection* s = FindSection(section);
    return s && s->Index.contains(Folded(key));
}

void TMemIniFile::EraseSection(const QString& section) {
    const auto it = FSectionIndex.constFind(Folded(section));
    if (it == FSectionIndex.cend()) return;
    // The position is read from the iterator before ReindexSections clears the hash it points
    // into. Sections behind the erased one move down by one, which makes their entries stale until
    // then.
    FSections.erase(FSections.begin() + *it);
    ReindexSections();
}

void TMemIniFile::DeleteKey(const QString& section, const QString& key) {
    TSection* s = FindSection(section);
    if (!s) return;
    const auto it = s->Index.constFind(Folded(key));
    if (it == s->Index.cend()) return;
    // As with sections, the iterator is used up before Reindex clears the hash.
    s->Lines.erase(s->Lines.begin() + *it);
    s->Reindex();
}

QStringList TMemIniFile::ReadSection(const QString& section) const {
    QStringList keys;
    if (const TSection* s = FindSection(section))
        for (const TLine& line : s->Lines)
            if (line.IsKey) keys << line.Key;
    return keys;
}

QStringList TMemIniFile::ReadSections() const {
    QStringList names;
    for (const TSection& s : FSections)
        names << s.Name;
    return names;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const {
    QStringList lines;
    if (const TSection* s = FindSection(section))
        for (const TLine& line : s->Lines)
            if (line.IsKey) lines << line.Key + u'=' + line.Value;
    return lines;
}
