#pragma once
// An ordered list of text lines with name=value access, used for connection
// and transaction parameters. An owner may watch it: OnChanging runs before
// every change and may refuse it by raising; OnChange runs after it.

#include <QString>
#include <QStringList>
#include <functional>

class TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<QString> lines) : FLines(lines) {}
    explicit TStringList(QStringList lines) : FLines(std::move(lines)) {}
    // Copies carry the lines, never the watchers.
    TStringList(const TStringList& other) : FLines(other.FLines) {}
    TStringList& operator=(const TStringList& other);

    std::function<void()> OnChanging;
    std::function<void()> OnChange;

    qsizetype Count() const { return FLines.size(); }
    bool IsEmpty() const { return FLines.isEmpty(); }
    const QString& operator[](qsizetype i) const;
    const QStringList& Lines() const { return FLines; }
    QString Text() const; // each line followed by CR LF

    void Assign(const QStringList& lines);
    void Assign(const TStringList& other) { Assign(other.FLines); }
    void Add(const QString& line);
    void Insert(qsizetype index, const QString& line);
    void Put(qsizetype index, const QString& line);
    void Delete(qsizetype index);
    void Clear();

    // The text before the first "=" (the whole line when it has none), and after it.
    static QString NameOf(const QString& line);
    static QString ValueOf(const QString& line);
    QString Names(qsizetype index) const { return NameOf((*this)[index]); }
    QString ValueFromIndex(qsizetype index) const { return ValueOf((*this)[index]); }
    // Case-insensitive name lookup; -1 when absent.
    qsizetype IndexOfName(const QString& name) const;
    QString Values(const QString& name) const;
    // Replaces the named line, appends one, or deletes it for an empty value.
    void SetValue(const QString& name, const QString& value);

private:
    void Changing() const {
        if (OnChanging) OnChanging();
    }
    void Changed() const {
        if (OnChange) OnChange();
    }
    QStringList FLines;
};
