#pragma once
// The mail module's pages of the options dialog: sending, display,
// notifications, quick actions, translation and the spam filter, with the
// handlers that tie their controls together. The handlers live in one
// object, a child of the dialog.

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QComboBox;
class TOptionsDialog;
class TOptionsPage;

using TOptionsPageMaker = std::function<TOptionsPage*(const char* Name, int CaptionText)>;

// Builds the six pages through the dialog's page maker.
void BuildMailPages(TOptionsDialog& Dialog, const TOptionsPageMaker& Page);

// Where the desktop keeps its notification settings; an empty address
// (the default: no desktop names one) hides the button that opens them.
std::function<QUrl()>& NotificationSettingsURL();

// The quick action values and the icons of the main window's button images
// drawn beside them: lists 1 to 3, then the fourth list's values.
int QuickActionIcon(int Value, bool FourthList);

class TMailPages : public QObject {
public:
    explicit TMailPages(TOptionsDialog& Dialog);

    void MailSendImmCBClick();
    void MailDefClientCheckBtnClick();
    void MailMarkReadCBClick(QObject* Sender);
    void MailMarkReadEdChange();
    void MailAutosaveCBClick();
    void MailAutosaveEdChange();
    void MailPlayBtnClick();
    void MailSoundBrowseBtnClick();
    void MailSoundBtnClick();
    void MailAction1CBChange(QComboBox* Changed);
    void MailQAResetBtnClick();
    void MailTransEnabledCBClick();
    void MailTransNeverLBClick();
    void MailTransNeverRemoveBtnClick();
    void SpamResetBtnClick();

private:
    template <class T> T* C(const char* Name) const;
    TOptionsDialog& FDialog;
};

// The dialog's mail handlers; null before the pages were built.
TMailPages* MailPages(const TOptionsDialog& Dialog);
