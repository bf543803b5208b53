#pragma once
// The CSV import's items: the target field names a kind offers, the new
// items made from a parsed table (one per row, the columns applied in
// column order), the pairing of imported contacts with existing ones and
// the choice what to do with the pairs, and the storing of the whole run in
// one write transaction. The import dialog fills a batch on OK; the entry
// operation stores it after the dialog closed.

#include "exchange/import/CSVReading.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

class TDB;

// The names a column can be given for a kind, in the order the field combo
// offers them: the fixed event and to-do fields (then the to-do lists'
// custom fields and tags), the password entry fields and tags, the enabled
// contact fields, tags and groups. The notes field is named by its text.
QStringList CSVTargetFieldNames(TDB& DB, TCSVImportKind Kind);
// The fixed to-do or event field names (the first twelve to-do names, the
// fourteen event names); empty for contacts and passwords.
QStringList CSVFixedFieldNames(TCSVImportKind Kind);

// Where the new items go.
struct TCSVImportTargets {
    qint32 idCalendar = 0; // events
    qint32 idList = 0;     // to-dos
    qint64 idAccount = 0;  // contacts, when above 0
    qint64 idGroup = 0;    // an existing contact or password group, 0 for none
};

class TCSVImportBatch {
public:
    TCSVImportBatch(TDB& DB, TCSVImportKind Kind);
    ~TCSVImportBatch();
    TCSVImportBatch(const TCSVImportBatch&) = delete;
    TCSVImportBatch& operator=(const TCSVImportBatch&) = delete;

    TCSVImportKind Kind() const;

    // One new item per row, in row order, then each captioned column applied
    // to all rows. Formats holds "field name=format" lines for the date and
    // time columns. Events whose start or end does not read are dropped;
    // group memberships of contacts are noted, not yet made. Nothing reaches
    // the database except new field definitions and categories, which are
    // kept in memory until Store.
    void Apply(const TCSVTable& Table, const TStringList& Formats, const TCSVImportTargets& Targets);

    // Contacts: pairs the imported contacts with the live contacts of the
    // database (equal first name, last name and company; each contact in one
    // pair at most); the number of pairs. 0 for the other kinds.
    int FindDuplicates();
    int ExactDuplicateCount() const;
    // 0: drop every paired imported contact; 1: import them all as new;
    // 2: drop exact duplicates and complete each existing contact of a
    // same-name pair with the imported values (a copy of the existing one
    // going to the trash), or drop the imported one when nothing was added.
    void ResolveDuplicates(int Choice);

    // The items that Store will write.
    int Count() const;
    // What Apply cut to fit (titles, locations) or left out (rows whose name
    // is longer than its field holds), one line each naming the row; and
    // how many rows it left out.
    const QStringList& Notes() const;
    int Skipped() const;

    // Everything in one write transaction: the items with their new field
    // definitions and categories, the contacts' new groups, the group
    // memberships (made now, for the contacts that are finally stored) and
    // the members of Targets.idGroup. An error rolls it all back and is
    // raised; nothing is kept.
    void Store();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
