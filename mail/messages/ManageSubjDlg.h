#pragma once
// TManageSubjectsDialog: the saved subjects of the composer's subject box,
// pinned ones first, then the recently sent ones, in one list with a check
// box per row (checked = pinned). Rows are added, renamed, deleted and
// pinned here; OK writes both lists and the "do not record" switch back to
// the settings. Lives for one showing, modal to the composer.

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QAction;
class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TManageSubjectsDialog : public QDialog {
public:
    explicit TManageSubjectsDialog(QWidget* Owner);

    // The texts the rows stand for: the pinned subjects, then the recent
    // ones; new and renamed texts are written into it. A row's data is the
    // index of its text here, or -1 while a new row's text is not accepted.
    QStringList FAllSubjects;
    QTreeWidget* SubjectsVT;
    QPushButton *AddBtn, *RenameBtn, *DeleteBtn, *OKBtn, *CancelBtn;
    QCheckBox* DontSaveCB;
    QAction *Add, *Rename, *Delete;

    // Fills the list from the settings (done when the dialog is made).
    void FormShow();
    void AddExecute();
    void RenameExecute();
    void DeleteExecute();
    // The actions' enabled states: nothing while a row is being edited.
    void UpdateActions();
    // A row's check box changed: pinned rows stay together at the top.
    void SubjectsVTChecked(QTreeWidgetItem* Row);
    void DontSaveCBClick();
    void OKBtnClick();
    // Whether a row's in-place editor is open.
    bool Editing() const;
    // Ends an open edit, keeping its text.
    void EndEdit();
    static int RowData(QTreeWidgetItem* Row);

    // The delegate reports its editors here.
    QPointer<QWidget> FEditor;
    void EditorClosed(bool Cancelled);

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void DeleteSelected();
    bool FMoving = false;
};
