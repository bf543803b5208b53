#pragma once
// The Google calendar chooser: a checked list of the account's calendars in
// two groups (owned ones with the birthdays calendar, then the others). The
// list is loaded on a worker thread while the dialog shows its busy state;
// the tree is filled on the user-interface thread. Tokens the load renewed
// come back through AccessToken() and RefreshToken().

#include "core/items/SyncInfo.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Google's fixed id of the contacts' birthdays calendar.
inline constexpr char GoogleBirthdaysCalendarID[] = "addressbook#contacts@group.v.calendar.google.com";

// What the chooser shows of one Google calendar.
struct TGoogleCalInfo {
    QString ID;
    QString Name;
    int AccessRole = 0; // TCalendarAccessRole
    bool Primary = false;
};

class TGoogleCalDialog : public QDialog {
public:
    TGoogleCalDialog(const QString& AccessToken, const QString& RefreshToken, const QStringList& Selected,
                     QWidget* Parent = nullptr);
    ~TGoogleCalDialog() override;

    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QTreeWidget* CalendarsVT;
    QLabel* ErrorLbl;

    // Loads the list (a worker does the requests) and fills the tree;
    // an error or an empty list shows its text and leaves OK disabled.
    void LoadCalendars();
    // Fills the tree from a loaded list by the selection rules.
    void FillTree(const std::vector<TGoogleCalInfo>& Calendars);
    const QStringList& Selected() const { return FSelected; }
    QString AccessToken() const { return FAccessToken; }
    QString RefreshToken() const { return FRefreshToken; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void CheckChanged();

    bool FLoading = false;
    bool FLoaded = false;
    QString FAccessToken;
    QString FRefreshToken;
    QStringList FSelected;
    std::vector<TGoogleCalInfo> FCalendars;
};

// Signs in when AccessToken is empty, then shows the chooser. True on OK,
// Selected (comma list of ids) replaced only then; the tokens come back
// after a sign-in in any case.
bool ShowGoogleCalDialog(TItemTypes ItemTypes, QString& AccessToken, QString& RefreshToken, QString& Selected);
