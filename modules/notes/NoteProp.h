#pragma once
// The note properties dialog: the rich title, the favourite mark, the icon,
// the sticky state, who may see the note, the read-only mark, the notebook
// and the parent note. It edits the caller's note in place and stores it
// (with its pages) on OK in one write transaction; Cancel stores nothing.

#include "ui/foundation/Forms.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QPushButton;
class TNote;
class TNoteIconList;
class TNoteList;
class TNoteTreeInfoList;
class TTagEditFrame;
class TTagToolBarFrame;
class TTreeForm;
class TUndoStack;

class TNotePropDialog : public TParentModalForm {
public:
    TNotePropDialog(TNote& Note, TNoteIconList* Icons, TUndoStack* UndoStack, QWidget* Owner = nullptr);
    ~TNotePropDialog() override;

    void FormShow();
    void ApplyReadOnlyState();
    void UpdateOK();
    void ListCBChange(int Index);
    void UpdateParentCaption();
    void ParentBtnClick();
    void SelectBtnClick();
    void StatusCBChange(int Index);
    void FavTIClick();
    // The OK step: false (nothing stored) with an empty title.
    bool OKBtnClick();

    qint32 ChosenTreeID() const;
    qint64 idParent() const { return FIdParent; }

    TTagToolBarFrame* TagToolBarFrame1 = nullptr;
    TTagEditFrame* TitleEd = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* SelectBtn = nullptr;
    QWidget* IconPB = nullptr;
    QCheckBox* StickyCB = nullptr;
    QComboBox* StatusCB = nullptr;
    QCheckBox* ReadOnlyCB = nullptr;
    QWidget* ListParentPan = nullptr;
    QComboBox* ListCB = nullptr;
    QPushButton* ParentBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QAction* FavTI = nullptr;

    // A click on the parent button this soon after the picker closed is the
    // click that closed it.
    static constexpr int ParentReopenGuardMs = 500;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // A #tag typed into the title (without its #).
    void InputTag(const QString& Tag);
    void FillStatus();
    void ShowStatus();

    TNote* FNote;
    std::unique_ptr<TNoteList> FNotes;
    std::unique_ptr<TNoteTreeInfoList> FTrees;
    int FIconIndex = -1;
    TNoteIconList* FNoteIcons;
    qint64 FIdParent = 0;
    QElapsedTimer FTreeClosedTick;
    QPointer<TTreeForm> FTreeForm;
    QStringList FTags;
    TUndoStack* FUndoStack;
    bool FFilling = false;
};

// Runs the dialog for the note (Silent: the show and OK steps without a
// window); true when the note was stored. The sticky state is written on
// every OK.
bool EditNoteProperties(TNote& Note, TNoteIconList* Icons, TUndoStack* UndoStack, bool Silent);

// The add-note step of the notes window and of the side pane: a new note of
// Notes under the note Parent (0: at the top) of notebook Tree (below 0: the
// list's default), at Index among its siblings (below 0: after the last of
// them), with one empty page, kept only when Edit stores it. Answers the
// stored note, or nullptr once the note has left the list again; when Edit
// throws, the note leaves the list and the exception goes on.
TNote* AddNoteThroughDialog(TNoteList& Notes, qint64 Parent, qint32 Tree, int Index,
                            const std::function<bool(TNote&)>& Edit);
