/*
 * Sets up a temporary dictionary folder with a TSpell on it as the program's checker, and answers
 * spelling dialogs from a 5 ms timer that looks through the top-level windows. The timer needs a
 * running event loop, so a DialogAnswers object must exist before the call that opens a blocking
 * dialog.
 */
#include "SpellTestSupport.h"

#include "modules/editor/spelling/VexaSpellFrm.h"

#include "core/settings/SettingsCatalogue.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace spelltest {

ProgramSpell::ProgramSpell() {
    Dict = FRoot.Path() + QStringLiteral("/Dict/");
    QDir().mkpath(Dict);
    QDir().mkpath(FRoot.Path() + QStringLiteral("/system"));
    QFile::copy(QStringLiteral("/usr/share/hunspell/en_US.aff"), Dict + QStringLiteral("en_US.aff"));
    QFile::copy(QStringLiteral("/usr/share/hunspell/en_US.dic"), Dict + QStringLiteral("en_US.dic"));
    // The setting outlives a single test, so a dictionary switched off earlier is cleared before
    // the checker is made.
    Settings::Options::SpellNotActiveDict.Set(QString());
    SetSpellForTesting(std::make_unique<TSpell>(Dict, FRoot.Path() + QStringLiteral("/system/")));
}

// The checker is freed before the member FRoot is destroyed, while its folder still exists.
ProgramSpell::~ProgramSpell() { FreeSpell(); }

DialogAnswers::DialogAnswers(std::vector<Answer> Answers) : FAnswers(std::move(Answers)), FTimer(new QTimer) {
    FTimer->setInterval(5);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Poll(); });
    FTimer->start();
}

DialogAnswers::~DialogAnswers() = default;

void DialogAnswers::Poll() {
    for (QWidget* W : QApplication::topLevelWidgets()) {
        auto* F = dynamic_cast<TVexaSpellFrm*>(W);
        // A dialog that already has a result is passed over, so it does not use up a second
        // answer.
        if (!F || !F->isVisible() || F->ModalResult() != mrNone) continue;
        WordsAsked << F->txtWrongWord->text();
        // With the answers used up, further dialogs are cancelled, so the test ends instead of
        // waiting for a user.
        if (FNext >= int(FAnswers.size())) {
            F->btnCancel->click();
            return;
        }
        const Answer& A = FAnswers[size_t(FNext++)];
        if (A.SetWord) F->cmbEdit->setText(A.NewWord);
        if (auto* B = F->findChild<QPushButton*>(A.Button)) B->click();
        return;
    }
}

} // namespace spelltest
