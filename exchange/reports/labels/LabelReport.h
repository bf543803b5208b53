#pragma once
// The label print job: one report page the size of the sheet, a data band
// with a column per label across, a non-printing outline and the label's
// rich text whose merge expressions take each contact's values. Leading
// cells before the start label stay empty; with copies spread, a single
// contact repeats over whole sheets.

#include "exchange/reports/labels/LabelCatalogue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QPrinter;
class TfrxReport;
class TfrxUserDataSet;

// The opening and closing delimiters of the label text's expressions.
inline const QString LabelExprOpen = QStringLiteral("~~[~[");
inline const QString LabelExprClose = QStringLiteral("]~]~~");
// The merge expression of a contact field id.
QString LabelMergeExpression(int FieldID);

// The rich text with every merge expression replaced by the value of its
// field id (RTF specials in the value escaped).
QByteArray ExpandLabelExpressions(const QByteArray& Rtf, const std::function<QString(const QString& FieldID)>& Value);
// A design in the native document stream as RTF, each merge field (a text
// item tagged MergeTagPrefix + index) turned into the expression of the id
// FieldIDs gives for its index (index 0 when the tag is no number).
QByteArray MergeDesignRtf(const QByteArray& Native, const QString& MergeTagPrefix, const QList<int>& FieldIDs);

struct TLabelJob {
    TLabelInfo Info;
    bool Dymo = false;
    int StartLabel = 1;
    int Copies = 1;
    // The spread box is shown and checked.
    bool Spread = false;
    bool Collate = false;
    // For the preview: the dotted outline of every label shows; a printout has none.
    bool Preview = false;
    // The label design as RTF, its merge fields already expressions.
    QByteArray Rtf;
    int ContactCount = 0;
    // The value of a contact field (its id in decimal) of contact Row.
    std::function<QVariant(int Row, const QString& FieldID)> ContactValue;
};

// Builds the report of a job; the report reads the contacts through Contacts
// (which must outlive it) and its script keeps the cell count.
void BuildLabelReport(TfrxReport& Report, TfrxUserDataSet& Contacts, const TLabelJob& Job);
// Prepares and prints as the job says: job name "Labels", the job's copies
// (one when spread) and collation, no print dialog. False when nothing was printed.
bool PrintLabelReport(TfrxReport& Report, const TLabelJob& Job, QPrinter& Printer);
