#pragma once
// The check-spelling drivers: TRVHunSpell walks a rich-text editor with the
// engine's word enumerator, TREHunSpell an edit control or the HTML editor
// with the word parsers; both stop at each misspelt word with the spelling
// dialog. TREHunSpell also owns the live speller of one attached control.
// A driver lives as long as its owner (a module window, an item editor's
// field, the message composer).

#include "ui/foundation/richtext/RVWordEnumerator.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class TRichViewEdit;
class TVexaSpellFrm;
class TControlParser2;
class TMainParsingEngine;
class TAddictRichEditSubclass;

enum TRVHunSpellFormAction { rvhsIgnore, rvhsIgnoreAll, rvhsChange, rvhsChangeAll, rvhsAdd };
class TRVHunSpell;
using TRVHunSpellFormActionEvent = std::function<void(TRVHunSpell* Sender, const QString& Word,
                                                      const QString& NewWord, TRVHunSpellFormAction Action)>;

enum TSpellPopupOption { spCancel, spAdded, spReplace };
// The owner's suggestion menu over the attached control at a screen point:
// it may change Word (the replacement) and sets Result.
using TSpellMenuPopupEvent =
    std::function<void(QWidget* Sender, int X, int Y, QString& Word, TSpellPopupOption& Result)>;

class TRVHunSpell {
public:
    TRVHunSpell();
    virtual ~TRVHunSpell();
    // Checks the editor's document from its start (or from the caret).
    void Check(TRichViewEdit* Editor, bool FromStart = true);
    // Fires FOnSpellFormAction for a dialog result that names an action.
    void DoSpellFormAction(int ModalResult, const QString& Word, const QString& NewWord);

    bool FCancelled = false;
    bool FDictChanged = false;
    TRVHunSpellFormActionEvent FOnSpellFormAction;
};

class TRVHunSpellHelper : public TRVWordEnumerator {
public:
    explicit TRVHunSpellHelper(TRVHunSpell* Driver);
    ~TRVHunSpellHelper() override;
    // One word: true goes on.
    bool CheckWord(QString& Word, bool& Replace);

    TRVHunSpell* FRVHunSpell;
    QPointer<TVexaSpellFrm> frm; // owned; gone early only with its owner window

protected:
    bool ProcessWord(QString& Word, bool& Replace) override { return CheckWord(Word, Replace); }
};

class TREHunSpell : public TRVHunSpell {
public:
    TREHunSpell();
    ~TREHunSpell() override;
    // Checks an edit control, or the HTML editor.
    void Check(QWidget* Editor);

    // Live spelling of one control.
    void SetControl(QWidget* Control);
    QWidget* Control() const { return FControl; }
    bool LiveSpelling() const;
    void SetLiveSpelling(bool Value);
    TSpellPopupOption ShowPopupMenu(QWidget* Sender, int X, int Y, QString& Word);
    TAddictRichEditSubclass* LiveSpeller() const { return FRichEditSubClass.get(); }

    std::unique_ptr<TMainParsingEngine> FParsingEngine;
    std::unique_ptr<TAddictRichEditSubclass> FRichEditSubClass;
    QPointer<QWidget> FControl;
    TSpellMenuPopupEvent FOnSpellMenuPopup;
};

// Starts (or restarts) a rich-text editor's live spelling against the
// program's spell checker, which is created here first, before the editor's
// spelling thread can ask for it. What the owners call at the change message.
void StartRichEditLiveSpelling(TRichViewEdit* Editor);

class TREHunSpellHelper {
public:
    explicit TREHunSpellHelper(TREHunSpell* Driver);
    ~TREHunSpellHelper();
    void Check(QWidget* Editor);
    // The current word: false stops the walk.
    bool CheckCurrentWord();

    TREHunSpell* FREHunSpell;
    QPointer<TVexaSpellFrm> frm; // owned; gone early only with its owner window
    QString FWord;
    std::unique_ptr<TControlParser2> FParser;
    std::unique_ptr<TMainParsingEngine> FParsingEngine;
};
