// The category step of the Android run and the snapshot list of all steps.

#include "sync/android/AndroidSync.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "sync/android/AndroidServerExt.h"

#include <QSet>

// -- TAndroidItemInfoList -----------------------------------------------------

TAndroidItemInfo* TAndroidItemInfoList::Add(qint64 RemoteKey, void* PhoneItem, quint8 State) {
    auto info = std::make_unique<TAndroidItemInfo>();
    info->RemoteKey = RemoteKey;
    info->PhoneItem = PhoneItem;
    info->State = State;
    FItems.push_back(std::move(info));
    if (FIndexValid) FLast.insert(RemoteKey, qsizetype(FItems.size()) - 1);
    return FItems.back().get();
}

void TAndroidItemInfoList::Delete(qsizetype Index) {
    if (Index < 0 || Index >= Count()) return;
    FItems.erase(FItems.begin() + Index);
    FIndexValid = false;
}

void TAndroidItemInfoList::Delete(const QSet<qsizetype>& Indexes) {
    if (Indexes.isEmpty()) return;
    size_t to = 0;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (!Indexes.contains(qsizetype(i))) FItems[to++] = std::move(FItems[i]);
    FItems.resize(to);
    FIndexValid = false;
}

void TAndroidItemInfoList::Clear() {
    FItems.clear();
    FLast.clear();
    FIndexValid = false;
}

qsizetype TAndroidItemInfoList::IndexOf(qint64 RemoteKey) const {
    if (!FIndexValid) {
        FLast.clear();
        FLast.reserve(Count());
        for (qsizetype i = 0; i < Count(); ++i) FLast.insert(FItems[size_t(i)]->RemoteKey, i);
        FIndexValid = true;
    }
    return FLast.value(RemoteKey, -1);
}

// -- Categories ---------------------------------------------------------------

namespace {

void CopyCategoryToPhone(const TCategory& Category, TAnSVexaCategory& Phone) {
    Phone.SetText(Category.GetName());
    Phone.SetColor(Category.Color());
    Phone.SetIndex(Category.Index());
    Phone.Store(true);
}

} // namespace

void TAndroidSync::AutoSyncCategories(TSyncInfoList& CategSyncInfo) {
    TAndroidServerExt& s = *FAndroidServer;
    TDB& db = *FDB;
    const bool readOnly = db.CategoryReadOnly();
    const bool indexFromPhone = s.DeviceSyncVersion() > 9;
    const auto copyFromPhone = [&](const TAnSVexaCategory& Phone, TCategory& Category) {
        if (readOnly) return;
        Category.SetName(Phone.Text());
        Category.SetColor(Phone.Color());
        if (indexFromPhone) Category.SetIndex(Phone.Index());
    };
    const bool both = FDirection == sd2Way;
    const bool toPhone = FDirection == sdFromVexa;
    const bool fromPhone = FDirection == sdToVexa;

    LogOut(QStringLiteral("CategoriesSync"));
    FCategLoadTime = TDateTime::Now();
    FCategStamps.clear();
    TCategoryList categories(db);
    categories.Load(CategoryTypeBit(ctCategory));
    LogOut(QStringLiteral("CategoriesCount=") + QString::number(categories.Count()));
    CategSyncInfo.Load(s.ClientID(), AnSKey::Categories);
    LogOut(QStringLiteral("CategSyncInfoCount=") + QString::number(CategSyncInfo.Count()));
    TAndroidItemInfoList snapshot;
    for (qsizetype i = 0; i < s.VexaCategoriesCount(); ++i) {
        TAnSVexaCategory* phone = s.GetVexaCategory(i);
        snapshot.Add(phone->ID(), phone);
    }
    LogOut(QStringLiteral("CategoriesCount=") + QString::number(snapshot.Count()));
    // Categories taken out of the working list: neither stored nor sent.
    QSet<const TCategory*> out;
    const auto working = [&](qint64 id) -> TCategory* {
        TCategory* c = categories.FindCategory(qint32(id));
        return c && !out.contains(c) ? c : nullptr;
    };
    TWriteTransaction tr(db);

    for (qsizetype i = CategSyncInfo.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = CategSyncInfo[i];
        if (row->idLocalRecord() == 0) {
            // No step makes such a row; it could never pair anything.
            CategSyncInfo.Delete(i, true);
            continue;
        }
        const qsizetype si = snapshot.IndexOf(row->idRecord());
        auto* phone = si >= 0 ? static_cast<TAnSVexaCategory*>(snapshot.Get(si)->PhoneItem) : nullptr;
        TCategory* category = working(row->idLocalRecord());
        if (!phone && !category) {
            CategSyncInfo.Delete(i, true);
        } else if (!phone) {
            if (toPhone) {
                CategSyncInfo.Delete(i, true);
            } else if (FDeleteItems) {
                LogOut(QStringLiteral("DeleteCategory ") + QString::number(row->idLocalRecord()));
                categories.DeleteCategory(category->idCategory(), true);
                CategSyncInfo.Delete(i, true);
            } else {
                out.insert(category); // the row stays as stored
            }
        } else if (!category) {
            if (fromPhone) {
                CategSyncInfo.Delete(i, true);
            } else if (FDeleteItems) {
                LogOut(QStringLiteral("Category.Delete ") + QString::number(phone->ID()));
                phone->Delete(true);
                CategSyncInfo.Delete(i, true);
                snapshot.Delete(si);
            } else {
                snapshot.Delete(si);
            }
        }
        if (SyncCancelled()) return;
    }

    std::vector<TCategory*> fresh;
    for (qsizetype i = 0; i < categories.Count(); ++i) {
        TCategory* c = categories.Get(i);
        if (!out.contains(c) && CategSyncInfo.IndexOfSyncInfo(qint64(c->idCategory()), true) < 0) fresh.push_back(c);
    }
    LogOut(QStringLiteral("NewItems.Count ") + QString::number(fresh.size()));

    for (qsizetype i = 0; i < snapshot.Count(); ++i) {
        auto* phone = static_cast<TAnSVexaCategory*>(snapshot.Get(i)->PhoneItem);
        const QString phoneID = QString::number(phone->ID());
        const qsizetype r = CategSyncInfo.IndexOfSyncInfo(phone->ID(), false);
        if (r < 0) {
            qsizetype match = -1;
            for (qsizetype k = qsizetype(fresh.size()) - 1; k >= 0 && match < 0; --k) {
                const TCategory* c = fresh[size_t(k)];
                if (phone->ID() < 100 ? c->idCategory() == phone->ID() : c->GetName() == phone->Text()) match = k;
            }
            if (match < 0) {
                if (!toPhone) {
                    TCategory* c = categories.AddNew();
                    LogOut(QStringLiteral("Add2 ") + phoneID + u' ' + QString::number(c->idCategory()));
                    copyFromPhone(*phone, *c);
                    CategSyncInfo.Add(phone->ID(), c->idCategory(), 0, QString(), QString());
                } else if (FDeleteItems) {
                    phone->Delete(true);
                }
            } else {
                TCategory* c = fresh[size_t(match)];
                const QString localID = QString::number(c->idCategory());
                if (toPhone || (both && c->LastChanged().Value() > phone->UpdatedTime().Value())) {
                    LogOut(QStringLiteral("Add11 ") + phoneID + u' ' + localID);
                    CopyCategoryToPhone(*c, *phone);
                } else {
                    LogOut(QStringLiteral("Add12 ") + phoneID + u' ' + localID);
                    copyFromPhone(*phone, *c);
                }
                CategSyncInfo.Add(phone->ID(), c->idCategory(), 0, QString(), QString());
                fresh.erase(fresh.begin() + match);
            }
        } else {
            TSyncInfo* row = CategSyncInfo[r];
            TCategory* c = working(row->idLocalRecord());
            if (c) {
                const bool phoneChanged = AnSPhoneChanged(phone->UpdatedTime(), row->LastChanged);
                const bool dbChanged = AnSDatabaseChanged(c->LastChanged(), row->LastChanged);
                if (phoneChanged || dbChanged) {
                    const QString localID = QString::number(c->idCategory());
                    if (toPhone || (both && dbChanged)) {
                        LogOut(QStringLiteral("Copy1 ") + localID + u' ' + phoneID);
                        CopyCategoryToPhone(*c, *phone);
                    } else {
                        LogOut(QStringLiteral("Copy2 ") + phoneID + u' ' + localID);
                        copyFromPhone(*phone, *c);
                    }
                    row->Changed = true;
                }
            }
        }
        if (SyncCancelled()) return;
    }

    LogOut(QStringLiteral("NewItems.Count ") + QString::number(fresh.size()));
    for (TCategory* c : fresh) {
        const QString localID = QString::number(c->idCategory());
        if (!fromPhone) {
            LogOut(QStringLiteral("Add3 ") + localID);
            TAnSVexaCategory* phone = TAnSVexaCategory::Create(&s);
            CopyCategoryToPhone(*c, *phone);
            const qsizetype r = CategSyncInfo.Add(phone->ID(), c->idCategory(), 0, QString(), QString());
            CategSyncInfo[r]->PRecord = phone;
        } else if (FDeleteItems) {
            LogOut(QStringLiteral("DeleteCategory ") + localID);
            categories.DeleteCategory(c->idCategory(), true);
        }
        if (SyncCancelled()) return;
    }

    LogOut(QStringLiteral("CategoriesStore"));
    for (qsizetype i = 0; i < categories.Count(); ++i) {
        TCategory* c = categories.Get(i);
        if (out.contains(c)) c->SetModified(false);
    }
    categories.Store(true);
    for (qsizetype i = 0; i < categories.Count(); ++i)
        FCategStamps.insert(categories.Get(i)->idCategory(), categories.Get(i)->LastChanged());
    tr.Commit();
    LogOut(QStringLiteral("CategoriesSync OK"));
}
