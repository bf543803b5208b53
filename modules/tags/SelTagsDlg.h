#pragma once
// The borderless pop-up that picks the tags of one item: every known tag
// with a check box, a filter box, commands to add, edit and delete tags and
// a way to the tag explorer. It is not modal: it closes, and its choice
// takes effect, as soon as it loses activation, on Escape or on a click on
// its bottom panel. Made and freed by SelectTagsPopup.

#include <QList>
#include <QListWidget>
#include <QEventLoop>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QFrame;
class QLineEdit;
class QMenu;
class QToolButton;
class TVexaItem;
class TSelectTagsDialog;

// The tag list of the pop-up: rows drawn as chips after their check box,
// and a grey note while no row is visible.
class TSelTagsTree : public QListWidget {
public:
    explicit TSelTagsTree(TSelectTagsDialog* Dialog);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    TSelectTagsDialog* FDialog;
};

class TSelectTagsDialog : public QWidget {
public:
    // Row states of FTagsList.
    static constexpr int tsUnchecked = 0, tsChecked = 1, tsMixed = 2, tsDeleted = -1, tsRenamed = -2;
    struct TTagRow {
        QString Name;
        int State = tsUnchecked;
    };
    // Edge zones being dragged.
    static constexpr int rmLeft = 1, rmTop = 2, rmRight = 4, rmBottom = 8;

    explicit TSelectTagsDialog(QWidget* Owner);
    ~TSelectTagsDialog() override;

    QFrame* Panel3;
    QFrame* Panel4;
    QFrame* Panel1;
    QLineEdit* FilterEd;
    QFrame* Panel5;
    TSelTagsTree* TagsVT;
    QFrame* Panel2;
    QToolButton* TBXButton1;
    QToolButton* TBXButton2;
    QMenu* TagsPM;
    QAction* TagAddMI;
    QAction* TagPropMI;
    QAction* TagDeleteMI;

    // On entry the item's tags, on exit the chosen ones (comma list).
    QString FTags;
    // Every tag on offer, sorted without case, no duplicates.
    QList<TTagRow> FTagsList;
    QPoint FShowPos;
    int FButtonHeight = 0;
    int FNodeHeight = 0;
    bool FDone = false;
    int FResizeModes = 0;
    qint64 MouseClick = 0;
    bool FIgnoreDeactivate = false;
    // The wait of SelectTagsPopup, ended by the close.
    QPointer<QEventLoop> FLoop;

    // The row of a name (case ignored), -1 when absent; Add keeps the list
    // sorted and answers the row of a name already there.
    qsizetype IndexOfTag(const QString& Name) const;
    qsizetype AddTag(const QString& Name, int State);

    void Fill(const QString& SelectName = QString());
    // Applies the check marks to FTags and removes the deleted tags from
    // the database; every way of closing runs it.
    void OKBtnClick();
    void AddBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();
    void ExplorerBtnClick();
    QString RowName(const QListWidgetItem* Item) const;
    int RowState(const QListWidgetItem* Item) const;
    // The edge zones under a point in the pop-up's coordinates.
    int ZonesAt(QPoint Pos) const;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormShow();
    void PanelMouse(QWidget* Panel, QEvent* Event);
    bool FShown = false;
};

// The pop-up beside Pos (Pos.x() == -1: centred on Owner); Tags is a comma
// list without blanks. True when it closed normally, Tags then holds the
// choice; false when Owner went away or the program quit meanwhile.
bool SelectTagsPopup(QWidget* Owner, QPoint Pos, QString& Tags);
// The pop-up at the mouse cursor for the item's tags; true when they
// changed (stored when Store).
bool EditItemTags(QWidget* Owner, QPoint Pos, TVexaItem& Item, bool Store);
// The cursor position where a pop-up last closed by losing activation.
QPoint& SelectTagsClosePos();
