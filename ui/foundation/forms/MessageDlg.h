#pragma once
// The program's message box: a message in caption mini-markup with links
// that can be clicked, an optional check box that turns the message off for
// the future, and either OK or two buttons of language texts. It is also
// the window behind the core question seam (ShowMessageDialog of
// core/utils/UserPrompts.h), which InstallUserPrompts connects to it.
// User-interface thread only.

#include "ui/foundation/Forms.h"

#include <QString>
#include <functional>

class QCheckBox;
class QPushButton;
class TTagText;

// A link clicked in the message; Sender is the dialog.
using TMessageURLClickEvent = std::function<void(QWidget* Sender, const QString& URL)>;

class TMessageDialog : public TParentModalForm {
public:
    explicit TMessageDialog(QWidget* Owner = nullptr);

    // Steps of the runner before the dialog is shown: texts, sizes, the
    // check box and the buttons.
    void Prepare(const QString& Caption, const QString& Text, bool Show, int CheckTextID, int YesTextID,
                 int NoTextID, TMessageURLClickEvent OnURLClick);

    // A link of the message: to the caller's handler, else to the program's
    // link opener.
    void TagText1URLClick(QWidget* Sender, const QString& URL);

    TTagText* TagText1;
    QCheckBox* DontShowCB;
    QPushButton* OKBtn;
    QPushButton* YesBtn;
    QPushButton* NoBtn;

private:
    // Places the bottom-anchored controls for the current client size.
    void PlaceControls();

    TMessageURLClickEvent FOnURLClick;
};

// The full form: true when OK or Yes was pressed. The check box starts
// ticked when Show is false; on return Show is its negation, whatever
// closed the dialog. CheckTextID < 0 hides the check box, 0 shows it with
// text 8912, above 0 with that text. Yes and No (with texts YesTextID and
// NoTextID) replace OK when both ids are above 0. Owner nil: the
// application's.
bool ShowMessageDialog(QWidget* Owner, const QString& Caption, const QString& Text, bool& Show, int CheckTextID,
                       int YesTextID, int NoTextID, const TMessageURLClickEvent& OnURLClick);
// Owned by the application; captioned with the program title where no
// Caption is given. Without Show the check box starts unticked and its
// answer is dropped.
bool ShowMessageDialog(const QString& Text, int CheckTextID, int YesTextID, int NoTextID,
                       const TMessageURLClickEvent& OnURLClick);
bool ShowMessageDialog(const QString& Caption, const QString& Text, bool& Show, int CheckTextID, int YesTextID,
                       int NoTextID, const TMessageURLClickEvent& OnURLClick);
bool ShowMessageDialog(const QString& Text, bool& Show, int CheckTextID, int YesTextID, int NoTextID,
                       const TMessageURLClickEvent& OnURLClick);
// YesNo: the buttons Yes and No (texts 25 and 26), else OK.
bool ShowMessageDialog(const QString& Caption, const QString& Text, bool& Show, bool YesNo, int CheckTextID);
bool ShowMessageDialog(const QString& Text, bool& Show, bool YesNo, int CheckTextID);
// No check box.
bool ShowMessageDialog(const QString& Text);
bool ShowMessageDialog(const QString& Text, int YesTextID, int NoTextID);
