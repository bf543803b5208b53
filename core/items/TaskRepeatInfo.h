#pragma once
// TTaskRepeatInfo: the recurrence rule of an event, whose series is written
// out as one row per date (the master row plus an occurrence row for every
// further date). Occurrences the user changed survive a rewrite. Importers
// and exporters describe changed and deleted occurrences by date through
// the exceptions list, whose changed occurrences the rule's own event list
// owns.

#include "core/items/RepeatInfo.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TTask;
class TTaskList;

// Dates of a series ("yyyymmdd") with the occurrence that replaces each, or
// none for a deleted occurrence; in the order they were added.
class TTaskExceptions {
public:
    qsizetype Count() const { return qsizetype(FItems.size()); }
    const QString& Key(qsizetype Index) const { return FItems.at(size_t(Index)).first; }
    TTask* Task(qsizetype Index) const { return FItems.at(size_t(Index)).second; }
    qsizetype IndexOf(const QString& Key) const;
    qsizetype Add(const QString& Key, TTask* Task);
    void Clear() { FItems.clear(); }
    // The key of a date.
    static QString KeyOf(TDateTime Date);

private:
    std::vector<std::pair<QString, TTask*>> FItems;
};

class TTaskRepeatInfo : public TRepeatInfo {
public:
    explicit TTaskRepeatInfo(TBaseTask* Parent);
    ~TTaskRepeatInfo() override;

    // Made with Tasks on first use.
    TTaskExceptions& GetExceptions();
    bool HasExceptions() const { return FExceptions != nullptr; }
    // Owns the changed occurrences of Exceptions; made with it.
    TTaskList& Tasks();

    // A changed occurrence for the date, filled from the master; answers
    // its index in Exceptions.
    qsizetype AddChangingException(TDateTime Date);
    // Exceptions again from the stored series (for exporters).
    void LoadToExceptions();
    // The whole series again from the rule and Exceptions (for importers).
    void StoreFromExceptions(bool InTransaction);

    // The rule row and the unchanged occurrence rows of the series.
    void Delete(bool InTransaction) override;
    // The master, its rule and a row for every further date; changed
    // occurrences stay as they are.
    void Store(bool InTransaction) override;

private:
    TTask& Master() const;
    // A new occurrence of date Index in List, copied from the master.
    TTask* AddOccurrence(TTaskList& List, TDateTime Date, double Duration);
    // Steps shared by both writers of a series: the master made its own
    // parent, the rule row. Answers the duration of the master.
    double PrepareMaster(const QString& DeleteSQL);

    std::unique_ptr<TTaskExceptions> FExceptions;
    std::unique_ptr<TTaskList> FTasks;
};
