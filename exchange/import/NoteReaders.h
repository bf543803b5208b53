#pragma once
// Readers of two outline note formats: TreePad (".hjt") files give a flat
// list of nodes with levels; KeyNote (".knt") files give notes, each with a
// flat list of tree nodes with levels. They only parse: each node's text is
// kept as written (RTF or plain text, told apart by the importer).

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Names longer than this are cut.
constexpr int NoteReaderMaxName = 255;

struct TTPNode {
    int FLevel = 0;                 // 0 for a top-level node
    QString FCaption;
    QString FText;                  // lines, each followed by CR LF
};

class TTPNodeList {
public:
    // Clears the list and reads the file; I/O errors raise.
    void Load(const QString& FileName);
    void LoadFromText(const QString& Text);
    TTPNode* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    qsizetype Count() const { return qsizetype(FItems.size()); }

private:
    qsizetype ReadTPNode(const QStringList& Lines, qsizetype Line);
    std::vector<std::unique_ptr<TTPNode>> FItems;
};

struct TKNNode {
    int FLevel = 0;
    QString FName;
    QString FText;                  // lines, each followed by CR LF
};

class TKNNote {
public:
    QString FName;
    QString FText;                  // the note's own text (a note without tree)
    TKNNode* Get(qsizetype Index) const { return FNodes.at(size_t(Index)).get(); }
    qsizetype Count() const { return qsizetype(FNodes.size()); }

private:
    std::vector<std::unique_ptr<TKNNode>> FNodes;
    friend class TKNNoteList;
};

class TKNNoteList {
public:
    void Load(const QString& FileName);
    void LoadFromText(const QString& Text);
    TKNNote* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    qsizetype Count() const { return qsizetype(FItems.size()); }

private:
    qsizetype ReadKNNote(const QStringList& Lines, qsizetype Line, TKNNote& Note);
    qsizetype ReadKNNode(const QStringList& Lines, qsizetype Line, TKNNode& Node);
    std::vector<std::unique_ptr<TKNNote>> FItems;
};

// The text of an outline or note file: a byte-order mark selects UTF-8 or
// UTF-16, otherwise UTF-8 (bytes that are not UTF-8 as Windows-1252). I/O
// errors and files past the size limit raise.
QString ReadNoteFileText(const QString& FileName);
// The bytes of a note file; errors as above.
QByteArray ReadNoteFileBytes(const QString& FileName);
// The lines of a text, ended by CR LF, LF or CR.
QStringList SplitNoteLines(const QString& Text);
