#pragma once
// The program-wide tag lists with their change flags, the other lists the
// settings keep for later parts, and the computer's name. The lists live for
// the whole run; any thread may read them, each call is atomic.

#include "core/settings/Settings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

// Texts kept sorted without regard to case; a text already there (in any
// case) is not added again.
class TSortedStringList {
public:
    // The index of the text, also when it was there already.
    qsizetype Add(const QString& text);
    qsizetype IndexOf(const QString& text) const; // -1 when absent
    bool Contains(const QString& text) const { return IndexOf(text) >= 0; }
    bool Remove(const QString& text);
    void Assign(const QStringList& texts);
    void Clear();
    qsizetype Count() const;
    QStringList Items() const;
    // Comma text as the database settings keep it.
    QString CommaText() const;
    void SetCommaText(const QString& text);

private:
    // Where the text is or would go; the lock is held.
    qsizetype Find(const QString& text, bool& found) const;
    mutable std::mutex FLock;
    QStringList FItems;
};

// Names with values, separated by the character 0x01 so that a name may
// hold "=". Names are compared without regard to case. OnChange runs after
// every change that altered the list (outside the list's lock).
class TNameValueList {
public:
    static constexpr QChar Separator = QChar(0x01);

    explicit TNameValueList(void (*onChange)() = nullptr) : FOnChange(onChange) {}

    qsizetype Count() const;
    // Empty when the name is not there.
    QString Value(const QString& name) const;
    bool Contains(const QString& name) const;
    // Replaces the name's value or adds the name; an empty value removes it.
    void SetValue(const QString& name, const QString& value);
    bool Remove(const QString& name);
    QStringList Names() const;
    QList<std::pair<QString, QString>> Entries() const;
    // Each entry as name, separator, value; lines without a separator are names with an empty value.
    QStringList Lines() const;
    void Assign(const QStringList& lines);
    void Clear();

private:
    qsizetype IndexOfLocked(const QString& name) const;
    void Changed() const {
        if (FOnChange) FOnChange();
    }
    void (*FOnChange)();
    mutable std::mutex FLock;
    QList<std::pair<QString, QString>> FEntries;
};

// Owner of the two change handlers of the tag lists.
class TTags {
public:
    TTags() = delete;
    static void ColorsOnChange();
    static void ShortcutsOnChange();
};

// Every tag name known in the open database.
extern TSortedStringList TagNames;
// Tag name and its colour; tag name and its keyboard shortcut.
extern TNameValueList TagColors;
extern TNameValueList TagShortcuts;
// Set by any change of the list; cleared by the parts that fill or store it.
extern std::atomic<bool> TagColorsChanged;
extern std::atomic<bool> TagShortcutsChanged;

// Lists without a key of their own that later parts fill: the rich-text
// editor's toolbar, the mail module's message list, and the recent event
// durations of the database setting "TasksDurations".
extern TSortedStringList EditorToolbarItems;
extern TSortedStringList MailListItems;
extern TListSetting TasksDurations;

// Empties every list above and clears the flags (finalisation, tests).
void ClearTagLists();

// The computer's short name: the host name up to its first ".", at most 15
// characters; empty when there is none.
QString GetComputerNameText();
QString ComputerNameFromHostName(const QString& hostName);
