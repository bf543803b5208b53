#pragma once
// What the Today window asks of the mail setup: its mail-folders pane, the
// pane's size and what holds its folder view for the Today printout.
// Implemented by mail/setup/MessagesSubFrm.cpp, registered by its
// InstallTodayMailPane. While none is registered the Today page has no
// mail pane and its contact dates fill the mail column.
#include <QtGlobal>

class QObject;
class QWidget;
class TSyncForm;

class IMailTodayShell {
public:
    // The folder list of the pane: its node count and default node height
    // and the sum of the heights its measure handler gives the visible
    // nodes (the Today window sizes the pane by it).
    struct TTodayMailListSize {
        int NodeCount = 0;
        int DefaultNodeHeight = 0;
        int MeasuredHeight = 0;
    };

    virtual ~IMailTodayShell() = default;
    // The mail-folders pane, made in its host panel.
    virtual TSyncForm* TodayMessagesSubForm(QWidget* Parent) = 0;
    virtual TTodayMailListSize TodayMailListSize(TSyncForm* MailPane) = 0;
    // What holds the pane's folder view for the Today printout (the pane
    // itself; none without one).
    virtual QObject* TodayMailFolderView(TSyncForm* MailPane) = 0;
};
