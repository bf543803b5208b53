#pragma once
// The three-way question: up to three options with a question icon, and an
// optional check box that applies the answer to every remaining case (a
// conflict of several files, say). Application-modal, centred on the main
// window. User-interface thread only.

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

class TRBDialog2 : public QDialog {
public:
    explicit TRBDialog2(QWidget* Parent = nullptr);

    QLabel* Label1;
    QLabel* Image1;
    QWidget* Panel1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QCheckBox* ApplyToAllCB;
};

// Choice in: 0, 1 or 2 checks that option (any other value, or 2 without a
// third option, the first). On OK Choice is the checked option's index;
// whatever closed the dialog, 100 is added when the apply-to-all box is
// ticked. True on OK.
bool ShowRadioChoiceDialog(const QString& Caption, const QString& Question, const QStringList& Choices, int& Choice,
                           bool ShowApplyToAll);
