#pragma once
// Answers the imports' duplicates choice in its own window while it lives:
// Answer gets the pair count (the first number of the prompt, text 680) and
// the entry to choose; false cancels. Counts the choices answered.

#include "ui/foundation/forms/RBDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <functional>
#include <memory>

class TDuplicateChoiceAnswerer {
public:
    explicit TDuplicateChoiceAnswerer(std::function<bool(int Pairs, int& Choice)> Answer)
        : FAnswer(std::move(Answer)), FTimer(std::make_unique<QTimer>()) {
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Poll(); });
        FTimer->start(10);
    }
    TDuplicateChoiceAnswerer(const TDuplicateChoiceAnswerer&) = delete;
    TDuplicateChoiceAnswerer& operator=(const TDuplicateChoiceAnswerer&) = delete;
    void SetAnswer(std::function<bool(int Pairs, int& Choice)> Answer) { FAnswer = std::move(Answer); }
    int Answered() const { return FAnswered; }
    // The options of the last choice shown.
    QStringList Options() const { return FOptions; }

private:
    void Poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<TRBDialog*>(w);
            if (!d || !d->isVisible() || d == FLast) continue;
            FLast = d;
            ++FAnswered;
            FOptions = d->Items();
            int choice = d->ItemIndex();
            static const QRegularExpression number(QStringLiteral("\\d+"));
            const int pairs = number.match(d->Label1->text()).captured().toInt();
            if (FAnswer && FAnswer(pairs, choice)) {
                d->SetItemIndex(choice);
                d->OKBtn->click();
            } else {
                d->CancelBtn->click();
            }
            return;
        }
    }

    std::function<bool(int, int&)> FAnswer;
    std::unique_ptr<QTimer> FTimer;
    QPointer<TRBDialog> FLast;
    int FAnswered = 0;
    QStringList FOptions;
};

// The texts the choice shows, added to Texts.
inline void AddDuplicateChoiceTexts(QHash<int, QString>& Texts) {
    Texts.insert(680, QStringLiteral("%d"));
    Texts.insert(681, QStringLiteral("Duplicates"));
    Texts.insert(682, QStringLiteral("Skip|Import all|Update"));
    Texts.insert(1608, QStringLiteral("Import"));
}
