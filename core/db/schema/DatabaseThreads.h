#pragma once
// The database worker threads of the maintenance: the scheduled backup and
// the check of a database file. Both are started with TDBThread::Start and
// free themselves when they end.

#include "core/db/schema/Database.h"

// One backup run of the database (TDatabase::Backup). While it exists the
// database's BackupThreadID is not 0, so no second run starts.
class TBackupThread : public TDBThread {
public:
    explicit TBackupThread(TDatabase* DB);

protected:
    void run() override;
};

// The check of the closed database file for TDatabase::CheckError: stores
// the check's answer, then clears the database's running flag.
class TValidateThread : public TDBThread {
public:
    explicit TValidateThread(TDatabase* DB) : TDBThread(DB) {}

protected:
    void run() override;
};

// The validation options of the check and of the repair.
TValidateOptions CheckValidateOptions();
TValidateOptions RepairValidateOptions();

// What the output of a validation run reports. The engine counts errors and
// warnings apart ("Number of data page errors\t: 3", "Number of database
// page warnings\t: 2"); warnings are what an unclean end leaves behind
// (orphan pages, orphan back versions) and need no repair. A finding the
// reader does not know, or the summary header without any count, is an error.
struct TValidationFindings {
    int Errors = 0;
    int Warnings = 0;
};
TValidationFindings ReadValidationFindings(const QString& Output);

// The same check made by one attachment that validates the file while it
// attaches, the counts then read from the attachment as numbers. It needs
// the file to itself, as the check through the services manager does; false
// when the attachment could not be made.
bool CountValidationFindings(const QStringList& Params, const QString& DatabaseName, TValidateOptions Options,
                             TValidationFindings& Findings);

// Whether a scheduled backup is due: more than IntervalHours (at least 1)
// passed since Last, counted in whole milliseconds.
bool BackupDue(TDateTime Now, TDateTime Last, int IntervalHours);
// The name of a backup copy: Folder, the database file's name without its
// extension, ".backup_", the time as yyyymmdd_hhnn and ".vexa".
QString BackupFileName(const QString& Folder, const QString& DBPath, TDateTime When);
// The copies of the database in Folder that a run may prune: names that
// begin with Prefix as it is written and end in ".vexa", sorted without case.
QStringList BackupCopies(const QString& Folder, const QString& Prefix);
