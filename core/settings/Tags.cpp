/*
 * Implements a sorted text list and a name/value list, both compared without regard to case, and
 * the program-wide instances built from them. Public calls take the list's own mutex, so one call
 * is atomic but a sequence of calls is not. TagColors and TagShortcuts get a handler from TTags
 * that raises a flag once an edit has altered the entries, after the lock is released.
 * ClearTagLists empties the instances and lowers both flags.
 */
#include "core/settings/Tags.h"

#include <QSysInfo>
#include <algorithm>

// --- TSortedStringList -------------------------------------------------------------

qsizetype TSortedStringList::Find(const QString& text, bool& found) const {
    // Binary search, so FItems has to stay ordered by this same comparison. In {"alpha", "Gamma"},
    // "beta" gives index 1 with found false, which is where Add inserts it; a text after all
    // others gives the size.
    const auto it =
        std::lower_bound(FItems.begin(), FItems.end(), text, [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
    found = it != FItems.end() && QString::compare(*it, text, Qt::CaseInsensitive) == 0;
    return it - FItems.begin();
}

qsizetype TSortedStringList::Add(const QString& text) {
    std::lock_guard lock(FLock);
    bool found = false;
    const qsizetype at = Find(text, found);
    // The spelling stored first stays: adding "work" after "Work" changes nothing and returns the
    // index of "Work".
    if (!found) FItems.insert(at, text);
    return at;
}

qsizetype TSortedStringList::IndexOf(const QString& text) const {
    std::lock_guard lock(FLock);
    bool found = false;
    const qsizetype at = Find(text, found);
    return found ? at : -1;
}

bool TSortedStringList::Remove(const QString& text) {
    std::lock_guard lock(FLock);
    bool found = false;
    const qsizetype at = Find(text, found);
    if (found) FItems.removeAt(at);
    return found;
}

// Sorts and drops duplicates in a local list first, so readers see either the old or the new
// contents. {"b", "A", "B"} becomes {"A", "b"}.
void TSortedStringList::Assign(const QStringList& texts) {
    QStringList items;
    for (const QString& text : texts) {
        const auto it =
            std::lower_bound(items.begin(), items.end(), text, [](const QString& a, const QString& b) {
                return QString::compare(a, b, Qt::CaseInsensitive) < 0;
            });
        if (it == items.end() || QString::compare(*it, text, Qt::CaseInsensitive) != 0)
            items.insert(it, text);
    }
    std::lock_guard lock(FLock);
    FItems.swap(items);
}

void TSortedStringList::Clear() {
    std::lock_guard lock(FLock);
    FItems.clear();
}

qsizetype TSortedStringList::Count() const {
    std::lock_guard lock(FLock);
    return FItems.size();
}

QStringList TSortedStringList::Items() const {
    std::lock_guard lock(FLock);
    return FItems;
}

QString TSortedStringList::CommaText() const {
    // Items takes the lock itself; holding FLock here too would deadlock, as the mutex is not
    // recursive.
    return EncodeCommaText(Items());
}

void TSortedStringList::SetCommaText(const QString& text) {
    QStringList items = DecodeCommaText(text);
    // Empty parts of the comma text are dropped here, because Assign would keep one.
    items.removeAll(QString());
    Assign(items);
}

// --- TNameValueList ------------------------------------------------------------------

qsizetype TNameValueList::IndexOfLocked(const QString& name) const {
    // Entries are not sorted by name, hence the linear scan; of names that repeat, the first one
    // counts.
    for (qsizetype i = 0; i < FEntries.size(); ++i)
        if (QString::compare(FEntries[i].first, name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

qsizetype TNameValueList::Count() const {
    std::lock_guard lock(FLock);
    return FEntries.size();
}

QString TNameValueList::Value(const QString& name) const {
    std::lock_guard lock(FLock);
    const qsizetype i = IndexOfLocked(name);
    return i >= 0 ? FEntries[i].second : QString();
}

bool TNameValueList::Contains(const QString& name) const {
    std::lock_guard lock(FLock);
    return IndexOfLocked(name) >= 0;
}

void TNameValueList::SetValue(const QString& name, const QString& value) {
    {
        // The lock ends with this block, so the handler may read the list without a deadlock.
        std::lock_guard lock(FLock);
        const qsizetype i = IndexOfLocked(name);
        if (value.isEmpty()) {
            if (i < 0) return;
            FEntries.removeAt(i);
        } else if (i < 0) {
            FEntries.append({name, value});
        } else {
            // Exact comparison: setting "work" over "Work" with the same value still replaces the
            // spelling and counts as a change.
            if (FEntries[i].first == name && FEntries[i].second == value) return;
            FEntries[i] = {name, value};
        }
    }
    Changed();
}

bool TNameValueList::Remove(const QString& name) {
    {
        std::lock_guard lock(FLock);
        const qsizetype i = IndexOfLocked(name);
        if (i < 0) return false;
        FEntries.removeAt(i);
    }
    Changed();
    return true;
}

QStringList TNameValueList::Names() const {
    std::lock_guard lock(FLock);
    QStringList names;
    for (const auto& e : FEntries)
        names << e.first;
    return names;
}

QList<std::pair<QString, QString>> TNameValueList::Entries() const {
    std::lock_guard lock(FLock);
    return FEntries;
}

QStringList TNameValueList::Lines() const {
    std::lock_guard lock(FLock);
    QStringList lines;
    for (const auto& e : FEntries)
        lines << e.first + Separator + e.second;
    return lines;
}

void TNameValueList::Assign(const QStringList& lines) {
    QList<std::pair<QString, QString>> entries;
    for (const QString& line : lines) {
        const qsizetype at = line.indexOf(Separator);
        // Splits at the first separator; further ones stay in the value. Repeated names are kept.
        entries.append(at < 0 ? std::pair{line, QString()} : std::pair{line.left(at), line.mid(at + 1)});
    }
    {
        std::lock_guard lock(FLock);
        // The same entries in another order count as a change.
        if (entries == FEntries) return;
        FEntries.swap(entries);
    }
    Changed();
}

void TNameValueList::Clear() {
    {
        std::lock_guard lock(FLock);
        if (FEntries.isEmpty()) return;
        FEntries.clear();
    }
    Changed();
}

// --- The program-wide lists -------------------------------------------------------------

std::atomic<bool> TagColorsChanged{false};
std::atomic<bool> TagShortcutsChanged{false};

void TTags::ColorsOnChange() {
    TagColorsChanged = true;
}

void TTags::ShortcutsOnChange() {
    TagShortcutsChanged = true;
}

TSortedStringList TagNames;
TNameValueList TagColors(&TTags::ColorsOnChange);
TNameValueList TagShortcuts(&TTags::ShortcutsOnChange);
TSortedStringList EditorToolbarItems;
TSortedStringList MailListItems;
TListSetting TasksDurations;

void ClearTagLists() {
    TagNames.Clear();
    TagColors.Clear();
    TagShortcuts.Clear();
    EditorToolbarItems.Clear();
    MailListItems.Clear();
    TasksDurations.Set({});
    // Reset last, since clearing a filled list above raises its flag.
    TagColorsChanged = false;
    TagShortcutsChanged = false;
}

// --- Computer name ---------------------------------------------------------------------

QString ComputerNameFromHostName(const QString& hostName) {
    const QString name = hostName.trimmed();
    // "pc.local" gives "pc" and "workstation-berlin" gives "workstation-ber"; a name starting with
    // "." gives an empty text.
    return name.left(name.indexOf(u'.') >= 0 ? name.indexOf(u'.') : name.size()).left(15);
}

QString GetComputerNameText() {
    return ComputerNameFromHostName(QSysInfo::machineHostName());
}
