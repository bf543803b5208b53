#pragma once
// The icon picker over the shared icon set of notes, password items and
// mail folders: the recently used icons and all icons in the user's order,
// with adding pictures from files, deleting, reordering by dragging, the
// default icon of new notes and, for password items, the web site's icon.
// The picker rearranges the caller's set in memory; OK stores it and
// rebuilds the shared image list, any other close puts the set back as it
// was. User-interface thread only.

#include "core/utils/DateTime.h"
#include "ui/foundation/Forms.h"

#include <QDateTime>
#include <QString>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class TImageList;
class TNoteIcon;
class TNoteIconList;
class TPicture;

// The picker was closed by the site-icon button (it then closes as
// cancelled); reset each time the picker is shown.
extern bool FavIconRequested;

// Loads one icon picture from a file: BMP, JPEG, PNG and GIF files as they
// are; any other file that holds images gives one of them as a 16 x 16 PNG
// (a chooser when there are several). Files with no picture, corrupt or
// over-large ones answer text 484 and false.
bool LoadIconPicture(const QString& FileName, TPicture& Picture);

class TSelIconDialog : public TParentModalForm {
public:
    explicit TSelIconDialog(QWidget* Owner = nullptr);
    ~TSelIconDialog() override;

    int FidNoteIcon = -1;
    TImageList* FIconList = nullptr;
    TNoteIconList* FNoteIcons = nullptr;
    bool FIsMailList = false;
    // How many leading icons of the set are live; those behind are marked
    // for deletion.
    int FActualCount = 0;
    bool FJustLoaded = false;
    std::vector<TNoteIcon*> FRecentIconsList;
    // While dragging: the item under the pointer and the side of the drop.
    QListWidgetItem* FDropItem = nullptr;
    bool FDropToLeftOf = false;

    void FormShow();
    void FillIcons();
    void AddBtnClick();
    void DeleteBtnClick();
    void NoIconBtnClick();
    void FavIconBtnClick();
    void OKBtnClick();
    // Puts the caller's set back as it was at show (Cancel and the site
    // icon) and rebuilds the image list from it.
    void RestoreIcons();

    // The reorder by mouse: which item of the all-icons list is dragged, the
    // pointer's place in that list's viewport, and the drop.
    void StartDrag(QListWidgetItem* Item);
    // Whether a drop at the pointer is accepted; sets FDropItem.
    bool DragOver(const QPoint& Pos);
    void EndDrag();
    bool Dragging() const { return FDragItem != nullptr; }

    // The selected icon of either group, or none.
    TNoteIcon* SelectedIcon() const;
    void SelectIconItem(QListWidget* List, int Row);
    TNoteIcon* IconOf(const QListWidgetItem* Item) const;

    QScrollArea* ScrollBox;
    QLabel* RecentLabel;
    QListWidget* RecentLV;
    QLabel* AllLabel;
    QListWidget* IconsLV;
    QPushButton* AddBtn;
    QPushButton* DeleteBtn;
    QPushButton* NoIconBtn;
    QPushButton* FavIconBtn;
    QCheckBox* DefaultCB;
    QComboBox* DefaultChoiceCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TKept {
        TNoteIcon* Icon;
        int Index;
        TDateTime LastChanged;
        bool Modified;
    };
    void LayoutGroups();
    void UpdateDeleteBtn();
    bool CanEditIcons() const;

    std::vector<TKept> FKept;
    QListWidgetItem* FDragItem = nullptr;
    QPoint FPressPos;
    QListWidgetItem* FPressItem = nullptr;
    bool FShown = false;
};

// The picker: true on OK with IconId the chosen icon (-1 none) and the
// default of new notes updated; false otherwise, IconId unchanged.
bool SelectIcon(TImageList* ImageList, TNoteIconList& Icons, int& IconId, bool ShowDefault, bool ShowFavIcon,
                bool FavIconEnabled, bool IsMailList);
