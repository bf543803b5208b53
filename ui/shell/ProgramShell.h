#pragma once
// What the main window and the modules ask of the assembled program, in
// three parts by when they exist:
//   IProgramShell: the guard around every database open (the quit signals
//     held while the client library attaches) and a new message handed on
//     to the composer or the desktop's mail program; from the program's
//     install on.
//   IProgramStartShell: the steps of the first idle pass (the new-version
//     check, the offer to become the desktop's mail program, the weather
//     position); while the program's main window lives.
//   IDesktopNoticesShell: the desktop's notices; while the program's
//     notifier lives (a little longer than the main window, whose close
//     withdraws them).
// Implemented and registered by app/Program.cpp (InstallProgram and
// TProgramSession). Without one the step is skipped; a module without
// IProgramShell offers no send by mail of its own (or falls back to a
// mailto link).
#include <QString>
#include <QStringList>

class TAttachmentList;

class IProgramShell {
public:
    virtual ~IProgramShell() = default;
    // Around every database open: the program holds its quit signals while
    // the client library attaches and takes them back afterwards.
    virtual void BeforeDatabaseOpen() = 0;
    virtual void AfterDatabaseOpen() = 0;
    // A new message with a subject, a body and attachments (may be null),
    // without recipients: the composer when a mail account exists,
    // otherwise the desktop's mail program. False when nothing was handed
    // on.
    virtual bool SendMailMessage(const QString& Subject, const QString& Body, TAttachmentList* Attachments) = 0;
};

class IProgramStartShell {
public:
    virtual ~IProgramStartShell() = default;
    // The silent new-version check.
    virtual void CheckNewVersion() = 0;
    // The offer to become the desktop's mail program, unless it is already.
    virtual void CheckDefaultEmailClient() = 0;
    // Automatic: the position is found anew (from the IP address here) and
    // goes to the window's automatic location; else the saved one is named.
    virtual void StartWeatherLocation(bool Automatic) = 0;
};

class IDesktopNoticesShell {
public:
    virtual ~IDesktopNoticesShell() = default;
    // Whether the desktop shows notices (asked once).
    virtual bool NotificationsAvailable() = 0;
    // One notice of a new mail (its texts in order; Silent: no sound).
    virtual void ShowToast(const QStringList& Texts, bool Silent) = 0;
    // One notice with its action text (the click's label); the picture file
    // unless empty.
    virtual void ShowNotice(const QString& Title, const QString& Body, const QString& ActionText,
                            const QString& ImagePath) = 0;
    // Every notice shown withdrawn.
    virtual void CancelAllToasts() = 0;
};
