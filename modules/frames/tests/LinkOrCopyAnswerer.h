#pragma once
// Answers the attach-files choice of the attachment panels while it lives:
// each time the real choice dialog shows, the option Choice is checked and
// OK pressed (Cancel for a negative Choice), and the question is counted.

#include "ui/foundation/forms/RBDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

class TLinkOrCopyAnswerer {
public:
    int Choice = 0;
    int Asked = 0;

    TLinkOrCopyAnswerer() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            TRBDialog* dialog = vexauitest::VisibleTopLevel<TRBDialog>();
            if (!dialog || dialog == FLast) return;
            FLast = dialog;
            ++Asked;
            const QList<QRadioButton*> options = dialog->RadioGroup1->findChildren<QRadioButton*>();
            if (Choice < 0 || Choice >= options.size()) {
                dialog->CancelBtn->click();
                return;
            }
            options[Choice]->setChecked(true);
            dialog->OKBtn->click();
        });
        FTimer.start(10);
    }

private:
    QTimer FTimer;
    QPointer<TRBDialog> FLast;
};
