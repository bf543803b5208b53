#pragma once
// What the shared dialogs and controls use of the main window: its database
// connection, the active module's refresh, the side panel, the image lists it
// owns, its frame colour and the shared colour and file dialogs. The main
// window fills these at start-up; until then each answers empty or does
// nothing, which is what the tests of the dialogs rely on.
//
// Hooks and the unit that fills each ("tests only": set by tests alone,
// the program runs the default):
//   SetUpdateActiveFormDataHook: ui/shell/MainForm.cpp
//   SetUpdateSideBarHook: ui/shell/MainForm.cpp
//   SetShowOptionsDialogHook: admin/options/OptionsDlg.cpp

#include "core/utils/Colors.h"

#include <QString>
#include <functional>

class QWidget;
class TDatabase;
class TImageList;

// The user-interface thread's program database connection, or none.
TDatabase* MainDatabase();
void SetMainDatabase(TDatabase* DB);

// The active module window reloads what it shows.
void UpdateActiveFormData();
void SetUpdateActiveFormDataHook(std::function<void()> Hook);

// The side panel is rebuilt by the settings.
void UpdateSideBar();
void SetUpdateSideBarHook(std::function<void()> Hook);

// The main window's image lists (none until it exists). Export8IL: the
// 8-pixel icons of exported calendar pages (reminder 0, repeat 1, completion
// 2-6 by quarters); Table14IL: the table glyphs at 14 pixels; PhoneBtn2IL:
// the buttons beside contact fields (1 the map button of an address);
// DropIconsIL: the pictures of the drop overlays (0 into the text, 1 as an
// attachment, 2 as a link).
enum class TMainImageList {
    CheckBoxIL, TableIL, NotesIL, TreeArrowsIL, Export12IL, SortGlyphsIL, ButtonsIL, ArrowIL, Export8IL, Table14IL,
    PhoneBtn2IL, DropIconsIL,
    Count // how many lists there are; keep last
};
TImageList* MainImageList(TMainImageList Which);
void SetMainImageList(TMainImageList Which, TImageList* List);

// The one-pixel frame colour of small pop-ups.
TColor FrameColor();
void SetFrameColor(TColor Color);

// The shared colour dialog: Color in and out, true on OK.
bool ExecuteColorDialog(QWidget* Owner, TColor& Color);
// The shared open-file dialog: FileName in and out, true on OK. Filter in
// the program's "Text|*.txt|All|*.*" form.
bool ExecuteOpenDialog(QWidget* Owner, QString& FileName, const QString& DefaultExt, const QString& Filter);
// Both ask through the dialog service (ui/foundation/DialogService.h),
// which tests answer with TDialogAnswerer.

// The options dialog opened on one of its pages (by the page's object name,
// such as "SpellingTS"). The options module fills the hook; until then the
// commands that lead there are hidden or disabled (HasOptionsDialog).
bool HasOptionsDialog();
void ShowOptionsDialog(const QString& PageName);
void SetShowOptionsDialogHook(std::function<void(const QString& PageName)> Hook);
