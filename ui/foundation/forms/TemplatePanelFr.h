#pragma once
// The template panel that editors place above their fields: a combo of the
// templates of one kind (entry 0 none, the last entry the templates dialog)
// and a save button whose click the editor binds. The panel owns its
// template list from the first Load until Done.

#include "core/items/Template.h"

#include <QComboBox>
#include <QWidget>
#include <functional>
#include <memory>

class QToolButton;
class TDB;

// The combo whose dropped list is as wide as its widest entry (at most
// twice the combo).
class TTemplatesCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override;
};

class TTemplatePanelFrame : public QWidget {
public:
    explicit TTemplatePanelFrame(QWidget* Parent = nullptr);
    ~TTemplatePanelFrame() override;

    // The editor's change handler of TemplatesCB: called for the user's
    // choices and where the panel selects a default.
    std::function<void()> OnTemplateChange;

    void Load(TDB& DB, TTemplateType TemplateType, bool SelectDefault, bool ReadOnly);
    // True while the panel refills itself, and after the manage entry was
    // chosen (the dialog ran and the combo was refilled).
    bool GetIgnoreChanges();
    // The chosen template; null for entry 0, nothing or beyond the list.
    TTemplate* GetSelected();
    bool SaveAs();
    void LanguageChanged();
    void Done();
    // ID > 0 selects that template, ID < 0 the default one (and then runs
    // the change handler when one is selected).
    void FillTemplates(qint32 ID);

    TTemplateList* Templates() const { return FTemplates.get(); }
    qint32 LastSelectedID() const { return FLastSelectedID; }

    TTemplatesCombo* TemplatesCB;
    QToolButton* SaveBtn;

private:
    TDB* FDB = nullptr;
    TTemplateType FTemplateType = ttToDo;
    std::unique_ptr<TTemplateList> FTemplates;
    bool FIgnoreChanges = false;
    qint32 FLastSelectedID = 0;
};
