#pragma once
// The drop-down in which the user picks the parent of a to-do, a note or a
// password group: a search edit over a tree of the candidates (the items of
// the same list or note tree, arranged by their parents, without the item
// itself and everything below it), the first entry standing for "no parent".
// A Qt::Popup under the owner's button: a click elsewhere closes it as
// Cancel. The owner creates it, sets FCurrentItem, FCurrentListID,
// FParentBtn and OnClose, then calls Show; on OK it takes FSelectedID.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QModelIndex;
class QPushButton;
class QTreeView;
class TEdit;
class TNodeTreeModel;
class TVexaItem;
class TVexaItemList;
class TView;

class TTreeForm : public QWidget {
public:
    explicit TTreeForm(QWidget* Owner);
    ~TTreeForm() override;

    QString FSearchText;
    TVexaItem* FCurrentItem = nullptr;
    std::unique_ptr<TView> FView;
    qint64 FCurrentListID = 0;
    qint64 FSelectedID = 0;
    bool FFromTop = false;
    QWidget* FParentBtn = nullptr;

    // After the picker closed, by OK, Cancel or deactivation.
    std::function<void(TTreeForm& Form)> OnClose;
    bool ModalResultOK() const { return FModalOK; }

    // Loads and prepares the candidates, sizes and places the window, shows it.
    void Show();
    void OKBtnClick();
    void CancelBtnClick();
    void OpenMIClick();

    // The candidates of a loaded and sorted list: without the current item
    // and its subtree, and (HideCompleted) without completed to-dos and their
    // subtrees; one pass over the list.
    void PrepareCandidates(const TVexaItemList& List, bool HideCompleted);
    const std::vector<TVexaItem*>& Candidates() const { return FCandidates; }
    // Fills the tree from the candidates and FSearchText.
    void FillTree();

    TEdit* SearchEd = nullptr;
    QTreeView* TreeVT = nullptr;
    TNodeTreeModel* TreeModel = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QMenu* TreePM = nullptr;
    QAction* OpenMI = nullptr;

    // The main window opens the item's editor.
    static void SetOpenItemHook(std::function<void(TVexaItem& Item)> Hook);

protected:
    void hideEvent(QHideEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Prepare();
    void LoadTexts();
    void ApplyColors();
    void CurrentChanged(const QModelIndex& Current);
    void ShowHintAt(const QPoint& ViewportPos, const QPoint& GlobalPos);
    void SizeFromSettings();
    void StoreSize();
    // 1 right edge, 2 the edge away from the button, 3 both; 0 none.
    int EdgeAt(const QPoint& FormPos) const;

    std::vector<TVexaItem*> FCandidates;
    bool FModalOK = false;
    bool FClosedReported = false;
    int FResizing = 0;
    QPoint FResizeStart;
    QRect FResizeGeometry;
};
