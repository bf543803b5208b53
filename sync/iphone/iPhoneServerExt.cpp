#include "sync/iphone/iPhoneServerExt.h"

#include "core/platform/VexaError.h"
#include "core/utils/XMLDocument.h"
#include "sync/framework/PhoneFieldCipher.h"
#include "sync/iphone/iPSPassword.h"
#include "sync/iphone/iPSTask.h"
#include "sync/iphone/iPSXml_p.h"
#include "sync/iphone/iPhoneCipher.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <type_traits>

using namespace ipsxml;

namespace {

enum TExtKind { pkTaskList, pkTask, pkPassGroup, pkPassword };

constexpr int ExtBatchOperations = 20;

QByteArray CipherTable() { return QByteArray(iPhoneCipherTable, 128); }

// Moves the record's element, with the operation and its number after its
// own children, under Parent.
void AppendExtOperation(TXMLNode* Parent, const QString& RecordXML, int Operation, qint64 OpNum) {
    TXMLDocument record;
    record.LoadFromXML(RecordXML);
    TXMLNode* element = record.DocumentElement();
    AddInt(element, QStringLiteral("operation"), Operation);
    AddInt(element, QStringLiteral("opNum"), OpNum);
    Parent->ChildNodes().Add(element);
}

void AppendExtDeletion(TXMLNode* Parent, const QString& Element, qint64 OpNum, const QString& ID) {
    TXMLNode* node = Parent->AddChild(Element);
    AddInt(node, QStringLiteral("opNum"), OpNum);
    AddInt(node, QStringLiteral("operation"), 2);
    AddText(node, QStringLiteral("recordId"), ID);
}

QString RecordName(const TiPSTask* Task) {
    return QStringLiteral("\"%1\" (%2)").arg(Task->Title(), Task->ID().isEmpty() ? QStringLiteral("new") : Task->ID());
}

// Levels of a tree kept as parent pointers, computed once per record; a
// parent that closes a loop is dropped (Drop names the record).
template <class R, class F>
std::vector<int> LevelsBreakingLoops(const std::vector<std::unique_ptr<R>>& List, F&& Drop) {
    QHash<const R*, qsizetype> index;
    index.reserve(qsizetype(List.size()));
    for (size_t i = 0; i < List.size(); ++i) index.insert(List[i].get(), qsizetype(i));
    constexpr int Unknown = -1, OnPath = -2;
    std::vector<int> level(List.size(), Unknown);
    std::vector<R*> path;
    for (size_t i = 0; i < List.size(); ++i) {
        if (level[i] != Unknown) continue;
        path.clear();
        R* r = List[i].get();
        int base = -1; // the level above the top of the path
        while (true) {
            const size_t at = size_t(index.value(r));
            if (level[at] >= 0) {
                base = level[at];
                break;
            }
            if (level[at] == OnPath) {
                // The last record on the path points back into it.
                R* closer = path.back();
                Drop(closer);
                closer->SetParent(nullptr);
                break;
            }
            level[at] = OnPath;
            path.push_back(r);
            if (!r->Parent() || !index.contains(r->Parent())) break;
            r = r->Parent();
        }
        int next = base + 1;
        for (auto it = path.rbegin(); it != path.rend(); ++it) level[size_t(index.value(*it))] = next++;
    }
    return level;
}

template <class R>
void SortByLevels(std::vector<std::unique_ptr<R>>& List, const std::vector<int>& Levels) {
    std::vector<std::pair<int, std::unique_ptr<R>>> keyed;
    keyed.reserve(List.size());
    for (size_t i = 0; i < List.size(); ++i) keyed.emplace_back(Levels[i], std::move(List[i]));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (size_t i = 0; i < keyed.size(); ++i) List[i] = std::move(keyed[i].second);
}

} // namespace

struct TiPhoneServerExt::TExtStatus {
    qint64 OpNum = 0;
    qint32 Code = -1;
    QString Description;
    bool HasRecordID = false;
    QString RecordID;
};

// One message read whole before anything of it is applied.
struct TiPhoneServerExt::TExtParsed {
    enum TStepKind { skTaskCount, skPassCount, skTaskLists, skTasks, skPassGroups, skPasswords, skCheckMatched, skCheckWrong,
                     skTaskStatuses, skPassStatuses };
    struct TStep {
        explicit TStep(TStepKind K) : Kind(K) {}
        TStepKind Kind;
        qint32 Value = 0;
        std::vector<std::unique_ptr<TiPSTaskList>> Lists;
        std::vector<std::unique_ptr<TiPSTask>> Tasks;
        std::vector<std::unique_ptr<TiPSPassGroup>> Groups;
        std::vector<std::unique_ptr<TiPSPassword>> Passwords;
        std::vector<TExtStatus> Statuses;
    };
    std::vector<TStep> Steps;
    int Type = 0;
    bool More = false;
    bool IdRead = false;
    bool Statuses = false;
};

TiPhoneServerExt::TiPhoneServerExt(QObject* Parent) : TiPhoneServer(Parent) {}

TiPhoneServerExt::~TiPhoneServerExt() {
    FPendingTasksOperations.clear();
    FPendingPasswordsOperations.clear();
    FTasks.clear();
    FTaskLists.clear();
    FPasswords.clear();
    FPassGroups.clear();
}

void TiPhoneServerExt::Start() {
    TiPhoneServer::Start();
    FMasterPasswordChecked = false;
    FMasterPassword.clear();
}

// ---- cipher --------------------------------------------------------------------

QString TiPhoneServerExt::Encrypt(const QString& Password, const QString& Decrypted) {
    return PhoneFieldEncrypt(CipherTable(), Password.toUtf8(), Decrypted);
}

QString TiPhoneServerExt::Decrypt(const QString& Password, const QString& Encrypted) {
    return PhoneFieldDecrypt(CipherTable(), Password.toUtf8(), Encrypted);
}

QString TiPhoneServerExt::MaskLogText(const QString& Text) const {
    static const QRegularExpression type(QStringLiteral("<type>\\s*(\\d+)\\s*</type>"));
    const QRegularExpressionMatch m = type.match(Text);
    if (!m.hasMatch()) return Text;
    const int t = m.captured(1).toInt();
    if (t != 11 && t != 13) return Text;
    // The check text enciphers a known phrase: with it the master password
    // could be recovered, and the entries travel under the same cipher.
    static const QRegularExpression secret(QStringLiteral("<(checkText|title|password|username|url|notes)>[^<]*</\\1>"));
    QString out = Text;
    out.replace(secret, QStringLiteral("<\\1>***</\\1>"));
    return out;
}

// ---- records -------------------------------------------------------------------

TiPSTaskList* TiPhoneServerExt::GetTaskList(qsizetype Index) const { return FTaskLists.at(size_t(Index)).get(); }
TiPSTask* TiPhoneServerExt::GetTask(qsizetype Index) const { return FTasks.at(size_t(Index)).get(); }
TiPSPassGroup* TiPhoneServerExt::GetPassGroup(qsizetype Index) const { return FPassGroups.at(size_t(Index)).get(); }
TiPSPassword* TiPhoneServerExt::GetPassword(qsizetype Index) const { return FPasswords.at(size_t(Index)).get(); }

TiPSTaskList* TiPhoneServerExt::NewTaskList() { return FTaskLists.emplace_back(std::make_unique<TiPSTaskList>(this)).get(); }
TiPSTask* TiPhoneServerExt::NewTask() { return FTasks.emplace_back(std::make_unique<TiPSTask>(this)).get(); }
TiPSPassGroup* TiPhoneServerExt::NewPassGroup() { return FPassGroups.emplace_back(std::make_unique<TiPSPassGroup>(this)).get(); }
TiPSPassword* TiPhoneServerExt::NewPassword() { return FPasswords.emplace_back(std::make_unique<TiPSPassword>(this)).get(); }

namespace {
template <class R>
R* LastWithID(const std::vector<std::unique_ptr<R>>& List, const QString& ID) {
    for (auto it = List.rbegin(); it != List.rend(); ++it)
        if ((*it)->ID() == ID) return it->get();
    return nullptr;
}
} // namespace

TiPSTaskList* TiPhoneServerExt::TaskListWithID(const QString& ListID) const { return LastWithID(FTaskLists, ListID); }
TiPSTask* TiPhoneServerExt::TaskWithID(const QString& TaskID) const { return LastWithID(FTasks, TaskID); }
TiPSPassGroup* TiPhoneServerExt::PassGroupWithID(const QString& GroupID) const { return LastWithID(FPassGroups, GroupID); }

void TiPhoneServerExt::DropPendingFor(const void* Record) {
    for (auto* list : {&FPendingTasksOperations, &FPendingPasswordsOperations})
        list->erase(std::remove_if(list->begin(), list->end(), [Record](const TExtPending& p) { return p.Record == Record; }),
                    list->end());
    FConfirmedWithoutID.erase(std::remove(FConfirmedWithoutID.begin(), FConfirmedWithoutID.end(), Record), FConfirmedWithoutID.end());
}

void TiPhoneServerExt::RemoveTask(TiPSTask* Task) {
    // Its children move up one level; their pending entries stay valid.
    for (const auto& t : FTasks)
        if (t->FParent == Task) t->FParent = Task->FParent;
    DropPendingFor(Task);
    EraseEntry(FTasks, Task);
}

void TiPhoneServerExt::RemoveTaskList(TiPSTaskList* List) {
    for (qsizetype i = qsizetype(FTasks.size()) - 1; i >= 0; --i) {
        if (i >= qsizetype(FTasks.size())) continue;
        if (FTasks[size_t(i)]->FList == List) RemoveTask(FTasks[size_t(i)].get());
    }
    DropPendingFor(List);
    EraseEntry(FTaskLists, List);
}

void TiPhoneServerExt::RemovePassGroup(TiPSPassGroup* Group) {
    for (const auto& g : FPassGroups)
        if (g->FParent == Group) g->FParent = Group->FParent;
    for (const auto& p : FPasswords)
        if (p->FGroup == Group) p->FGroup = nullptr;
    DropPendingFor(Group);
    EraseEntry(FPassGroups, Group);
}

void TiPhoneServerExt::RemovePassword(TiPSPassword* Password) {
    DropPendingFor(Password);
    EraseEntry(FPasswords, Password);
}

void TiPhoneServerExt::RemoveRecord(int Kind, void* Record) {
    switch (Kind) {
    case pkTaskList: RemoveTaskList(static_cast<TiPSTaskList*>(Record)); break;
    case pkTask: RemoveTask(static_cast<TiPSTask*>(Record)); break;
    case pkPassGroup: RemovePassGroup(static_cast<TiPSPassGroup*>(Record)); break;
    default: RemovePassword(static_cast<TiPSPassword*>(Record)); break;
    }
}

void TiPhoneServerExt::ResolveTaskReferences() {
    QHash<QString, TiPSTaskList*> lists;
    lists.reserve(qsizetype(FTaskLists.size()));
    for (const auto& l : FTaskLists) lists.insert(l->FID, l.get()); // later ones win
    QHash<QString, TiPSTask*> tasks;
    tasks.reserve(qsizetype(FTasks.size()));
    for (const auto& t : FTasks)
        if (!t->FID.isEmpty()) tasks.insert(t->FID, t.get());
    for (const auto& t : FTasks) {
        if (!t->FRefsPending) continue;
        t->FList = t->FListRef.isEmpty() ? nullptr : lists.value(t->FListRef, nullptr);
        t->FParent = t->FParentRef.isEmpty() ? nullptr : tasks.value(t->FParentRef, nullptr);
        t->FParentRef.clear();
        t->FListRef.clear();
        t->FRefsPending = false;
    }
    const std::vector<int> levels = LevelsBreakingLoops(FTasks, [this](TiPSTask* T) {
        LogOut(QStringLiteral("Task %1: parent would close a loop, moved to the top level").arg(RecordName(T)));
    });
    SortByLevels(FTasks, levels);
}

void TiPhoneServerExt::ResolvePasswordReferences() {
    QHash<QString, TiPSPassGroup*> groups;
    groups.reserve(qsizetype(FPassGroups.size()));
    for (const auto& g : FPassGroups)
        if (!g->FID.isEmpty()) groups.insert(g->FID, g.get());
    for (const auto& g : FPassGroups) {
        if (!g->FRefsPending) continue;
        g->FParent = g->FParentRef.isEmpty() ? nullptr : groups.value(g->FParentRef, nullptr);
        g->FParentRef.clear();
        g->FRefsPending = false;
    }
    for (const auto& p : FPasswords) {
        if (!p->FRefsPending) continue;
        p->FGroup = p->FGroupRef.isEmpty() ? nullptr : groups.value(p->FGroupRef, nullptr);
        p->FGroupRef.clear();
        p->FRefsPending = false;
    }
    const std::vector<int> levels = LevelsBreakingLoops(FPassGroups, [this](TiPSPassGroup* G) {
        LogOut(QStringLiteral("Password group %1: parent would close a loop, moved to the top level").arg(G->ID()));
    });
    SortByLevels(FPassGroups, levels);
}

// ---- parsing -------------------------------------------------------------------

void TiPhoneServerExt::ScanExtMessage(TXMLNode* Root, TExtParsed& parsed) {
    using P = TExtParsed;
    bool stop = false;
    ForEachElement(Root, [&](TXMLNode* child) {
        if (stop) return;
        const QString name = child->NodeName();
        const int type = parsed.Type;
        if (name == QLatin1String("type")) {
            parsed.Type = ToInt(child->Text());
        } else if (name == QLatin1String("id") && (type == 8 || type == 11)) {
            parsed.More = ToInt(child->Text()) == 1;
            parsed.IdRead = true;
        } else if (name == QLatin1String("count") && (type == 8 || type == 11)) {
            P::TStep step{type == 8 ? P::skTaskCount : P::skPassCount};
            step.Value = ToInt(child->Text());
            parsed.Steps.push_back(std::move(step));
        } else if (type == 8 && name == QLatin1String("taskLists")) {
            P::TStep& step = parsed.Steps.emplace_back(P::skTaskLists);
            ForEachElement(child, [&](TXMLNode* item) {
                step.Lists.push_back(std::make_unique<TiPSTaskList>(this));
                step.Lists.back()->LoadFromNode(item);
            });
        } else if (type == 8 && name == QLatin1String("tasks")) {
            P::TStep& step = parsed.Steps.emplace_back(P::skTasks);
            ForEachElement(child, [&](TXMLNode* item) {
                step.Tasks.push_back(std::make_unique<TiPSTask>(this));
                step.Tasks.back()->LoadFromNode(item);
            });
        } else if (type == 11 && name == QLatin1String("passwordGroups")) {
            P::TStep& step = parsed.Steps.emplace_back(P::skPassGroups);
            ForEachElement(child, [&](TXMLNode* item) {
                step.Groups.push_back(std::make_unique<TiPSPassGroup>(this));
                step.Groups.back()->LoadFromNode(item);
            });
        } else if (type == 11 && name == QLatin1String("passwords")) {
            P::TStep& step = parsed.Steps.emplace_back(P::skPasswords);
            ForEachElement(child, [&](TXMLNode* item) {
                step.Passwords.push_back(std::make_unique<TiPSPassword>(this));
                step.Passwords.back()->LoadFromNode(item);
            });
        } else if (type == 11 && name == QLatin1String("checkText")) {
            const QString check = child->Text().trimmed();
            if (!FMasterPassword.isEmpty() && !check.isEmpty() &&
                Decrypt(FMasterPassword, check) == QLatin1String(iPhoneCheckText)) {
                parsed.Steps.emplace_back(P::skCheckMatched);
            } else if (check.isEmpty()) {
                throw EVexaError(QStringLiteral("No master password on client"));
            } else if (OnWrongMasterPassword) {
                // The rest of the message is not for this password.
                parsed.Steps.clear();
                parsed.Steps.emplace_back(P::skCheckWrong);
                parsed.Type = 0;
                stop = true;
            } else {
                throw EVexaError(QStringLiteral("Wrong password"));
            }
        } else if (name == QLatin1String("statuses") && (type == 10 || type == 13)) {
            P::TStep& step = parsed.Steps.emplace_back(type == 10 ? P::skTaskStatuses : P::skPassStatuses);
            parsed.Statuses = true;
            ForEachElement(child, [&](TXMLNode* s) {
                if (s->NodeName() != QLatin1String("status")) return;
                TExtStatus v;
                v.OpNum = ToInt64(ChildText(s, QStringLiteral("opNum")));
                v.Code = Child(s, QStringLiteral("code")) ? ToInt(ChildText(s, QStringLiteral("code"))) : -1;
                v.Description = ChildText(s, QStringLiteral("description"));
                v.RecordID = ChildText(s, QStringLiteral("recordId"));
                v.HasRecordID = !v.RecordID.isEmpty();
                step.Statuses.push_back(std::move(v));
            });
        }
    });
}

void TiPhoneServerExt::ApplyExtSteps(TExtParsed& parsed, bool& cancel, bool& checkedNow, bool& wrong) {
    using P = TExtParsed;
    for (P::TStep& step : parsed.Steps) {
        switch (step.Kind) {
        case P::skTaskCount:
            FTotalTasksCount = step.Value;
            FTransferedTasksCount = 0;
            break;
        case P::skPassCount:
            FTotalPasswordsCount = step.Value;
            FTransferedPasswordsCount = 0;
            break;
        case P::skTaskLists:
            for (auto& l : step.Lists) FTaskLists.push_back(std::move(l));
            break;
        case P::skTasks:
            FTransferedTasksCount += qint32(step.Tasks.size());
            for (auto& t : step.Tasks) FTasks.push_back(std::move(t));
            if (OnTasksReceivedCount) OnTasksReceivedCount(FTransferedTasksCount, FTotalTasksCount, cancel);
            break;
        case P::skPassGroups:
            for (auto& g : step.Groups) FPassGroups.push_back(std::move(g));
            break;
        case P::skPasswords:
            FTransferedPasswordsCount += qint32(step.Passwords.size());
            for (auto& p : step.Passwords) FPasswords.push_back(std::move(p));
            if (OnPasswordsReceivedCount) OnPasswordsReceivedCount(FTransferedPasswordsCount, FTotalPasswordsCount, cancel);
            break;
        case P::skCheckMatched:
            FMasterPasswordChecked = true;
            checkedNow = true;
            break;
        case P::skCheckWrong:
            FMasterPasswordChecked = false;
            wrong = true;
            break;
        case P::skTaskStatuses:
            for (const TExtStatus& s : step.Statuses) ReadTaskStatus(s);
            break;
        case P::skPassStatuses:
            for (const TExtStatus& s : step.Statuses) ReadPasswordStatus(s);
            break;
        }
    }
}

bool TiPhoneServerExt::ParseData(const QString& Text) {
    TExtParsed parsed;
    try {
        if (Text.contains(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive))
            throw EXMLException(QStringLiteral("Document type declarations are not accepted"));
        TXMLDocument doc;
        doc.LoadFromXML(Text);
        TXMLNode* root = doc.DocumentElement();
        if (!root || root->NodeName() != QLatin1String("command")) return TiPhoneServer::ParseData(Text);
        ScanExtMessage(root, parsed);
    } catch (...) {
        if (parsed.IdRead) LogOut(QStringLiteral("XML Parsed"));
        throw;
    }
    const bool handled = parsed.IdRead || parsed.Statuses;
    if (!handled) return TiPhoneServer::ParseData(Text);
    if (!Identified()) {
        LogOut(QStringLiteral("Message ignored: the device has not identified itself"));
        return true;
    }

    bool cancel = false, checkedNow = false, wrong = false;
    ApplyExtSteps(parsed, cancel, checkedNow, wrong);
    LogOut(QStringLiteral("XML Parsed"));
    if (wrong) {
        if (OnWrongMasterPassword) OnWrongMasterPassword(this);
        return true;
    }

    const int type = parsed.Type;
    if ((type == 8 || type == 11) && (!parsed.More || cancel)) {
        if (type == 8) {
            ResolveTaskReferences();
            if (OnTasksReceived) OnTasksReceived(this);
        } else {
            ResolvePasswordReferences();
            // Entries read under an unchecked password would be unreadable.
            if (!FMasterPasswordChecked) LogOut(QStringLiteral("Passwords ignored: the master password was not checked"));
            else if (OnPasswordsReceived) OnPasswordsReceived(this);
        }
    }
    if (type == 10 && parsed.Statuses && StoringBlocked()) {
        BatchStoreTasks(false);
        if (FPendingTasksOperations.empty()) {
            SetStoringBlocked(false);
            if (OnTasksStatusesReceived) OnTasksStatusesReceived(this);
        }
    } else if (type == 13 && parsed.Statuses && StoringBlocked()) {
        BatchStorePasswords(false);
        if (FPendingPasswordsOperations.empty()) {
            SetStoringBlocked(false);
            if (OnPasswordsStatusesReceived) OnPasswordsStatusesReceived(this);
        }
    }
    if (type == 8 || type == 11) {
        if (cancel) {
            SendCommand(CommandTemplate(4, 5));
            LogOut(QStringLiteral("Cancelling transfer..."));
        } else if (parsed.More) {
            RequireClient();
            if (type == 8) SendCommand(CommandTemplate(9, 1));
            else SendCommand(CommandTemplate(12, checkedNow ? 0 : 1));
            LogOut(QStringLiteral("Requesting data..."));
        }
    }
    return true;
}

// ---- commands ------------------------------------------------------------------

void TiPhoneServerExt::GetTasks() {
    FPendingTasksOperations.clear();
    FTasks.clear();
    FTaskLists.clear();
    ClearReceiveBuffer();
    RequireClient();
    SendCommand(CommandTemplate(9, 0));
}

void TiPhoneServerExt::GetPasswords(const QString& MasterPassword) {
    FMasterPasswordChecked = false;
    FMasterPassword = MasterPassword;
    FPendingPasswordsOperations.clear();
    FPasswords.clear();
    FPassGroups.clear();
    ClearReceiveBuffer();
    RequireClient();
    SendCommand(CommandTemplate(12, 2));
}

template <class R>
int TiPhoneServerExt::WalkStore(std::vector<std::unique_ptr<R>>& List, TXMLNode* Parent, const QString& Element, bool ClearErrors,
                                int Kind, std::vector<TExtPending>& Pending) {
    int ops = 0;
    for (qsizetype i = qsizetype(List.size()) - 1; i >= 0 && ops < ExtBatchOperations; --i) {
        if (i >= qsizetype(List.size())) continue;
        R* r = List[size_t(i)].get();
        if (ClearErrors) r->FError = 0;
        if (r->FError != 0) continue;
        if (r->FDeleted) {
            if (!r->FID.isEmpty()) {
                const qint64 op = NextOpNum();
                AppendExtDeletion(Parent, Element, op, r->FID);
                Pending.push_back(TExtPending{QString::number(op), Kind, r});
                ++ops;
            } else {
                RemoveRecord(Kind, r);
            }
        } else if (r->FUpdated) {
            if constexpr (std::is_same_v<R, TiPSTask>) {
                // The app files every task in a list: one without is never sent.
                if (!r->FList || r->FList->ID().isEmpty()) {
                    r->FError = -1;
                    LogOut(QStringLiteral("Task %1 not sent: it has no list on the phone").arg(RecordName(r)));
                    continue;
                }
            }
            if constexpr (std::is_same_v<R, TiPSTask> || std::is_same_v<R, TiPSPassGroup>) {
                // A child goes once its new parent has its name on the phone,
                // in a later batch of this store.
                const R* p = r->FParent;
                if (p && p->FID.isEmpty() && p->FUpdated && !p->FDeleted && p->FError == 0) continue;
            }
            const qint64 op = NextOpNum();
            AppendExtOperation(Parent, r->XML(), r->FID.isEmpty() ? 0 : 1, op);
            Pending.push_back(TExtPending{QString::number(op), Kind, r});
            ++ops;
        }
    }
    return ops;
}

void TiPhoneServerExt::BatchStoreTasks(bool ClearErrors) {
    RequireClient();
    FPendingTasksOperations.clear();
    if (ClearErrors) {
        FConfirmedWithoutID.clear();
        FTransferedTasksCount = 0;
        FTotalTasksCount = qint32(std::count_if(FTasks.begin(), FTasks.end(), [](const auto& t) {
            return (t->FDeleted && !t->FID.isEmpty()) || t->FUpdated;
        }));
    }
    TXMLDocument doc;
    doc.LoadFromXML(CommandTemplate(10, 0));
    TXMLNode* root = doc.DocumentElement();
    int ops = WalkStore(FTaskLists, root->AddChild(QStringLiteral("taskLists")), QStringLiteral("taskList"), ClearErrors, pkTaskList,
                        FPendingTasksOperations);
    if (ops == 0) {
        root->ChildNodes().Delete(QStringLiteral("taskLists"));
        ops = WalkStore(FTasks, root->AddChild(QStringLiteral("tasks")), QStringLiteral("task"), ClearErrors, pkTask,
                        FPendingTasksOperations);
        if (ops == 0) return;
        FTransferedTasksCount += ops;
        bool cancel = false;
        if (OnTasksSentCount) OnTasksSentCount(FTransferedTasksCount, FTotalTasksCount, cancel);
        if (cancel) return;
    }
    SendCommand(doc.SaveToXML());
    WaitForAnswers();
}

void TiPhoneServerExt::BatchStorePasswords(bool ClearErrors) {
    RequireClient();
    FPendingPasswordsOperations.clear();
    if (ClearErrors) {
        FConfirmedWithoutID.clear();
        FTransferedPasswordsCount = 0;
        FTotalPasswordsCount = qint32(std::count_if(FPasswords.begin(), FPasswords.end(), [](const auto& p) {
            return (p->FDeleted && !p->FID.isEmpty()) || p->FUpdated;
        }));
    }
    TXMLDocument doc;
    doc.LoadFromXML(CommandTemplate(13, 0));
    TXMLNode* root = doc.DocumentElement();
    int ops = WalkStore(FPassGroups, root->AddChild(QStringLiteral("passwordGroups")), QStringLiteral("passwordGroup"), ClearErrors,
                        pkPassGroup, FPendingPasswordsOperations);
    if (ops == 0) {
        root->ChildNodes().Delete(QStringLiteral("passwordGroups"));
        ops = WalkStore(FPasswords, root->AddChild(QStringLiteral("passwords")), QStringLiteral("password"), ClearErrors, pkPassword,
                        FPendingPasswordsOperations);
        if (ops == 0) return;
        FTransferedPasswordsCount += ops;
        bool cancel = false;
        if (OnPasswordsSentCount) OnPasswordsSentCount(FTransferedPasswordsCount, FTotalPasswordsCount, cancel);
        if (cancel) return;
    }
    SendCommand(doc.SaveToXML());
    WaitForAnswers();
}

template <class R>
void TiPhoneServerExt::Settle(std::vector<TExtPending>& List, R* Record, const TExtStatus& Status) {
    const QString key = QString::number(Status.OpNum);
    auto drop = [&] {
        List.erase(std::remove_if(List.begin(), List.end(), [&key](const TExtPending& p) { return p.Key == key; }), List.end());
    };
    if (Status.Code != 0) {
        Record->FError = Status.Code;
        LogOut(QStringLiteral("Operation #%1 error %2: %3").arg(Status.OpNum).arg(Status.Code).arg(Status.Description));
        drop();
        return;
    }
    if (Record->FDeleted) {
        drop();
        if constexpr (std::is_same_v<R, TiPSTaskList>) RemoveTaskList(Record);
        else if constexpr (std::is_same_v<R, TiPSTask>) RemoveTask(Record);
        else if constexpr (std::is_same_v<R, TiPSPassGroup>) RemovePassGroup(Record);
        else RemovePassword(Record);
        return;
    }
    if (Record->FUpdated && Record->FID.isEmpty()) {
        if (!Status.HasRecordID) {
            // Confirmed without a name: sent once more, a second such
            // answer counts as a failure.
            if (std::find(FConfirmedWithoutID.begin(), FConfirmedWithoutID.end(), Record) == FConfirmedWithoutID.end()) {
                FConfirmedWithoutID.push_back(Record);
                return;
            }
            LogOut(QStringLiteral("Operation #%1 error -1: %2").arg(Status.OpNum).arg(Status.Description));
            Record->FError = -1;
        } else {
            Record->FID = Status.RecordID;
            Record->FUpdated = false;
        }
    } else {
        Record->FUpdated = false;
    }
    drop();
}

void TiPhoneServerExt::ReadTaskStatus(const TExtStatus& Status) {
    const QString key = QString::number(Status.OpNum);
    auto it = std::find_if(FPendingTasksOperations.begin(), FPendingTasksOperations.end(),
                           [&key](const TExtPending& p) { return p.Key == key; });
    if (it == FPendingTasksOperations.end()) return;
    if (it->Kind == pkTaskList) Settle(FPendingTasksOperations, static_cast<TiPSTaskList*>(it->Record), Status);
    else Settle(FPendingTasksOperations, static_cast<TiPSTask*>(it->Record), Status);
}

void TiPhoneServerExt::ReadPasswordStatus(const TExtStatus& Status) {
    const QString key = QString::number(Status.OpNum);
    auto it = std::find_if(FPendingPasswordsOperations.begin(), FPendingPasswordsOperations.end(),
                           [&key](const TExtPending& p) { return p.Key == key; });
    if (it == FPendingPasswordsOperations.end()) return;
    if (it->Kind == pkPassGroup) Settle(FPendingPasswordsOperations, static_cast<TiPSPassGroup*>(it->Record), Status);
    else Settle(FPendingPasswordsOperations, static_cast<TiPSPassword*>(it->Record), Status);
}
