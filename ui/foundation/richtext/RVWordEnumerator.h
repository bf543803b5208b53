#pragma once
// A walk over the words of a rich-text editor's document, from its start or
// from the caret, calling one overridable step per word; the step may have
// the word replaced in the document and ends the walk by returning false.
// While the walk runs the editor's window cannot be closed (a close attempt
// beeps). The words are the engine's own (RVNextWord).

#include <QString>

class TRichViewEdit;
class QObject;

// The word of Text at or after From: its start and length; false when none.
// Letters, digits and marks make words; an apostrophe between two of them
// stays inside ("don't").
bool RVNextWord(const QString& Text, int From, int& Start, int& Length);

class TRVWordEnumerator {
public:
    virtual ~TRVWordEnumerator();
    // Runs over the editor; returns when the text ends or a step answers false.
    void Run(TRichViewEdit* Editor, bool FromStart);
    // Selects the current word in the editor.
    void SelectCurrentWord();
    TRichViewEdit* Editor() const { return FEditor; }

protected:
    // Word in and, with Replace set, the replacement out. False ends the walk.
    virtual bool ProcessWord(QString& Word, bool& Replace) = 0;

private:
    TRichViewEdit* FEditor = nullptr;
    int FWordPos = 0;
    int FWordLen = 0;
};
