#pragma once
// Shared fixtures of the spelling tests: the program's spell checker over a
// temporary copy of the system's en_US dictionary, and a stand-in user who
// answers the spelling dialogs through their buttons.

#include "modules/editor/spelling/VexaHunSpell.h"
#include "testing/TestSupport.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTimer;

namespace spelltest {

// Installs a fresh program spell checker on "Dict" with en_US; the folder
// lives as long as the object.
class ProgramSpell {
public:
    ProgramSpell();
    ~ProgramSpell();
    QString Dict;

private:
    vexatest::TempFolder FRoot;
};

// Answers each spelling dialog that opens with the next answer: the button's
// object name and, when given, the text put into the edit line first.
class DialogAnswers {
public:
    struct Answer {
        QString Button;
        QString NewWord;
        bool SetWord = false;
    };
    explicit DialogAnswers(std::vector<Answer> Answers);
    ~DialogAnswers();
    QStringList WordsAsked; // the misspelt words the dialogs showed
    int Left() const { return int(FAnswers.size()) - FNext; }

private:
    void Poll();
    std::vector<Answer> FAnswers;
    int FNext = 0;
    std::unique_ptr<QTimer> FTimer;
};

inline DialogAnswers::Answer Click(const char* Button) { return {QString::fromLatin1(Button), QString(), false}; }
inline DialogAnswers::Answer Change(const char* Button, const char* NewWord) {
    return {QString::fromLatin1(Button), QString::fromUtf8(NewWord), true};
}

} // namespace spelltest
