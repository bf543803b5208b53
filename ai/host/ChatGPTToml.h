#pragma once
// The text side of the connector's entry in the ChatGPT (Codex) TOML
// settings file: the server block, TOML string quoting, a line-oriented
// reader that splits a text into statements, and the four edits from an
// old text to a new one. Everything an edit does not change is copied
// character for character, the file's line-break style included.
// Positions are 0-based indexes into the QString text.

#include "core/platform/VexaError.h"

#include <QString>
#include <QStringList>

#include <vector>

enum class TTomlKind { tkBlank, tkComment, tkTable, tkArrayTable, tkKeyValue };

// One part of a dotted key: the span of its name in the text (between the
// quotes of a quoted part).
struct TTomlKeyPart {
    int First = 0;
    int Last = 0;
};

// A statement refers to its text by positions; names and values become
// strings only when asked for (TomlPathPart, TomlPath, TomlValueText).
struct TTomlStatement {
    static constexpr int HeadParts = 4;
    // Members start as given below, one store each (no clearing of the
    // whole record first: the reader makes one per line).
    TTomlStatement() noexcept {}
    TTomlKind Kind = TTomlKind::tkBlank;
    bool Ours = false;   // is or lies under [mcp_servers.Vexa…] / [mcp_servers.vexa…]
    bool Str = false;    // single-line basic or literal string
    bool OneStr = false; // array of exactly one string
    // Bit I: Head[I] is a basic string with escapes, named by its decoded form.
    unsigned char Escaped = 0;
    int First = 0;                // start of the statement's line
    int Last = 0;                 // first character after its line break
    int KeyFirst = 0;             // header or key-value: where its key begins
    int Table = -1;               // key-value: index of the header it lies under
    int PathSize = 0;             // header: its key's parts; key-value: table path + key
    TTomlKeyPart Head[HeadParts]; // the path's first parts
    // A key-value has a value and a header a name, never both: the two
    // spans share their room.
    union {
        struct {
            int ValueFirst = 0; // key-value: span of its value
            int ValueLast = 0;
        };
        struct {
            int NameFirst; // header: span of its second key part as written
            int NameLast;
        };
    };
};
using TTomlStatements = std::vector<TTomlStatement>;

enum class TTomlMark { tmKeep, tmDrop, tmPut, tmPutTail };

struct TTomlPiece {
    QString Source;
    int First = 0;
    int Count = 0;
};

class ETomlRead : public EVexaError {
public:
    ETomlRead() : EVexaError(QStringLiteral("not TOML")) {}
};

// Overwrites the characters or bytes in place before release (they may
// hold a password).
void TomlWipe(QString& S);
void TomlWipe(QByteArray& B);

QString TomlQuote(const QString& Value);
// Nine lines joined by CR LF (a tenth naming a pipe other than the default),
// no break after the last; Password is wiped.
QString ChatGPTServerBlock(const QString& ConnectorPath, const QString& Login, QString& Password,
                           const QString& PipeName = QString());

TTomlStatements ReadTomlStatements(const QString& Text);
// Part I of the statement's path as a name (I below HeadParts), empty past
// its end; whether it is Name; the whole path. Text is the one read.
QString TomlPathPart(const QString& Text, const TTomlStatement& S, int I);
bool TomlPathPartIs(const QString& Text, const TTomlStatement& S, int I, QStringView Name);
QStringList TomlPath(const QString& Text, const TTomlStatements& Statements, const TTomlStatement& S);
// A key-value's single-line string, or the first element of its array when
// that is one; empty for any other value.
QString TomlValueText(const QString& Text, const TTomlStatement& S);
// 0 readable and free of conflicts, 3 the server is set outside its tables,
// 4 not readable.
int CheckTomlStatements(const QString& Text, TTomlStatements& Statements);
// 0 no such table, 1 the table runs the connector, 2 it exists otherwise.
int FindServerTable(const QString& Text, const TTomlStatements& Statements, const QString& Name);

bool IsConnectorCommand(const QString& Command);
bool IsNodeConnectorCommand(const QString& Command);
QString TomlLineBreak(const QString& Text);

// The edits: 0 changed (NewText set), 1 nothing to change, 2 another
// program's "Vexa", 3 set without tables, 4 not readable.
int PutServerBlock(const QString& Text, const QString& Block, QString& NewText);
int TakeServerOut(const QString& Text, QString& NewText);
int PutPassword(const QString& Text, const QString& Password, QString& NewText);
int PutConnectorCommand(const QString& Text, const QString& ConnectorPath, QString& NewText);
