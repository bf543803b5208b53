#pragma once
// A table of delimited text held in memory: the first line names the
// columns, every further line is a row. Fields are separated by commas; a
// field in double quotes may hold commas, line breaks and quotes (doubled).
// Rows shorter than the header read their missing fields as empty.

#include "core/platform/VexaError.h"

#include <QString>
#include <QStringList>

#include <vector>

class ETextDBError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

class TTextDB {
public:
    // Reads the table from text; replaces what was held.
    void LoadFromText(const QString& Text);
    // Reads the table from a resource of the program (a Qt resource path);
    // Compressed: the resource is stored zlib-compressed. A missing resource
    // raises ETextDBError.
    void LoadFromResource(const QString& Name, bool Compressed);

    int RowCount() const { return int(FRows.size()); }
    const QStringList& Columns() const { return FColumns; }
    // Column index by its exact name; ETextDBError "Field '%s' not found".
    int FieldIndex(const QString& Name) const;
    // The field of a row by column name: empty for a short row.
    QString AsString(int Row, const QString& Name) const;
    // Empty or non-numeric fields give 0.
    int AsInteger(int Row, const QString& Name) const;

private:
    QStringList FColumns;
    std::vector<QStringList> FRows;
};
