#pragma once
// The pick lists the module windows share: the category combo box and the
// menus of categories, category and tag filters, calendars, to-do lists,
// notebooks, priorities, privacy, colours, the tags of a selection and the
// messages of a mail folder. Menus are rebuilt on every call (apart from
// the fixed entries a caller keeps); each entry carries its id, colour and
// object in one TMenuItemData in QAction::data, radio entries share an
// exclusive action group, headings are disabled entries. TCategoryDraw
// paints entries with colour marks, holiday marks and tag colours through
// a proxy style set on the menus. User-interface thread only.

#include "core/items/Category.h"
#include "core/utils/Colors.h"

#include <QList>
#include <QMetaType>
#include <QProxyStyle>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QComboBox;
class QMenu;
class TAccountList;
class TCalendarList;
class TDB;
class TTreeInfoList;
class TVexaItem;
class TVexaItemList;
class TBaseTask;

// How the category drawing paints an entry.
enum TMenuDrawKind : int {
    mdDefault = 0,
    // A colour square in place of the check mark (ImageIndex the colour).
    mdCategoryImage,
    // A colour square before the caption (HelpContext the colour) and the
    // holiday palm in colour.
    mdCategoryCaption,
    // A to-do list or notebook entry with its colour mark.
    mdCategoryToDo,
    // A tag in its colour.
    mdTagCaption,
    // A captionless colour swatch (ImageIndex the colour).
    mdColorSwatch,
};

// What an entry carries: Tag the id (category, calendar, list, notebook,
// priority, colour), ImageIndex or HelpContext the colour for the drawing
// (clNone in HelpContext: none), Object the folder or message.
struct TMenuItemData {
    qint64 Tag = 0;
    int ImageIndex = -1;
    int HelpContext = 0;
    const void* Object = nullptr;
    int DrawKind = mdDefault;
};
Q_DECLARE_METATYPE(TMenuItemData)

TMenuItemData MenuItemData(const QAction* Item);
void SetMenuItemData(QAction* Item, const TMenuItemData& Data);

using TMenuClick = std::function<void(QAction* Item)>;
using TMenuPopup = std::function<void(QMenu* Menu)>;

// The holiday mark of category captions.
QString HolidayMark();
// The filter entries for items without a tag and without a category.
inline const QString UntaggedFilterKey = QStringLiteral("_$_untagged_$_");
inline const QString NoCategoryFilterKey = QStringLiteral("0");

// The category combo box: text 877 first, then the categories (each with
// its object); ID selected, 15 entries shown, entries drawn in their colour.
void FillCategoryList(TCategoryList& CategoryList, QComboBox* Combo, qint32 ID, bool KeepAmpersand);
// The same over a list already loaded.
void BuildCategoryList(const TCategoryList& CategoryList, QComboBox* Combo, qint32 ID, bool KeepAmpersand);

void FillCategoryMenu(QMenu* Menu, const TMenuClick& OnClick, TCategoryList& CategoryList, qint32 idCategory,
                      bool Enabled, const TMenuClick& OnManage);
// CanEdit: the user may edit categories (the manage entry is offered).
void BuildCategoryMenu(QMenu* Menu, const TMenuClick& OnClick, const TCategoryList& CategoryList,
                       qint32 idCategory, bool Enabled, const TMenuClick& OnManage, bool CanEdit);
// Keeps the first two and last two entries.
void FillCategoryFilterMenu(QMenu* Menu, const TMenuClick& OnClick, TCategoryList& CategoryList,
                            const QStringList& CheckedIDs, TCategoryTypes Kinds);
void BuildCategoryFilterMenu(QMenu* Menu, const TMenuClick& OnClick, const TCategoryList& CategoryList,
                             const QStringList& CheckedIDs);
// A click on a category entry of that menu (Item, already toggled) applied
// to the filter of category ids: unchecking while everything shows keeps
// every other checked entry; checking the last one (CategoryCount
// categories and the no-category entry) empties the filter (no filter).
void ToggleCategoryFilterEntry(QStringList& Filter, const QMenu* Menu, const QAction* Item,
                               qsizetype CategoryCount);
// Keeps the first two and last two entries; the tags are the program's list
// of all tags.
void FillTagFilterMenu(QMenu* Menu, const TMenuClick& OnClick, const QStringList& CheckedTags);
// A click on an entry of that menu (Item, already toggled) applied to the
// filtered keys: all entries checked means an empty list (no filter).
void ToggleTagFilterEntry(QStringList& Filtered, const QMenu* Menu, const QAction* Item);

void FillCalendarMenu(QMenu* Menu, const TMenuClick& OnClick, TCalendarList& Calendars, qint32 idCalendar,
                      bool Enabled);
void BuildCalendarMenu(QMenu* Menu, const TMenuClick& OnClick, const TAccountList& Accounts,
                       const TCalendarList& Calendars, qint32 idCalendar, bool Enabled);
// The entries after the first separator are kept (drawn like the lists).
void FillToDoListMenu(QMenu* Menu, const TMenuClick& OnClick, TTreeInfoList& Lists, qint32 idList,
                      bool Enabled);
void FillNoteTreeMenu(QMenu* Menu, const TMenuClick& OnClick, TTreeInfoList& Notebooks, qint32 idNotebook,
                      bool Enabled);
void BuildTreeInfoMenu(QMenu* Menu, const TMenuClick& OnClick, const TAccountList& Accounts,
                       const TTreeInfoList& Lists, qint32 idList, bool Enabled);

// Seven entries for the priorities +3 ... -3 (Tag the priority).
void FillPriorityMenu(QMenu* Menu, const TMenuClick& OnClick, bool Enabled, TBaseTask* Item);
// Public, private, custom (and the extra entry on a server database); DB
// answers for the default access of new items when no Item is given.
void FillStatusMenu(QMenu* Menu, TVexaItem* Item, bool Enabled, const TMenuClick& OnClick, TDB* DB = nullptr);
// An entry for Color, the colour palette and "more colours" (Tag -1); the
// chosen colour is the Tag of the entry passed to OnClick.
void FillColorMenu(QMenu* Menu, const TMenuClick& OnClick, TColor Color, TColor Current,
                   const QString& Caption);
// One radio swatch per colour (text 899 for clNone) and "more colours".
void FillColorsMenu(QMenu* Menu, const TMenuClick& OnClick, TColor Current, const QList<TColor>& Colors);
// Keeps the first five entries; one checked entry per known tag, unchecked
// when one of the items IDs names in Items lacks it.
void FillTagsMenu(QMenu* Menu, TVexaItemList& Items, const QString& IDs, const TMenuClick& OnClick);

// What the folder menu uses of the mail model.
class TMenuMailFolder {
public:
    virtual ~TMenuMailFolder() = default;
    virtual qint64 FolderID() const = 0;
    virtual qint64 FolderParentID() const = 0;
    // Localised for the special folders.
    virtual QString FolderName() const = 0;
};
class TMenuMailMessage {
public:
    virtual ~TMenuMailMessage() = default;
    virtual qint64 MessageFolderID() const = 0;
    // The decoded subject.
    virtual QString MessageSubject() const = 0;
    virtual QString MessageBodyText() const = 0;
};
// The entries after the first separator are kept; before them a submenu per
// child folder of idFolder (filled by OnPopup when it opens) and an entry
// per message of that folder.
void FillFolderMenu(QMenu* Menu, const QList<const TMenuMailFolder*>& Folders, qint64 idFolder,
                    const QList<const TMenuMailMessage*>& Messages, const TMenuPopup& OnPopup,
                    const TMenuClick& OnClick);

// Enabled of every entry without a submenu below Menu, at any depth.
void EnableMenuLeaves(QMenu* Menu, bool Enabled);

// The painting of the entries that carry a draw kind.
class TCategoryDraw {
public:
    static void CategoryDrawImage(QPainter& Canvas, const QAction& Item, const QRect& ImageRect);
    static void CategoryPaintCaption(QPainter& Canvas, const QAction& Item, const QRect& Rect,
                                     const QColor& TextColor);
    static void CategoryToDoDrawItem(QPainter& Canvas, const QAction& Item, const QRect& Rect, bool Hot);
    static void TagPaintCaption(QPainter& Canvas, const QAction& Item, const QRect& Rect,
                                const QColor& TextColor);
    // The markup of a coloured tag caption (angle brackets of the name escaped).
    static QString TagCaptionMarkup(const QString& Caption, int Color);
};

// The style the pick menus are painted with.
class TCategoryDrawStyle : public QProxyStyle {
public:
    TCategoryDrawStyle();
    void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget = nullptr) const override;
    QSize sizeFromContents(ContentsType Type, const QStyleOption* Option, const QSize& Size,
                           const QWidget* Widget) const override;
};
// Sets the shared category drawing style on Menu (once).
void UseCategoryDraw(QMenu* Menu);
