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

struct TTomlStatement {
    TTomlKind Kind = TTomlKind::tkBlank;
    int First = 0;     // start of the statement's line
    int Last = 0;      // first character after its line break
    QStringList Path;  // header: its key; key-value: table path + key
    bool Ours = false; // is or lies under [mcp_servers.Vexa…] / [mcp_servers.vexa…]
    int ValueFirst = 0;
    int ValueLast = 0;
    bool Str = false;    // single-line basic or literal string
    bool OneStr = false; // array of exactly one string
    QString Value;       // stored only for command/args directly in a server table
    int NameFirst = 0;   // header: span of its second key part as written
    int NameLast = 0;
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
// Nine lines joined by CR LF, no break after the last; Password is wiped.
QString ChatGPTServerBlock(const QString& ConnectorPath, const QString& Login, QString& Password);

TTomlStatements ReadTomlStatements(const QString& Text);
// 0 readable and free of conflicts, 3 the server is set outside its tables,
// 4 not readable.
int CheckTomlStatements(const QString& Text, TTomlStatements& Statements);
// 0 no such table, 1 the table runs the connector, 2 it exists otherwise.
int FindServerTable(const TTomlStatements& Statements, const QString& Name);

bool IsConnectorCommand(const QString& Command);
bool IsNodeConnectorCommand(const QString& Command);
QString TomlLineBreak(const QString& Text);

// The edits: 0 changed (NewText set), 1 nothing to change, 2 another
// program's "Vexa", 3 set without tables, 4 not readable.
int PutServerBlock(const QString& Text, const QString& Block, QString& NewText);
int TakeServerOut(const QString& Text, QString& NewText);
int PutPassword(const QString& Text, const QString& Password, QString& NewText);
int PutConnectorCommand(const QString& Text, const QString& ConnectorPath, QString& NewText);
