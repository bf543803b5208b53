#pragma once
// The text index of the global search's text runs: per source (a kind's
// list, a mail folder) and item, a stamp of the stored row and the texts a
// text run reads (name, tags, body), lower-cased and joined as UTF-8. It is
// derived from the items through the item model, kept in memory only (no
// private or enciphered text reaches a file), and checked against the rows'
// stamps at every run: an entry whose stamp differs, or that is missing, is
// made again, and entries of rows that are gone are dropped. It only picks
// the items worth loading; the run's own tests decide the hits, so an entry
// may find more than the run lists but never less.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

class TDB;

// One row as the stamp query gives it.
struct TGlobalSearchStamp {
    qint64 ID = 0;
    qint64 Parent = 0;
    // A hash of what the row's texts are made of (StampOf).
    quint64 Stamp = 0;
};

class TGlobalSearchIndex {
public:
    struct TEntry {
        quint64 Stamp = 0;
        // The entry's text in its source's Texts.
        quint32 Offset = 0;
        quint32 Length = 0;
        // Kind-specific marks (a message whose body is not stored).
        int Flags = 0;
    };
    struct TSource {
        // What the entries' texts also depend on (field definitions).
        QByteArray Signature;
        QHash<qint64, TEntry> Entries;
        // Every entry's text, one after the other (far less memory than a
        // text each); Unused counts the bytes of replaced and dropped ones.
        QByteArray Texts;
        qsizetype Unused = 0;
        // The rows as the last stamp query gave them, and the digest of the
        // source (counts and sums over its stamps) they were read under: a
        // run whose digest is the same takes them without the stamp query.
        std::vector<TGlobalSearchStamp> Rows;
        QByteArray Digest;
    };

    // The index of the database (one database's at a time: another one's
    // index goes when a run asks for a new database's).
    static TGlobalSearchIndex& For(const TDB& DB);
    // Drops every entry (the database closes).
    static void Reset();

    // The source by its key; a source whose signature changed is emptied.
    TSource& Source(const QString& Key, const QByteArray& Signature);
    // Keeps the entries of Rows, drops the others, and answers the rows whose
    // entry is missing or stale.
    static std::vector<qint64> Refresh(TSource& Source, const std::vector<TGlobalSearchStamp>& Rows);
    // The stamp of a row's stamp columns, joined (inline: the mail part
    // makes stamps without linking the index).
    static quint64 StampOf(const QByteArray& Columns) { return quint64(qHash(Columns, size_t(0x5EA2C4))); }
    // The lower-cased, joined form of the texts an entry keeps.
    static QByteArray Fold(const QStringList& Texts);
    // The form a search text is looked for in.
    static QByteArray Pattern(const QString& Text);
    static bool Holds(const TSource& Source, const TEntry& Entry, const QByteArray& Pattern);
    // Makes (or makes again) the entry of ID.
    static void Put(TSource& Source, qint64 ID, quint64 Stamp, const QByteArray& Text, int Flags = 0);
    // After a source's entries are made: its texts are packed again once
    // half of them are unused, and take no more room than they need.
    static void Pack(TSource& Source);

    qsizetype EntryCount() const;

private:
    QString FDatabase;
    QHash<QString, TSource> FSources;
};
