#pragma once
// Item templates: naming and storing an editor's values as a template of
// one kind, and the dialog that renames, orders, deletes and marks the
// default template of a kind, which also picks saved views and newsletter
// projects. The dialogs store through the main window's database and in
// one write transaction. User-interface thread only.

#include "core/items/Template.h"
#include "ui/foundation/Forms.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QListWidget;
class QPushButton;
class TDB;

class TTemplatesDialog : public TParentModalForm {
public:
    TTemplatesDialog(QWidget* Owner, TDB& DB, TTemplateType TemplateType);
    ~TTemplatesDialog() override;

    void SetProjectOpenMode(bool Value) { FIsProjectOpenDlg = Value; }
    void SetViewTemplateOpenMode(bool Value) { FIsViewTemplateOpenDlg = Value; }
    // Hides the default (and, for projects, the move) buttons and puts the
    // delete button at the top beside the grid.
    void MakePickerLayout(bool HideMoveButtons);

    // Loads the kind's templates into the grid.
    void FormShow();
    void UpdateButtons();
    void SetDefBtnClick();
    void UnsetDefBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();
    void DeleteBtnClick();
    // Deletes the templates whose rows are gone and stores order, names and
    // default flags, in one write transaction.
    void StoreChanges();

    TTemplateList& Templates() const { return *FTemplates; }
    // The template of a row; null for an emptied row.
    TTemplate* RowTemplate(int Row) const;
    TTemplate* SelectedTemplate() const;

    QListWidget* TemplatesSG;
    QPushButton* UnsetDefBtn;
    QPushButton* SetDefBtn;
    QPushButton* MoveUpBtn;
    QPushButton* MoveDownBtn;
    QPushButton* DeleteBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    void SwapRows(int A, int B);

    TDB* FDB;
    TTemplateType FTemplateType;
    std::unique_ptr<TTemplateList> FTemplates;
    bool FIsProjectOpenDlg = false;
    bool FIsViewTemplateOpenDlg = false;
};

// What asks for a template's name: Checked holds one flag per check text,
// in and out; true on OK. The input-text dialog with check boxes unless
// replaced (tests answer here).
using TTemplateNameInput = std::function<bool(QWidget* Owner, const QString& Caption, const QString& Prompt,
                                              QString& Name, const QStringList& CheckTexts, QList<bool>& Checked)>;
void SetTemplateNameInput(TTemplateNameInput Input);

// The suggested name of a new template: text 1303 and one more than the
// largest number after it among the list's names.
QString SuggestedTemplateName(const TTemplateList& List);
// Names and stores a template of Kind in List (asking again while the user
// refuses to replace a template of the typed name); true with ID set to it.
bool SaveTemplateAs(QWidget* Owner, TTemplateList& List, TTemplateType Kind, qint32& ID);
// The templates dialog for a kind; true on OK.
bool EditTemplates(QWidget* Owner, TTemplateType TemplateType);
// The dialog for saved views of ViewKind; true on OK.
bool ManageTemplates(QWidget* Owner, TTemplateType ViewKind);
// The newsletter projects of DB to choose one from (caption text 8582; the
// list and its delete button, a deletion stored at once): the chosen one's
// id, 0 on Cancel or when none is chosen.
qint64 ChooseNewsletterProject(TDB& DB, QWidget* Owner = nullptr);
// The same on the main window's database.
qint32 PickNewsletterProject(QWidget* Owner);
