#include "sync/outlook/OutlookItems.h"

#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/Picture.h"
#include "sync/outlook/MAPISession.h"
#include "sync/outlook/OutlookRecurrence.h"

#include <cmath>

namespace {

constexpr quint32 PR_MESSAGE_CLASS_A = 0x001A001E;

// A contact property: a fixed tag, or a named property; the field it maps.
struct TContactProp {
    quint32 Tag;
    int Named; // -1: Tag
    qint32 idField;
    bool Date;
};

const TContactProp ContactProps[] = {
    {0x3A06001F, -1, 1, false},
    {0x3A11001F, -1, 2, false},
    {0x3A1C001F, -1, 3, false},
    {0x3A09001F, -1, 4, false},
    {0, npContactEmail, 5, false},
    {0x3A5D001F, -1, 6, false},
    {0x3A59001F, -1, 7, false},
    {0x3A5C001F, -1, 8, false},
    {0x3A5B001F, -1, 9, false},
    {0x3A5A001F, -1, 10, false},
    {0x3A50001F, -1, 14, false},
    {PR_BIRTHDAY, -1, 15, true},
    {0x3A44001F, -1, 16, false},
    {0x3A16001F, -1, 21, false},
    {0x3A17001F, -1, 22, false},
    {0x3A24001F, -1, 23, false},
    {0x3A08001F, -1, 24, false},
    {0, npContactEmail2, 25, false},
    {0x3A51001F, -1, 26, false},
    {0, npBusinessAddrStreet, 27, false},
    {0, npBusinessAddrCity, 28, false},
    {0, npBusinessAddrState, 29, false},
    {0, npBusinessAddrPostal, 30, false},
    {0, npBusinessAddrCountry, 31, false},
    {0x3A1B001F, -1, 32, false},
    {0x3A18001F, -1, 37, false},
    {0x3A25001F, -1, 38, false},
    {0x3A1E001F, -1, 39, false},
    {0x3A1D001F, -1, 40, false},
    {0x3A2F001F, -1, 41, false},
    {0x3A21001F, -1, 42, false},
    {0x3A19001F, -1, 43, false},
    {0x3A63001F, -1, 44, false},
    {0x3A5F001F, -1, 45, false},
    {0x3A62001F, -1, 46, false},
    {0x3A61001F, -1, 47, false},
    {0x3A60001F, -1, 48, false},
    {0, npContactEmail3, 49, false},
    {0x3A1F001F, -1, 50, false},
    {0x3A4C001F, -1, 53, false},
    {0x3A57001F, -1, 56, false},
    {0x3A1A001F, -1, 57, false},
    {PR_WEDDING_ANNIVERSARY, -1, 60, true},
    {PR_BODY_W, -1, 99, false},
};
constexpr int ContactPropCount = int(sizeof(ContactProps) / sizeof(ContactProps[0]));

std::shared_ptr<IMessage> OpenMessage(TMsgStore& Store, const TSBinary& EntryID) {
    std::shared_ptr<IMAPIProp> obj;
    CheckMAPI(Store.MsgStore()->OpenEntry(EntryID, MAPI_BEST_ACCESS, obj), Store.MsgStore());
    auto msg = std::dynamic_pointer_cast<IMessage>(obj);
    if (!msg) CheckMAPI(MAPI_E_INVALID_ENTRYID);
    return msg;
}

std::shared_ptr<IMessage> OpenOrCreate(TMsgStore& Store, IMAPIFolder* Folder, const TSBinary* EntryID) {
    if (EntryID && !EntryID->isEmpty()) return OpenMessage(Store, *EntryID);
    std::shared_ptr<IMessage> msg;
    CheckMAPI(Folder->CreateMessage(msg), Folder);
    return msg;
}

TSBinary OwnEntryID(IMessage* Message) {
    std::vector<TSPropValue> v;
    CheckMAPI(Message->GetProps({PR_ENTRYID}, v), Message);
    return v.empty() || v[0].Type() == PT_ERROR ? TSBinary() : v[0].Bytes;
}

std::vector<TSPropValue> GetAll(IMessage* Message, const std::vector<quint32>& Tags) {
    std::vector<TSPropValue> v;
    CheckMAPI(Message->GetProps(Tags, v), Message);
    v.resize(Tags.size());
    return v;
}

qint32 IntOf(const TSPropValue& V, qint32 Absent = 0) {
    return V.Type() == PT_LONG || V.Type() == PT_I2 ? qint32(V.Int) : Absent;
}

// A binary value read whole, through its stream when it was too large.
QByteArray BinaryOf(const TSPropValue& V, IMAPIProp* Prop, quint32 Tag) {
    if (V.Type() == PT_BINARY) return V.Bytes;
    QByteArray b;
    if (V.Type() == PT_ERROR && V.Int == MAPI_E_NOT_ENOUGH_MEMORY) ReadPropStream(Prop, Tag, b);
    return b;
}

void WritePrivacy(TMAPIProps& P, TMsgStore& Store, TVexaItem& Item) {
    const bool priv = Item.GetStatus() == isPrivate;
    P.SetProp(Store.GetPropertyID(npPrivate), priv);
    P.SetProp(PR_SENSITIVITY, priv ? 2 : 0);
}

void ReadPrivacy(const TSPropValue& V, TVexaItem& Item) {
    if (PropValueToBool(V))
        Item.SetStatus(isPrivate);
    else if (Item.GetStatus() == isPrivate)
        Item.SetStatus(isPublic);
}

int PriorityToImportance(int Priority) {
    if (Priority == -2 || Priority == -1) return 0;
    if (Priority == 2 || Priority == 3) return 2;
    return 1;
}

int ImportanceToPriority(const TSPropValue& V) {
    switch (IntOf(V, 1)) {
    case 0:
        return -1;
    case 2:
        return 2;
    default:
        return 0;
    }
}

void WriteCategory(TMAPIProps& P, TMsgStore& Store, TBaseTask& Task) {
    const quint32 tag = Store.GetPropertyID(npCategories);
    if (Task.Category().idCategory() != 0)
        P.SetProp(tag, QStringList{Task.Category().GetName()});
    else
        P.DeleteProp(tag);
}

void ReadCategory(const TSPropValue& V, TBaseTask& Task, TCategoryList& Categories) {
    QStringList keywords;
    PropValueToStrings(V, keywords);
    const qint32 id = keywords.isEmpty() ? 0 : Categories.FindCategory(keywords.first(), true);
    if (const TCategory* found = id ? Categories.FindCategory(id) : nullptr)
        Task.Category().Assign(found, true);
    else
        Task.Category().SetidCategory(id);
}

void WriteReminderSound(TMAPIProps& P, TMsgStore& Store, TReminder& R) {
    P.SetProp(Store.GetPropertyID(npReminderPlaySound), R.SoundType() != 0);
    P.SetProp(Store.GetPropertyID(npReminderSoundFile), R.SoundFile());
}

void ReadReminderSound(const TSPropValue& Play, const TSPropValue& File, TReminder& R) {
    const QString file = PropValueToWideStr(File);
    if (PropValueToBool(Play) && !file.isEmpty()) {
        R.SetSoundType(2);
        R.SetSoundFile(file);
    } else if (!PropValueToBool(Play))
        R.SetSoundType(0);
}

void WritePhoto(TContact& Contact, IMessage* Message) {
    TPicture* picture = Contact.HasPicture() ? Contact.GetPicture() : nullptr;
    const bool has = picture && picture->HasGraphic();
    std::shared_ptr<IMAPITable> table;
    CheckMAPI(Message->GetAttachmentTable(table), Message);
    CheckMAPI(table->SetColumns({PR_ATTACHMENT_CONTACTPHOTO, PR_ATTACH_NUM}));
    quint32 count = 0;
    CheckMAPI(table->GetRowCount(count));
    TSRowSet rows;
    if (count) CheckMAPI(table->QueryRows(qint32(count), rows));
    qint64 photo = -1;
    for (const TSRow& r : rows)
        if (PropValueToBool(r[0])) {
            photo = r[1].Int;
            break;
        }
    if (!has) {
        if (photo >= 0) CheckMAPI(Message->DeleteAttach(quint32(photo)), Message);
        return;
    }
    std::shared_ptr<IAttach> attach;
    quint32 num = 0;
    if (photo >= 0)
        CheckMAPI(Message->OpenAttach(quint32(photo), MAPI_BEST_ACCESS, attach), Message);
    else
        CheckMAPI(Message->CreateAttach(num, attach), Message);
    std::shared_ptr<IPropStream> stream;
    CheckMAPI(attach->OpenProperty(PR_ATTACH_DATA_BIN, true, stream), attach);
    const QByteArray data = picture->FileData();
    CheckMAPI(stream->Write(data.constData(), data.size()));
    CheckMAPI(stream->Commit());
    if (photo < 0) {
        TSPropValue flag, method;
        flag.ulPropTag = PR_ATTACHMENT_CONTACTPHOTO;
        flag.Int = 1;
        method.ulPropTag = PR_ATTACH_METHOD;
        method.Int = 1;
        CheckMAPI(attach->SetProps({flag, method}), attach);
    }
    CheckMAPI(attach->SaveChanges(KEEP_OPEN_READWRITE), attach);
}

void ReadPhoto(TContact& Contact, IMessage* Message, bool HasAttach) {
    TPicture picture;
    if (HasAttach) {
        std::shared_ptr<IMAPITable> table;
        CheckMAPI(Message->GetAttachmentTable(table), Message);
        CheckMAPI(table->SetColumns({PR_ATTACHMENT_CONTACTPHOTO, PR_ATTACH_NUM}));
        quint32 count = 0;
        CheckMAPI(table->GetRowCount(count));
        TSRowSet rows;
        if (count) CheckMAPI(table->QueryRows(qint32(count), rows));
        for (const TSRow& r : rows) {
            if (!PropValueToBool(r[0])) continue;
            std::shared_ptr<IAttach> attach;
            CheckMAPI(Message->OpenAttach(quint32(r[1].Int), 0, attach), Message);
            QByteArray data;
            ReadPropStream(attach.get(), PR_ATTACH_DATA_BIN, data);
            try {
                picture.LoadFromData(data);
            } catch (const std::exception&) {
                // Not an image: the contact gets no picture, nothing else changes.
                picture.Clear();
            }
            break;
        }
    }
    if (picture.HasGraphic() || Contact.HasPicture()) Contact.SetPicture(&picture);
}

} // namespace

// ---- snapshots -----------------------------------------------------------------

TOutlItemInfo::TOutlItemInfo(const TSBinary& EntryID, TOutlookItemType ItemType,
                             TDateTime LastModificationTime, bool Private)
    : FItemType(ItemType), FLastModificationTime(LastModificationTime), FPrivate(Private) {
    CopySBinary(EntryID, FItemID);
    FItemIDStr = BinToHex(FItemID);
}

void TOutlItemInfoList::LoadFromFolder(TMsgStore& MsgStore, std::shared_ptr<IMAPIFolder> Folder,
                                       TOutlookItemTypes LoadItems) {
    FItems.clear();
    FIndexBuilt = false;
    FFolder = std::move(Folder);
    std::shared_ptr<IMAPITable> table;
    CheckMAPI(FFolder->GetContentsTable(0, table), FFolder);
    CheckMAPI(table->SetColumns(
        {PR_MESSAGE_CLASS_A, PR_ENTRYID, PR_LAST_MODIFICATION_TIME, MsgStore.GetPropertyID(npPrivate)}));
    quint32 count = 0;
    CheckMAPI(table->GetRowCount(count));
    if (!count) return;
    TSRowSet rows;
    CheckMAPI(table->QueryRows(qint32(count), rows));
    FItems.reserve(rows.size());
    for (const TSRow& r : rows) {
        const TOutlookItemType type = MessageClassToItemType(MAPIFromAnsi(PropValueToStr(r[0])));
        if (quint8(type) > 15 || !(LoadItems & OutlookItemBit(type))) continue;
        FItems.push_back(std::make_unique<TOutlItemInfo>(r[1].Bytes, type, PropValueToDateTime(r[2]),
                                                         PropValueToBool(r[3])));
    }
}

int TOutlItemInfoList::IndexOfItemInfo(const QString& ItemIDStr) const {
    if (ItemIDStr.size() < 8) return -1;
    if (!FIndexBuilt) {
        FIndex.clear();
        FIndex.reserve(Count());
        for (int i = 0; i < Count(); ++i)
            FIndex.insert(FItems[size_t(i)]->FItemIDStr.right(8), i);
        FIndexBuilt = true;
    }
    return FIndex.value(ItemIDStr.right(8), -1);
}

void TOutlItemInfoList::Delete(int Index) {
    TOutlItemInfo* item = Get(Index);
    if (Settings::Options::ExportPrivate.Get() || !item->FPrivate)
        CheckMAPI(FFolder->DeleteMessages({item->FItemID}, 0), FFolder);
    FItems.erase(FItems.begin() + Index);
    FIndexBuilt = false;
}

bool CheckOutlookStores() {
    try {
        MAPILogOn(QStringLiteral("VexaProfile"));
    } catch (const std::exception&) {
        return false;
    }
    bool result = false;
    try {
        QStringList list;
        int index = -1;
        ListDefaultStores(list, index, false);
        result = !list.isEmpty();
        if (!result) {
            ListMAPIProfiles(list, index);
            result = !list.isEmpty();
        }
    } catch (const std::exception&) {
        result = false;
    }
    try {
        MAPILogOff(true);
    } catch (const std::exception&) {
        result = false;
    }
    return result;
}

std::vector<quint32> ResolveContactProperties(TMsgStore& Store) {
    std::vector<quint32> tags;
    tags.reserve(ContactPropCount);
    for (const TContactProp& p : ContactProps)
        tags.push_back(p.Named >= 0 ? Store.GetPropertyID(TNamedProperty(p.Named)) : p.Tag);
    return tags;
}

// ---- contacts -----------------------------------------------------------------------

// A contact's birthday or anniversary is a day, not an instant: written as
// the day's midnight in UTC, and read as the UTC midnight nearest to the
// stored time, so the day holds in every zone (also for writers that store
// local midnight, from UTC-12 to UTC+12).
static TDateTime ContactDateOfProp(const TSPropValue& Value) {
    const TDateTime local = PropValueToDateTime(Value);
    if (local.IsEmpty()) return TDateTime();
    const TDateTime utc = LocalToUTC(local);
    return TDateTime(std::floor(utc.Value() + 0.5));
}

void ReadOutlookContact(TMsgStore& Store, IMAPIFolder*, const TSBinary& EntryID, TContact& Contact,
                        TContactList* Groups) {
    auto msg = OpenMessage(Store, EntryID);
    std::vector<quint32> tags = ResolveContactProperties(Store);
    tags.push_back(PR_HASATTACH);
    tags.push_back(Store.GetPropertyID(npCategories));
    tags.push_back(Store.GetPropertyID(npPrivate));
    const std::vector<TSPropValue> v = GetAll(msg.get(), tags);
    for (int i = 0; i < ContactPropCount; ++i) {
        const TContactProp& p = ContactProps[i];
        QString value;
        if (p.Date) {
            const TDateTime d = ContactDateOfProp(v[size_t(i)]);
            if (!d.IsEmpty()) value = DateToStr(d);
        } else if (p.idField == 99)
            value = PropValueToLongWideStr(v[size_t(i)], msg.get(), tags[size_t(i)]);
        else
            value = PropValueToWideStr(v[size_t(i)]);
        Contact.SetFieldByID(p.idField, value);
    }
    ReadPhoto(Contact, msg.get(), PropValueToBool(v[ContactPropCount]));
    QStringList groups;
    PropValueToStrings(v[ContactPropCount + 1], groups);
    if (Groups) Groups->SetGroupNames(QString::number(Contact.idItem()), groups);
    ReadPrivacy(v[ContactPropCount + 2], Contact);
}

TSBinary WriteOutlookContact(TContact& Contact, TMsgStore& Store, IMAPIFolder* Folder,
                             const TSBinary* EntryID) {
    auto msg = OpenOrCreate(Store, Folder, EntryID);
    const std::vector<quint32> tags = ResolveContactProperties(Store);
    WritePhoto(Contact, msg.get());
    TMAPIProps p(msg);
    p.SetProp(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Contact"));
    const QString display = Contact.Subject();
    p.SetProp(Store.GetPropertyID(npContactFileAs), display);
    p.SetProp(PR_SUBJECT_W, display);
    p.SetProp(PR_DISPLAY_NAME_W, display);
    for (int i = 0; i < ContactPropCount; ++i) {
        const TContactProp& cp = ContactProps[i];
        const QString value = Contact.GetFieldByID(cp.idField);
        if (cp.Date) {
            const TDateTime d = value.isEmpty() ? TDateTime() : TextToDate(value, TDateTime());
            p.SetDateTimeProp(tags[size_t(i)], d.IsEmpty() ? d : d.DatePart());
        } else
            p.SetProp(tags[size_t(i)], value);
    }
    TPicture* picture = Contact.HasPicture() ? Contact.GetPicture() : nullptr;
    const bool hasPicture = picture && picture->HasGraphic();
    p.SetProp(PR_HASATTACH, hasPicture);
    p.SetProp(Store.GetPropertyID(npHasPicture), hasPicture);
    p.SetProp(Store.GetPropertyID(npSmartNoAttach), hasPicture);
    QStringList groups;
    for (const QString& g : Contact.GetGroupNames().split(u','))
        if (!g.trimmed().isEmpty()) groups << g.trimmed();
    p.SetProp(Store.GetPropertyID(npCategories), groups);
    std::vector<qint32> emails;
    int mask = 0;
    const qint32 emailFields[3] = {5, 25, 49};
    for (int i = 0; i < 3; ++i)
        if (!Contact.GetFieldByID(emailFields[i]).isEmpty()) {
            emails.push_back(i);
            mask |= 1 << i;
        }
    p.SetProp(Store.GetPropertyID(npAddressBookProviderEmailList), emails);
    p.SetProp(Store.GetPropertyID(npAddressBookProviderArrayType), mask);
    WritePrivacy(p, Store, Contact);
    p.Save();
    return OwnEntryID(msg.get());
}

// ---- appointments -------------------------------------------------------------------

void ReadOutlookAppointment(TMsgStore& Store, IMAPIFolder*, const TSBinary& EntryID, TTask& Event,
                            TCategoryList& Categories) {
    auto msg = OpenMessage(Store, EntryID);
    const std::vector<quint32> tags = {Store.GetPropertyID(npAppointmentStart),
                                       Store.GetPropertyID(npAppointmentEnd),
                                       Store.GetPropertyID(npAppAllDayEvent),
                                       PR_SUBJECT_W,
                                       PR_BODY_W,
                                       PR_IMPORTANCE,
                                       Store.GetPropertyID(npReminderSet),
                                       Store.GetPropertyID(npReminderMinBefore),
                                       Store.GetPropertyID(npReminderPlaySound),
                                       Store.GetPropertyID(npReminderSoundFile),
                                       Store.GetPropertyID(npPrivate),
                                       Store.GetPropertyID(npAppLocation),
                                       Store.GetPropertyID(npCategories),
                                       Store.GetPropertyID(npAppIsRecurring),
                                       Store.GetPropertyID(npAppRecurrenceState)};
    const std::vector<TSPropValue> v = GetAll(msg.get(), tags);
    Event.SetAllDay(PropValueToBool(v[2]));
    Event.SetStartTime(PropValueToDateTime(v[0]));
    Event.SetEndTime(PropValueToDateTime(v[1]));
    Event.SetTitle(PropValueToWideStr(v[3]));
    Event.SetText(PropValueToLongWideStr(v[4], msg.get(), PR_BODY_W));
    Event.SetPriority(ImportanceToPriority(v[5]));
    if (PropValueToBool(v[6]) && Event.StartTime() >= TDateTime::Today()) {
        Event.Reminder().SetTime(TDateTime(Event.StartTime().Value() - IntOf(v[7]) / 1440.0));
        ReadReminderSound(v[8], v[9], Event.Reminder());
    }
    ReadPrivacy(v[10], Event);
    Event.SetLocation(PropValueToWideStr(v[11]));
    ReadCategory(v[12], Event, Categories);
    if (PropValueToBool(v[13])) {
        bool complete = false;
        const TOutlPattern pattern = ReadRecurrencePattern(BinaryOf(v[14], msg.get(), tags[14]), &complete);
        if (complete) {
            Event.RepeatInfo().SetStartDate(Event.StartTime());
            PatternToRepeatInfo(pattern, Event.RepeatInfo());
            Event.RepeatInfo().Store(true);
        }
    }
}

TSBinary WriteOutlookAppointment(TTask& Event, TMsgStore& Store, IMAPIFolder* Folder,
                                 const TSBinary* EntryID) {
    auto msg = OpenOrCreate(Store, Folder, EntryID);
    TMAPIProps p(msg);
    p.SetProp(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Appointment"));
    p.SetProp(Store.GetPropertyID(npAppointmentStart), Event.StartTime());
    p.SetProp(Store.GetPropertyID(npAppointmentEnd), Event.EndTime());
    p.SetProp(Store.GetPropertyID(npAppAllDayEvent), Event.AllDay());
    p.SetProp(PR_SUBJECT_W, Event.Title());
    p.SetProp(PR_BODY_W, Event.Text());
    p.SetProp(PR_IMPORTANCE, PriorityToImportance(Event.Priority()));
    p.SetProp(Store.GetPropertyID(npAppBusyStatus), 2);
    p.SetProp(Store.GetPropertyID(npAppLocation), Event.Location());
    WriteCategory(p, Store, Event);
    WritePrivacy(p, Store, Event);
    TReminder& r = Event.Reminder();
    const bool hasReminder = !r.Time().IsEmpty();
    p.SetProp(Store.GetPropertyID(npReminderSet), hasReminder);
    p.SetProp(Store.GetPropertyID(npReminderTime), r.Time());
    if (hasReminder)
        p.SetProp(Store.GetPropertyID(npReminderMinBefore),
                  int(std::lround((Event.StartTime().Value() - r.Time().Value()) * 1440)));
    WriteReminderSound(p, Store, r);
    const bool series = Event.idParent() != 0;
    p.SetProp(Store.GetPropertyID(npAppIsRecurring), series);
    const quint32 pattern = Store.GetPropertyID(npAppRecurrenceState);
    if (series) {
        TTaskRepeatInfo& ri = Event.RepeatInfo();
        ri.Load();
        const QByteArray bytes = WriteRecurrencePattern(
            RepeatInfoToPattern(ri, ri.StartDate().DatePart() + Event.StartTime().TimePart(),
                                ri.EndDate().DatePart() + Event.EndTime().TimePart(),
                                TDateTime(Event.EndTime().Value() - Event.StartTime().Value())));
        p.SetProp(pattern, bytes.constData(), int(bytes.size()));
    } else
        p.DeleteProp(pattern);
    p.Save();
    return OwnEntryID(msg.get());
}

// ---- tasks ---------------------------------------------------------------------------------

TDateTime DateToOutlookTaskDate(TDateTime Date) {
    return Date.IsEmpty() ? Date : UTCToLocal(Date.DatePart());
}
TDateTime OutlookTaskDateToDate(TDateTime Value) {
    return Value.IsEmpty() ? Value : LocalToUTC(Value).DatePart();
}

void ReadOutlookTask(TMsgStore& Store, IMAPIFolder*, const TSBinary& EntryID, TToDo& ToDo,
                     TCategoryList& Categories) {
    auto msg = OpenMessage(Store, EntryID);
    const std::vector<quint32> tags = {Store.GetPropertyID(npTaskStartDate),
                                       Store.GetPropertyID(npTaskDueDate),
                                       PR_SUBJECT_W,
                                       PR_BODY_W,
                                       PR_IMPORTANCE,
                                       Store.GetPropertyID(npTaskPercentCompl),
                                       Store.GetPropertyID(npReminderSet),
                                       Store.GetPropertyID(npReminderTime),
                                       Store.GetPropertyID(npReminderPlaySound),
                                       Store.GetPropertyID(npReminderSoundFile),
                                       Store.GetPropertyID(npPrivate),
                                       Store.GetPropertyID(npCategories),
                                       Store.GetPropertyID(npTaskIsRecurring),
                                       Store.GetPropertyID(npTaskRecurrCreated),
                                       Store.GetPropertyID(npTaskRecurrenceState)};
    const std::vector<TSPropValue> v = GetAll(msg.get(), tags);
    ToDo.SetStartTime(OutlookTaskDateToDate(PropValueToDateTime(v[0])));
    ToDo.SetDueDate(OutlookTaskDateToDate(PropValueToDateTime(v[1])));
    ToDo.SetTitle(PropValueToWideStr(v[2]));
    ToDo.SetText(PropValueToLongWideStr(v[3], msg.get(), PR_BODY_W));
    ToDo.SetPriority(ImportanceToPriority(v[4]));
    if (v[5].Type() == PT_DOUBLE) ToDo.SetCompletion(int(std::lround(v[5].Dbl * 100)));
    const TDateTime reminder = PropValueToDateTime(v[7]);
    if (PropValueToBool(v[6]) && reminder > TDateTime::Today()) {
        ToDo.Reminder().SetTime(reminder);
        ReadReminderSound(v[8], v[9], ToDo.Reminder());
    }
    // A new to-do takes its list's access when first stored: the list first,
    // so that the private flag read here stays.
    if (ToDo.idList() == 0)
        if (TToDoList* list = ToDo.ToDoList()) ToDo.SetidList(list->GetDefaultidList());
    ReadPrivacy(v[10], ToDo);
    ReadCategory(v[11], ToDo, Categories);
    const QByteArray bytes = BinaryOf(v[14], msg.get(), tags[14]);
    bool complete = false;
    const TOutlPattern pattern = bytes.isEmpty() ? TOutlPattern() : ReadRecurrencePattern(bytes, &complete);
    if (PropValueToBool(v[12]) && !PropValueToBool(v[13]) && complete) {
        PatternToRepeatInfo(pattern, ToDo.GetRepeatInfo());
        ToDo.GetRepeatInfo().Store(true);
    } else
        ToDo.GetRepeatInfo().Delete(true);
}

TSBinary WriteOutlookTask(TToDo& ToDo, TMsgStore& Store, IMAPIFolder* Folder, const TSBinary* EntryID) {
    auto msg = OpenOrCreate(Store, Folder, EntryID);
    TMAPIProps p(msg);
    p.SetProp(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Task"));
    p.SetProp(Store.GetPropertyID(npTaskStartDate), DateToOutlookTaskDate(ToDo.StartTime()));
    p.SetProp(Store.GetPropertyID(npTaskDueDate), DateToOutlookTaskDate(ToDo.GetDueDate()));
    p.SetProp(PR_SUBJECT_W, ToDo.Title());
    p.SetProp(PR_BODY_W, ToDo.Text());
    p.SetProp(PR_IMPORTANCE, PriorityToImportance(ToDo.Priority()));
    const int completion = ToDo.Completion();
    p.SetProp(Store.GetPropertyID(npTaskStatus), completion <= 0 ? 0 : completion < 100 ? 1 : 2);
    p.SetProp(Store.GetPropertyID(npTaskPercentCompl), double(qMax(completion, 0)) / 100.0);
    p.SetProp(Store.GetPropertyID(npTaskComplete), completion == 100);
    WritePrivacy(p, Store, ToDo);
    WriteCategory(p, Store, ToDo);
    TReminder& r = ToDo.Reminder();
    p.SetProp(Store.GetPropertyID(npReminderSet), !r.Time().IsEmpty());
    p.SetProp(Store.GetPropertyID(npReminderTime), r.Time());
    WriteReminderSound(p, Store, r);
    const bool repeats = ToDo.IsRepeating();
    p.SetProp(Store.GetPropertyID(npTaskIsRecurring), repeats);
    const quint32 pattern = Store.GetPropertyID(npTaskRecurrenceState);
    if (repeats) {
        TRepeatInfo& ri = ToDo.GetRepeatInfo();
        ri.Load();
        const TDateTime base = ToDo.StartTime().IsEmpty() ? ToDo.EndTime() : ToDo.StartTime();
        ri.SetStartDate(base);
        const QByteArray bytes =
            WriteRecurrencePattern(RepeatInfoToPattern(ri, base, ri.EndDate(), TDateTime()));
        p.SetProp(pattern, bytes.constData(), int(bytes.size()));
        p.SetProp(Store.GetPropertyID(npTaskRecurrCreated), false);
    } else
        p.DeleteProp(pattern);
    p.Save();
    return OwnEntryID(msg.get());
}

// ---- sticky notes ----------------------------------------------------------------------------

void ReadOutlookStickyNote(TMsgStore& Store, IMAPIFolder*, const TSBinary& EntryID, TNote& Note) {
    auto msg = OpenMessage(Store, EntryID);
    const std::vector<TSPropValue> v =
        GetAll(msg.get(), {PR_CREATION_TIME, PR_BODY_W, Store.GetPropertyID(npPrivate)});
    Note.SetCreated(PropValueToDateTime(v[0]));
    const QString body = PropValueToLongWideStr(v[1], msg.get(), PR_BODY_W);
    qsizetype end = 0;
    while (end < body.size() && body[end] != u'\r' && body[end] != u'\n')
        ++end;
    const QString title = body.left(end);
    Note.SetTitle(title);
    if (Note.Tabs().Count() == 0) Note.Tabs().AddNew();
    Note.Tabs().Get(0)->SetText(body.mid(title.size() + 2));
    // As for to-dos: the tree's access first, then the private flag.
    if (Note.idTree() == 0) Note.SetidTree(Note.GetList().GetDefaultidTree());
    ReadPrivacy(v[2], Note);
}

TSBinary WriteOutlookStickyNote(TNote& Note, TMsgStore& Store, IMAPIFolder* Folder, const TSBinary* EntryID) {
    auto msg = OpenOrCreate(Store, Folder, EntryID);
    TMAPIProps p(msg);
    p.SetProp(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.StickyNote"));
    p.SetProp(PR_CREATION_TIME, Note.Created());
    p.SetProp(PR_SUBJECT_W, Note.Subject());
    QString body = Note.Subject();
    if (Note.Tabs().Count() > 0) body += QStringLiteral("\r\n") + Note.Tabs().Get(0)->Text();
    p.SetProp(PR_BODY_W, body.left(65536));
    p.SetProp(Store.GetPropertyID(npNoteColor), 3);
    WritePrivacy(p, Store, Note);
    p.Save();
    return OwnEntryID(msg.get());
}
