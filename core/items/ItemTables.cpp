/*
 * Serves, for a TItemType, the SQL fragments and column facts that generic item statements are
 * built from. Two constexpr arrays hold one row per kind, with the enumeration's ordinal as the
 * index; the accessors turn the type into that index, fall back to row 0 when it is out of range,
 * and hand out a reference or a fresh QString. The two predicates at the end compare the type
 * directly, without the arrays. Nothing here changes at run time, so calls need no lock and no
 * particular order.
 */
#include "core/items/ItemTables.h"

namespace {

// Where a kind has versions, Fields and HistoryFields line up position by position, and a literal
// fills the place of a column that the version list does not take from its view. For contacts,
// counting from 0, position 10 is idAccount in Fields and the literal 1 in HistoryFields. An empty
// string, not a null pointer, marks what a kind lacks.
struct TItemLoadRow {
    const char* Table;
    const char* Fields;
    const char* HistoryTable;
    const char* HistoryFields;
    const char* ReadView;
};

// The rows stand in the order of TItemType and do not name their kind, so a new kind needs its row
// at the matching place here and in ItemColumnRows. A surplus row does not compile, but a missing
// last one does, and leaves null pointers in its place.
constexpr TItemLoadRow ItemLoadRows[ItemTypeCount] = {
    {"ContactEditView C",
     "C.idContact,Created,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,"
     "idAccount,char_length(Picture),AvaColor,LastUsed",
     "HistContactView",
     "idContact,LastChanged,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,1,"
     "char_length(Picture),0,LastChanged",
     "ContactEditView"},
    {"GroupFullView C",
     "C.idContact,Created,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,"
     "idAccount,idParent,GroupIndex,Expanded",
     "HistGroupView",
     "idContact,LastChanged,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,0,0,"
     "0,0",
     "GroupEditView"},
    {"NoteFullView",
     "idNote,idParent,idNoteTree,Created,LastChanged,Title,Expanded,IconIndex,SelectedTab,NoteIndex,idEditor,"
     "ReadAccess,WriteAccess,Tags,Favorite,LastViewed,idReminder,ShowTime,SoundType,SoundFile,MessageType,"
     "MessageText,RunProgram",
     "HistNoteView",
     "idNote,0,0,LastChanged,LastChanged,Title,0,IconIndex,0,0,idEditor,ReadAccess,WriteAccess,Tags,0,"
     "LastChanged",
     "NoteFullView"},
    {"TaskFullView",
     "idTask,idParent,Created,LastChanged,StartTime,EndTime,Title,Location,Text,Priority,Completion,Exclusive,"
     "Repeating,AllDay,Completed,Category,idContact,idField,idEditor,ReadAccess,WriteAccess,Text2,Tags,"
     "TaskIndex,Calendar,GoogleMeeting,idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,"
     "RunProgram",
     "HistTaskView",
     "idTask,0,LastChanged,LastChanged,StartTime,EndTime,Title,Location,Text,Priority,Completion,Exclusive,"
     "Repeating,AllDay,Completed,Category,0,0,idEditor,ReadAccess,WriteAccess,Text2,Tags,0,Calendar,null",
     "TaskFullView"},
    {"ToDoFullView",
     "idToDo,idParent,idList,Created,LastChanged,Title,Text,StartTime,EndTime,Location,Priority,Completion,"
     "Completed,Category,Expanded,ToDoIndex,ShowInSch,idEditor,ReadAccess,WriteAccess,Text2,Tags,FieldsData,"
     "FieldsData2,Floating,FollowUpID,idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,"
     "RunProgram",
     "HistToDoView",
     "idToDo,0,0,LastChanged,LastChanged,Title,Text,StartTime,EndTime,Location,Priority,Completion,Completed,"
     "Category,0,0,ShowInSch,idEditor,ReadAccess,WriteAccess,Text2,Tags,FieldsData,FieldsData2,Floating,0",
     "ToDoFullView"},
    {"", "", "", "", "AttachmentFullView"},
    {"NoteTabFullView",
     "idNoteTab,LastChanged,Name,Text,FormatedText,CarPos,Color,TabIndex,idEditor,ReadAccess,WriteAccess,Text2,"
     "BackColor,ResizedImages,Margins",
     "HistNoteTabView",
     "idNoteTab,LastChanged,Name,Text,FormatedText,0,Color,0,idEditor,ReadAccess,WriteAccess,Text2,BackColor,"
     "null,null",
     "NoteTabEditView"},
    {"MessageView M",
     "idMessage,M.idParent,M.idFolder,idAccount,M.Created,Subject,M.LastChanged,Sent,Received,M.Status,Unread,"
     "MsgSize,CharSet,char_length(Body),Flagged,M.Tags,PGPFlags,MDNSent,idMessageStr,idThread,M.Category,"
     "(select first 1 1 from AttachmentNameView A where A.idParent=idMessage)",
     "", "", "MessageView"},
    {"MailFolderView",
     "idFolder,idParent,LastChanged,Name,FolderIndex,Expanded,SyncType,InToday,NoInferiors,DeleteDays,IconIndex,"
     "TextColor",
     "", "", ""},
    {"", "", "", "", ""},
    {"PassEntryFullView",
     "idPassEntry,Created,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,"
     "IconIndex,LastUsed",
     "HistPassEntryView",
     "idPassEntry,LastChanged,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,"
     "IconIndex,LastChanged",
     "PassEntryEditView"},
    {"PassGroupFullView",
     "idPassGroup,idParent,Created,LastChanged,Subject,IconIndex,Expanded,GroupIndex,idEditor,ReadAccess,"
     "WriteAccess",
     "", "", "PassGroupEditView"},
    {"NoteTreeFullView", "idNoteTree,LastChanged,Name,Color,SelectedNote,TreeIndex,idEditor,ReadAccess,WriteAccess,idAccount",
     "", "", "NoteTreeEditView"},
    {"ToDoListFullView", "idToDoList,LastChanged,Name,Color,SelectedToDo,ListIndex,idEditor,ReadAccess,WriteAccess,idAccount",
     "", "", "ToDoListEditView"},
    {"MailIdentityView", "idIdentity,idAccount,LastChanged,UserName,Organization,Email,Reply,Signature,SignatureHTML",
     "", "", "MailIdentityView"},
    {"MailSMTPServerView", "idServer,LastChanged,Server,Port,SSL,Login", "", "", "MailSMTPServerView"},
    {"AnchorFullView", "idAnchor,idParent,Name,ItemNo", "", "", "AnchorFullView"},
    {"CalendarFullView",
     "idCalendar,idAccount,LastChanged,Name,Color,ReadOnly,CalendarIndex,Selected,idEditor,ReadAccess,"
     "WriteAccess,Reminder,DisableReminders",
     "", "", "CalendarFullView"},
};

// Read a row as parent column, title column, then the flags in the order of TItemColumns. The note
// tree row, for example, has a Name, access and editor columns and a change stamp, but no Status
// and no idCreator. A note page hangs under idNote, while the other kinds with a parent column use
// idParent.
constexpr TItemColumns ItemColumnRows[ItemTypeCount] = {
    {"", "Subject", true, true, true, true, true},              // contact
    {"idParent", "Subject", true, true, true, true, true},      // contact group
    {"idParent", "Title", true, true, true, true, true},        // note
    {"idParent", "Title", true, true, true, true, true},        // event
    {"idParent", "Title", true, true, true, true, true},        // to-do
    {"idParent", "FileName", false, false, false, false, true}, // attachment
    {"idNote", "Name", true, true, true, true, true},           // note page
    {"", "Subject", false, false, false, false, true},          // message
    {"", "Name", false, false, false, false, true},             // mail folder
    {"", "Name", false, false, false, false, true},             // mail account
    {"", "Subject", true, true, true, true, true},              // password entry
    {"idParent", "Subject", true, true, true, true, true},      // password group
    {"", "Name", false, true, true, false, true},               // note tree
    {"", "Name", false, true, true, false, true},               // to-do list
    {"", "UserName", false, false, false, false, true},         // mail identity
    {"", "Server", false, false, false, false, true},           // SMTP server
    {"idParent", "Name", false, false, false, false, false},    // anchor
    {"", "", false, true, true, false, true},                   // calendar
};

// A number outside the enumeration gets row 0, the contact row, so a caller cannot recognise a bad
// type by an empty result.
const TItemLoadRow& ItemLoadRow(TItemType ItemType) {
    const int k = int(ItemType);
    return ItemLoadRows[IsItemTypeNumber(k) ? k : 0];
}

} // namespace

// Uses the same fallback to the contact row as ItemLoadRow. The reference points into static data
// and may be kept.
const TItemColumns& ItemColumns(TItemType ItemType) {
    const int k = int(ItemType);
    return ItemColumnRows[IsItemTypeNumber(k) ? k : 0];
}

// The text may carry an alias, as in "ContactEditView C", and the field list of that kind relies
// on it (C.idContact), so pass it on whole.
QString ItemLoadTable(TItemType ItemType) {
    return QString::fromLatin1(ItemLoadRow(ItemType).Table);
}

QString ItemLoadFields(TItemType ItemType) {
    return QString::fromLatin1(ItemLoadRow(ItemType).Fields);
}

// Empty exactly where ItemHistoryFields is empty, so testing one of the two is enough.
QString ItemHistoryTable(TItemType ItemType) {
    return QString::fromLatin1(ItemLoadRow(ItemType).HistoryTable);
}

// For notes, events and to-dos the list stops before idReminder. A note gives 23 columns from
// ItemLoadFields but 16 here, so code reading both must not go past position 15 for a version.
QString ItemHistoryFields(TItemType ItemType) {
    return QString::fromLatin1(ItemLoadRow(ItemType).HistoryFields);
}

// Not simply the load table without its alias: contact groups load from GroupFullView but are read
// through GroupEditView, and attachments have a view here although their load table is empty. Mail
// folders and mail accounts have none.
QString ItemReadView(TItemType ItemType) {
    return QString::fromLatin1(ItemLoadRow(ItemType).ReadView);
}

// Cannot be derived from TItemColumns::Parent: events and attachments have a parent column and are
// not listed, while mail folders are listed with an empty one.
bool IsHierarchicalKind(TItemType ItemType) {
    return ItemType == itContGroup || ItemType == itNote || ItemType == itToDo || ItemType == itMailFolder ||
           ItemType == itPassGroup;
}

// Covers the hierarchical kinds plus note pages, note trees, to-do lists and calendars. Events
// stay out although their load list holds TaskIndex.
bool IsOrderedKind(TItemType ItemType) {
    return ItemType == itContGroup || ItemType == itNote || ItemType == itToDo || ItemType == itNoteTab ||
           ItemType == itMailFolder || ItemType == itPassGroup || ItemType == itNoteTree ||
           ItemType == itToDoList || ItemType == itCalendar;
}
