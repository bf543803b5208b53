#pragma once
// An INI file held in memory: sections and keys in file order, names
// compared without regard to case. Lines that are neither headers nor keys
// (comments, odd lines) stay where they were and are written back as read,
// so a file edited by hand keeps its notes. Not thread-safe: one owner.

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class TMemIniFile {
public:
    TMemIniFile() = default;

    // Replaces the contents. Lines end with LF or CR LF; blanks around "="
    // are dropped; a repeated section joins the first one and a repeated key
    // of a section is dropped (the first one wins).
    void LoadFromText(const QString& text);
    // Reads a file: UTF-8 (or UTF-16 with its byte-order mark), invalid bytes
    // as U+FFFD. A missing or unreadable file gives an empty object and false.
    bool LoadFromFile(const QString& fileName);
    // The whole file, every line ending with CR LF.
    QString Text() const;
    // Writes Text() atomically as UTF-8 with a byte-order mark, readable by
    // the user alone. A symbolic link stays and its target is rewritten.
    // Raises EOSError with the file name and the reason.
    void SaveToFile(const QString& fileName) const;

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // Adds the section and key when missing. A value cannot span lines: CR
    // and LF are written as blanks.
    void WriteString(const QString& section, const QString& key, const QString& value);
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);
    // Key names of a section, in file order.
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    // "key=value" lines of a section, in file order.
    QStringList ReadSectionValues(const QString& section) const;
    void Clear();

private:
    struct TLine {
        QString Key;   // empty for a kept line
        QString Value; // the value, or a kept line's text
        bool IsKey = false;
    };
    struct TSection {
        QString Name;
        std::vector<TLine> Lines;
        QHash<QString, qsizetype> Index; // case-folded key -> line
        void Reindex();
    };

    const TSection* FindSection(const QString& section) const;
    TSection* FindSection(const QString& section);
    TSection& AddSection(const QString& section);
    void ReindexSections();

    std::vector<TLine> FPreamble; // lines before the first header
    std::vector<TSection> FSections;
    QHash<QString, qsizetype> FSectionIndex; // case-folded name -> section
};
