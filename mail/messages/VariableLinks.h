#pragma once
// Template-variable links inside the HTML editor's document: each link is
// one object character carrying the variable's name and value, drawn as the
// value with a dashed underline, so the caret steps over it, Backspace and
// Delete remove it whole and a cut and paste moves it as one piece. The
// markup form is the anchor of class "vexa-variable"; these helpers turn
// one into the other when a document is written or read. User-interface
// thread only.

#include <QString>
#include <QTextFormat>
#include <vector>

class QTextCursor;
class QTextDocument;

inline constexpr int VariableLinkObjectType = QTextFormat::UserObject + 21;

struct TVariableLink {
    QString Name;
    QString Value;
};

// The drawing of the links registered on the document's layout (once).
void InstallVariableLinks(QTextDocument* Document);
// A link at the cursor (over its selection), in the cursor's font.
void InsertVariableLink(QTextCursor& Cursor, const QString& Name, const QString& Value);

// The variable anchors of a markup replaced by private markers; Links gets
// the name (as written) and text of each, in markup order.
QString EncodeVariableLinks(const QString& HTML, std::vector<TVariableLink>& Links);
// The markers of EncodeVariableLinks in the document become links.
void DecodeVariableLinks(QTextDocument* Document, const std::vector<TVariableLink>& Links);

// The positions of the links, in document order.
std::vector<int> VariableLinkPositions(const QTextDocument* Document);
// The link at a position; false when there is none.
bool VariableLinkAt(const QTextDocument* Document, int Position, TVariableLink& Link);
// Name and value of the link at a position written anew.
void SetVariableLink(QTextDocument* Document, int Position, const TVariableLink& Link);

// The document as HTML with every link written as its anchor.
QString VariableLinksHTML(const QTextDocument* Document);
// The document's text with every link written as its value.
QString VariableLinksPlainText(const QTextDocument* Document);
