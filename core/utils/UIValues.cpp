/*
 * Defines the shared user-interface values, grouped by namespace, with their starting values as
 * constructor arguments where one is given. They are namespace-level objects, so code that
 * includes the header works on the same instances. Search histories are changed through
 * AddSearchText, which takes the history to update as a parameter.
 */
#include "core/utils/UIValues.h"

namespace UIValues {

namespace ToDos {
TUIValue<bool> DontStrike(false);
} // namespace ToDos

namespace Notes {
TUIValue<int> IconIndex(0);
} // namespace Notes

namespace Formats {
TUIValue<bool> UseSystem(true);
TUIValue<int> LastDateTimeFormat(0);
} // namespace Formats

namespace Backup {
TUIValue<int> FolderType(0);
TUIValue<QString> Folder;
} // namespace Backup

namespace SearchHistory {
TUIValue<QStringList> TaskFind;
TUIValue<QStringList> ToDoFind;
TUIValue<QStringList> NotesFind;
TUIValue<QStringList> ContFind;
TUIValue<QStringList> TrashFind;

// Edits a copy and stores it with a single Set. The comparison is exact: adding "a" to "b", "a"
// gives "a", "b", while "A" would be kept beside "a". The list's length is not limited here.
void AddSearchText(TUIValue<QStringList>& History, const QString& Text) {
    if (Text.isEmpty()) return;
    QStringList list = History.Get();
    list.removeAll(Text);
    list.prepend(Text);
    History.Set(list);
}
} // namespace SearchHistory

namespace WindowSizes {
TUIValue<int> FilterWindowWidth(201);
TUIValue<int> FilterWindowHeight(290);
TUIValue<int> ToDoTreeFormWidth(201);
TUIValue<int> ToDoTreeFormHeight(285);
TUIValue<int> NoteTreeFormWidth(201);
TUIValue<int> NoteTreeFormHeight(285);
TUIValue<int> PassTreeFormWidth(201);
TUIValue<int> PassTreeFormHeight(285);
} // namespace WindowSizes

namespace WindowRects {
TUIValue<QRect> SynchrForm;
TUIValue<QRect> SelFieldsDlg;
TUIValue<QRect> MailSelContRect;
TUIValue<int> MailSelContWidth(305);
} // namespace WindowRects

namespace Sharing {
TUIValue<qint64> LastSharedMask(-1);
} // namespace Sharing

namespace Proxy {
TUIValue<int> Type(-1);
TUIValue<QString> Host;
TUIValue<int> Port(0);
TUIValue<QString> Username;
TUIValue<QString> Password;
} // namespace Proxy

namespace Mail {
TUIValue<bool> TranslationEnabled(true);
TUIValue<QString> TranslationLanguage;
} // namespace Mail

} // namespace UIValues
