/*
 * Edits a list of text lines and tells its watcher about a change from both sides. An index is
 * checked first, then come Changing, the edit of FLines and Changed, in that order. The watcher
 * may raise in Changing, so nothing may be altered before it. SetValue has no edit of its own and
 * goes through Add, Put and Delete.
 */
#include "core/platform/StringList.h"

#include "core/platform/VexaError.h"

TStringList& TStringList::operator=(const TStringList& other) {
    if (this != &other) Assign(other.FLines);
    return *this;
}

const QString& TStringList::operator[](qsizetype i) const {
    if (i < 0 || i >= FLines.size()) RaiseListIndexError(i, FLines.size());
    return FLines[i];
}

QString TStringList::Text() const {
    QString t;
    for (const QString& l : FLines)
        t += l + QStringLiteral("\r\n");
    return t;
}

void TStringList::Assign(const QStringList& lines) {
    Changing();
    FLines = lines;
    Changed();
}

void TStringList::Add(const QString& line) {
    Changing();
    FLines.append(line);
    Changed();
}

void TStringList::Insert(qsizetype index, const QString& line) {
    // An index equal to the size is allowed here and appends, unlike in Put and Delete.
    if (index < 0 || index > FLines.size()) RaiseListIndexError(index, FLines.size());
    Changing();
    FLines.insert(index, line);
    Changed();
}

void TStringList::Put(qsizetype index, const QString& line) {
    if (index < 0 || index >= FLines.size()) RaiseListIndexError(index, FLines.size());
    Changing();
    FLines[index] = line;
    Changed();
}

void TStringList::Delete(qsizetype index) {
    if (index < 0 || index >= FLines.size()) RaiseListIndexError(index, FLines.size());
    Changing();
    FLines.removeAt(index);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list is no change, so the watcher is not called.
    if (FLines.isEmpty()) return;
    Changing();
    FLines.clear();
    Changed();
}

QString TStringList::NameOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? line : line.left(eq);
}

QString TStringList::ValueOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

qsizetype TStringList::IndexOfName(const QString& name) const {
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const qsizetype eq = FLines[i].indexOf(u'=');
        // A line without "=" is skipped, although NameOf gives the whole line as its name. Among
        // duplicates the first wins.
        if (eq >= 0 && FLines[i].left(eq).compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString TStringList::Values(const QString& name) const {
    const qsizetype i = IndexOfName(name);
    return i < 0 ? QString() : ValueOf(FLines[i]);
}

// With "port=1" in the list, SetValue("Port", "2") leaves "Port=2" in the same place, with the
// caller's spelling of the name.
void TStringList::SetValue(const QString& name, const QString& value) {
    const qsizetype i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0) Delete(i);
    } else if (i >= 0) {
        Put(i, name + u'=' + value);
    } else {
        Add(name + u'=' + value);
    }
}
