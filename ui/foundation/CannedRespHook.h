#pragma once
// The canned responses dialog of the mail dialogs, reached from the fields
// and editors below them through a hook the mail layer fills at start-up.
// Until then the commands that open it are hidden.
//
// Hooks and the unit that fills each ("tests only": set by tests alone,
// the program runs the default):
//   SetShowCannedRespDialogHook: mail/setup/CannedRespDlg (InstallMailSetup)
//   SetShowSignaturesDialogHook: mail/setup/CannedRespDlg (InstallMailSetup)

#include <QString>
#include <functional>

class QWidget;
class TAttachmentList;
class TMailIdentity;

// Shows the dialog modal to Form; a non-empty Text is offered as a new
// response (HTML).
using TShowCannedRespDialogHook = std::function<void(QWidget* Form, const QString& Text)>;
void SetShowCannedRespDialogHook(TShowCannedRespDialogHook Hook);
bool HasCannedRespDialog();
void ShowCannedRespDialog(QWidget* Form, const QString& Text = QString());
// The same with the composer's attachments, from which the new response
// takes its inline pictures (the composer's save as response). Filled by
// mail/setup/CannedRespDlg beside the hook above; without it the plain one
// runs.
using TShowCannedRespPicturesHook =
    std::function<void(QWidget* Form, const QString& Text, TAttachmentList* Attachments)>;
void SetShowCannedRespPicturesHook(TShowCannedRespPicturesHook Hook);
void ShowCannedRespDialog(QWidget* Form, const QString& Text, TAttachmentList* Attachments);

// The same dialog on the signatures of one sender identity (the composer's
// signatures menu item, on the message's identity); true on OK. Until it is
// filled the menu item stays hidden.
using TShowSignaturesDialogHook = std::function<bool(QWidget* Composer, TMailIdentity& Identity)>;
void SetShowSignaturesDialogHook(TShowSignaturesDialogHook Hook);
bool HasSignaturesDialog();
bool ShowSignaturesDialog(QWidget* Composer, TMailIdentity& Identity);
