#pragma once
// The find and replace dialog: what to find, what to replace it with,
// where and how to search. It only collects the request and raises OnFind;
// its owner searches and replaces. Created once by its owner and reused;
// each show restores the remembered choices and each hide stores them.

#include "ui/foundation/Forms.h"

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabBar;

enum TFindMethod { fmFind = 0, fmReplace, fmReplaceAll };

class TFindDialog : public TParentModalForm {
public:
    explicit TFindDialog(QWidget* Owner = nullptr);

    QTabBar* SearchTC = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QComboBox *FindCB = nullptr, *ReplaceCB = nullptr;
    QCheckBox *MatchWordCB = nullptr, *MatchCaseCB = nullptr, *SubNotesCB = nullptr;
    QGroupBox *ScopeGB = nullptr, *OptionsGB = nullptr;
    QRadioButton *AllRB = nullptr, *DisplayedRB = nullptr, *SelectedRB = nullptr, *SelLeafRB = nullptr;
    QRadioButton* OptionsRB[4] = {};
    QPushButton *FindBtn = nullptr, *FindPrevBtn = nullptr, *ReplaceBtn = nullptr, *ReplaceAllBtn = nullptr,
                *CancelBtn = nullptr;
    QAction *InsDateTime = nullptr, *InsDateTimeDialog = nullptr;

    TFindMethod FFindMethod = fmFind;
    std::function<void(QObject* Sender)> FOnFind, FOnHidden;
    bool FModified = false;
    QString FOnFindStr;
    bool FDown = true;

    void FormShow();
    void SearchTCChange();
    void FindCBChange();
    void OnChange();
    void FindBtnClick(QPushButton* Sender);
    // True when it used the key.
    bool FormKeyDown(int Key);
    void CancelBtnClick() { hide(); }
    void FormHide();
    void InsDateTimeExecute(QAction* Sender);

protected:
    void showEvent(QShowEvent* E) override;
    void hideEvent(QHideEvent* E) override;
    void keyPressEvent(QKeyEvent* E) override;

private:
    // The replace text is kept for the run only.
    static QString& RememberedReplace();
};
