// TreePad and KeyNote readers.
#include "exchange/import/NoteReaders.h"

#include "core/platform/VexaError.h"
#include "modules/notes/NotesFiles.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Files larger than this are no notes.
constexpr qint64 NoteFileMaxSize = qint64(256) << 20;

// Both markers are compared with whole lines, case included, so a body line that merely contains
// one stays text.
const QString TPNodeStart = QStringLiteral("<node>");
const QString TPNodeEnd = QStringLiteral("<end node> 5P9i0s8y19Z");

// A whole number, 0 when the text is none.
int NoteLevelValue(const QString& Text) {
    // Text with trailing letters or a number beyond int gives 0, while a negative number passes
    // through unchanged.
    bool ok = false;
    const int v = Text.toInt(&ok);
    return ok ? v : 0;
}

// The whole line must match, so "%-" and "%:" are not taken for the start of a note.
bool KNNoteStart(const QString& Line) {
    return Line == QLatin1String("%") || Line == QLatin1String("%+");
}

} // namespace

QString ReadNoteFileText(const QString& FileName) {
    return ReadNoteTextFile(ReadNoteFileBytes(FileName));
}

QByteArray ReadNoteFileBytes(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("%1: %2").arg(QFileInfo(FileName).fileName(), file.errorString()));
    // Checked before readAll so that an oversized file is refused without being loaded; exactly
    // 256 MiB still passes.
    if (file.size() > NoteFileMaxSize)
        throw EVexaError(QStringLiteral("%1: the file is too large").arg(QFileInfo(FileName).fileName()));
    const QByteArray bytes = file.readAll();
    // readAll reports no failure itself; without this check a partly read file would be parsed as
    // a shorter one.
    if (file.error() != QFileDevice::NoError)
        throw EVexaError(QStringLiteral("%1: %2").arg(QFileInfo(FileName).fileName(), file.errorString()));
    return bytes;
}

// Empty lines are kept, but a final break adds none: "a\r\n\r\nb\n" gives "a", "" and "b".
QStringList SplitNoteLines(const QString& Text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text.at(i);
        if (c != u'\r' && c != u'\n') continue;
        lines << Text.mid(start, i - start);
        // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty line.
        if (c == u'\r' && i + 1 < n && Text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines << Text.mid(start);
    return lines;
}

// ---- TreePad ------------------------------------------------------------------------------

void TTPNodeList::Load(const QString& FileName) {
    FItems.clear();
    LoadFromText(ReadNoteFileText(FileName));
}

void TTPNodeList::LoadFromText(const QString& Text) {
    FItems.clear();
    const QStringList lines = SplitNoteLines(Text);
    qsizetype i = 0;
    while (i < lines.size()) {
        // Lines outside a node, such as a file header, are skipped.
        if (lines[i] == TPNodeStart) i = ReadTPNode(lines, i + 1);
        else ++i;
    }
}

// Line is the index after the start marker: caption, level, then text up to the end marker. For
// "<node>", "A", "1", "x" and the end marker it is called with 1, stores level 1 and text "x\r\n",
// and returns 5.
qsizetype TTPNodeList::ReadTPNode(const QStringList& Lines, qsizetype Line) {
    auto node = std::make_unique<TTPNode>();
    if (Line < Lines.size()) node->FCaption = Lines[Line++];
    if (Line < Lines.size()) node->FLevel = NoteLevelValue(Lines[Line++]);
    while (Line < Lines.size() && Lines[Line] != TPNodeEnd) {
        node->FText += Lines[Line++];
        node->FText += QLatin1String("\r\n");
    }
    FItems.push_back(std::move(node));
    // Without an end marker the text runs to the last line and this is one past the line count,
    // which the caller's loop test allows for.
    return Line + 1;
}

// ---- KeyNote ------------------------------------------------------------------------------

void TKNNoteList::Load(const QString& FileName) {
    FItems.clear();
    LoadFromText(ReadNoteFileText(FileName));
}

void TKNNoteList::LoadFromText(const QString& Text) {
    FItems.clear();
    const QStringList lines = SplitNoteLines(Text);
    qsizetype i = 0;
    while (i < lines.size()) {
        if (!KNNoteStart(lines[i])) {
            ++i;
            continue;
        }
        auto note = std::make_unique<TKNNote>();
        // The returned index may be that of the next note's start line, so it is tested again
        // rather than skipped.
        i = ReadKNNote(lines, i + 1, *note);
        FItems.push_back(std::move(note));
    }
}

// Collects the name and tree nodes until the next note starts or the note's own "%:" text has been
// read; other lines are ignored.
qsizetype TKNNoteList::ReadKNNote(const QStringList& Lines, qsizetype Line, TKNNote& Note) {
    while (Line < Lines.size()) {
        const QString& l = Lines[Line];
        if (KNNoteStart(l)) return Line;
        if (l.startsWith(QLatin1String("NN="))) {
            Note.FName = l.mid(3, NoteReaderMaxName);
            ++Line;
        } else if (l == QLatin1String("%-")) {
            auto node = std::make_unique<TKNNode>();
            Line = ReadKNNode(Lines, Line + 1, *node);
            Note.FNodes.push_back(std::move(node));
        } else if (l == QLatin1String("%:")) {
            ++Line;
            while (Line < Lines.size() && !Lines[Line].startsWith(u'%')) {
                Note.FText += Lines[Line++];
                Note.FText += QLatin1String("\r\n");
            }
            // The note ends here: the caller looks at this line again.
            return Line;
        } else {
            ++Line;
        }
    }
    return Line;
}

qsizetype TKNNoteList::ReadKNNode(const QStringList& Lines, qsizetype Line, TKNNode& Node) {
    while (Line < Lines.size() && Lines[Line] != QLatin1String("%:")) {
        const QString& l = Lines[Line++];
        // Nine characters at most keep the number within int; "LV=2" gives 2.
        if (l.startsWith(QLatin1String("LV="))) Node.FLevel = NoteLevelValue(l.mid(3, 9));
        else if (l.startsWith(QLatin1String("ND="))) Node.FName = l.mid(3, NoteReaderMaxName);
    }
    // The lines ended before "%:": the node keeps its level and name, with empty text.
    if (Line >= Lines.size()) return Line;
    ++Line;
    while (Line < Lines.size() && !Lines[Line].startsWith(u'%')) {
        Node.FText += Lines[Line++];
        Node.FText += QLatin1String("\r\n");
    }
    // The line starting with "%" is left unread, so ReadKNNote can tell another node from the next
    // note.
    return Line;
}
