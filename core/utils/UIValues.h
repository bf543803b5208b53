#pragma once
// Program-wide values of "Vexa.ini" that the shared dialogs and helpers
// below the settings layer read, one namespace per section, each with the
// default the loader uses when its key is missing. The settings catalogue
// loads and saves them; any thread may read them, the settings loader and
// the dialogs set them.

#include <QRect>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

// One value under its own lock, with the default it falls back to.
template <class T> class TUIValue {
public:
    explicit TUIValue(T defaultValue = T()) : FValue(defaultValue), FDefault(std::move(defaultValue)) {}
    T Get() const {
        std::lock_guard lock(FLock);
        return FValue;
    }
    void Set(T value) {
        std::lock_guard lock(FLock);
        FValue = std::move(value);
    }
    operator T() const { return Get(); }
    TUIValue& operator=(T value) {
        Set(std::move(value));
        return *this;
    }
    const T& Default() const { return FDefault; }
    void Reset() { Set(FDefault); }

private:
    mutable std::mutex FLock;
    T FValue;
    const T FDefault;
};

namespace UIValues {

namespace ToDos {
extern TUIValue<bool> DontStrike; // completed to-dos grey, not struck out
} // namespace ToDos

namespace Notes {
// The icon of new notes: an icon id, or -id - 3 for the sticky form.
extern TUIValue<int> IconIndex;
} // namespace Notes

namespace Formats {
extern TUIValue<bool> UseSystem;         // dates follow the user's locale
extern TUIValue<int> LastDateTimeFormat; // default entry of the date-time list
} // namespace Formats

namespace Backup {
extern TUIValue<int> FolderType;
extern TUIValue<QString> Folder;
} // namespace Backup

// Earlier quick searches of the modules, newest first.
namespace SearchHistory {
extern TUIValue<QStringList> TaskFind;
extern TUIValue<QStringList> ToDoFind;
extern TUIValue<QStringList> NotesFind;
extern TUIValue<QStringList> ContFind;
extern TUIValue<QStringList> TrashFind;
// Entries written back per list.
constexpr int MaxSaved = 15;
// Text moves to the top of History (an entry already there moves, an empty
// text is not added).
void AddSearchText(TUIValue<QStringList>& History, const QString& Text);
} // namespace SearchHistory

// Window sizes of the "MainForm %dx%d" section, in pixels at 96 dots per
// inch; the loader scales a default to the screen.
namespace WindowSizes {
extern TUIValue<int> FilterWindowWidth;
extern TUIValue<int> FilterWindowHeight;
extern TUIValue<int> ToDoTreeFormWidth;
extern TUIValue<int> ToDoTreeFormHeight;
extern TUIValue<int> NoteTreeFormWidth;
extern TUIValue<int> NoteTreeFormHeight;
extern TUIValue<int> PassTreeFormWidth;
extern TUIValue<int> PassTreeFormHeight;
} // namespace WindowSizes

// Window rectangles of the window-layout section. The settings load fills
// them (a window never saved gets its default size, at 96 dots per inch,
// scaled and centred on the screen); an empty rectangle means "not loaded",
// the window then takes that default itself.
namespace WindowRects {
extern TUIValue<QRect> SynchrForm;      // default 640 x 480
extern TUIValue<QRect> SelFieldsDlg;    // default 327 x 278
extern TUIValue<QRect> MailSelContRect; // default 620 x 600
extern TUIValue<int> MailSelContWidth;  // default 305
} // namespace WindowRects

// The access mask of the last confirmed choice of users to share with
// (-1 everybody); the item editors apply it when their status list is
// switched to sharing without opening the user picker. Not saved.
namespace Sharing {
extern TUIValue<qint64> LastSharedMask;
} // namespace Sharing

namespace Proxy {
// -1 never set, 0 no proxy, 1 HTTP, 2 SOCKS4, 3 SOCKS5.
extern TUIValue<int> Type;
extern TUIValue<QString> Host;
extern TUIValue<int> Port;
extern TUIValue<QString> Username;
// Held in memory only; the settings keep it in the secret store, not the file.
extern TUIValue<QString> Password;
} // namespace Proxy

namespace Mail {
extern TUIValue<bool> TranslationEnabled;
// Empty: the user-interface language.
extern TUIValue<QString> TranslationLanguage;
} // namespace Mail

} // namespace UIValues
