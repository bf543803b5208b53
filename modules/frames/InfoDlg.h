#pragma once
// A message box whose text is caption mini-markup with clickable links,
// under a title line, with a close button and optionally extra buttons
// whose number the entry operation returns.

#include "ui/foundation/Forms.h"

#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class TTagText;

class TInfoDialog : public TParentModalForm {
public:
    explicit TInfoDialog(QWidget* Owner = nullptr);

    // Extra buttons from "|"-separated captions, placed right to left
    // before the close button; each returns its 1-based position.
    void AddButtons(const QString& Buttons);

    QLabel* TitleLab;
    TTagText* TextLab;
    QPushButton* CloseBtn;
    QList<QPushButton*> FButtons;
    // The extra button that closed the dialog; 0 otherwise.
    int FResult = 0;
};

// Shows the dialog modally; the number of the extra button that closed it,
// 0 for the close button, Escape and the window's close box. A non-empty
// CloseCaption replaces the close button's caption.
int ShowInfoDialog(const QString& Caption, const QString& Title, const QString& Text, const QString& Buttons,
                   const QString& CloseCaption = QString());
