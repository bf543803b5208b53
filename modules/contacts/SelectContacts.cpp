#include "modules/contacts/SelectContacts.h"

#include "core/items/Contact.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr int SelContIDRole = Qt::UserRole + 1;

QStringList SelContSplitIDs(const QString& IDs) {
    QStringList ids;
    for (const QString& part : IDs.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok && !ids.contains(QString::number(id))) ids << QString::number(id);
    }
    return ids;
}

} // namespace

TSelContDialog::TSelContDialog(QWidget* Owner, TDB& DB, bool WithCollected) : TParentModalForm(Owner), FDB(DB) {
    setObjectName(QStringLiteral("SelContDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* groupRow = new QHBoxLayout;
    auto* groupLab = new QLabel(GetLangStr(220) + u':', this);
    groupLab->setObjectName(QStringLiteral("GroupLab"));
    GroupCB = new QComboBox(this);
    GroupCB->setObjectName(QStringLiteral("GroupCB"));
    groupRow->addWidget(groupLab);
    groupRow->addSpacing(8);
    groupRow->addWidget(GroupCB, 1);
    layout->addLayout(groupRow);
    ContactsLB = new QListWidget(this);
    ContactsLB->setObjectName(QStringLiteral("ContactsLB"));
    layout->addWidget(ContactsLB, 1);
    AddOKCancelRow(this, layout, OKBtn, CancelBtn);
    resize(360, 420);

    FAllContacts = std::make_unique<TContactList>(DB);
    FAllContacts->LoadAll();
    if (WithCollected) {
        FCollected = std::make_unique<TContactList>(DB, false, true);
        FCollected->LoadAll();
    }
    FillGroups(WithCollected);
    connect(GroupCB, &QComboBox::currentIndexChanged, this, [this] { FillLists(); });
    connect(ContactsLB, &QListWidget::itemChanged, this, [this](QListWidgetItem* Item) { ItemChanged(Item); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

TSelContDialog::~TSelContDialog() = default;

void TSelContDialog::FillGroups(bool WithCollected) {
    GroupCB->addItem(GetLangStr(237), AllContactsEntry);
    FGroups = std::make_unique<TContactList>(FDB, true);
    FGroups->LoadAll();
    // The group tree depth first, siblings by name; each group behind four
    // blanks per level.
    std::map<qint64, std::vector<TContact*>> children;
    for (qsizetype i = 0; i < FGroups->Count(); ++i) {
        TContact* group = FGroups->Get(i);
        const qint64 parent = group->GetParent() ? group->idParent() : 0;
        children[parent].push_back(group);
    }
    for (auto& [parent, list] : children)
        std::stable_sort(list.begin(), list.end(), [](TContact* A, TContact* B) {
            return QString::localeAwareCompare(A->Subject(), B->Subject()) < 0;
        });
    const std::function<void(qint64, int)> add = [&](qint64 Parent, int Level) {
        const auto it = children.find(Parent);
        if (it == children.end()) return;
        for (TContact* group : it->second) {
            GroupCB->addItem(QString(4 * (Level + 1), u' ') + group->Subject(), group->idItem());
            // Groups of a parent cycle are never reached from the top, so
            // the walk ends.
            add(group->idItem(), Level + 1);
        }
    };
    add(0, 0);
    if (WithCollected) GroupCB->addItem(GetLangStr(207), CollectedEntry);
    GroupCB->setCurrentIndex(0);
}

void TSelContDialog::SetChosen(const QStringList& IDs) {
    FSelContacts = SelContSplitIDs(IDs.join(u','));
    FillLists();
}

QStringList TSelContDialog::Chosen() const {
    QStringList ids;
    for (const QString& text : FSelContacts) {
        const qint64 id = text.toLongLong();
        if (FAllContacts->FindItem(id) || (FCollected && FCollected->FindItem(id))) ids << text;
    }
    return ids;
}

void TSelContDialog::FillLists() {
    const qint64 entry = GroupCB->currentData().toLongLong();
    TContactList* source = FAllContacts.get();
    if (entry == CollectedEntry && FCollected) {
        source = FCollected.get();
    } else if (entry > 0) {
        FShown = std::make_unique<TContactList>(FDB);
        FShown->LoadGroups(QString::number(entry));
        source = FShown.get();
    }
    std::vector<TContact*> contacts;
    for (qsizetype i = 0; i < source->Count(); ++i)
        if (!source->Get(i)->Subject().isEmpty()) contacts.push_back(source->Get(i));
    std::stable_sort(contacts.begin(), contacts.end(), [](TContact* A, TContact* B) {
        return QString::localeAwareCompare(A->Subject(), B->Subject()) < 0;
    });
    FFilling = true;
    ContactsLB->setUpdatesEnabled(false);
    ContactsLB->clear();
    for (TContact* contact : contacts) {
        auto* item = new QListWidgetItem(contact->Subject(), ContactsLB);
        const QString id = QString::number(contact->idItem());
        item->setData(SelContIDRole, id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(FSelContacts.contains(id) ? Qt::Checked : Qt::Unchecked);
    }
    ContactsLB->setUpdatesEnabled(true);
    FFilling = false;
}

void TSelContDialog::ItemChanged(QListWidgetItem* Item) {
    if (FFilling || !Item) return;
    const QString id = Item->data(SelContIDRole).toString();
    if (Item->checkState() == Qt::Checked) {
        if (!FSelContacts.contains(id)) FSelContacts << id;
    } else {
        FSelContacts.removeAll(id);
    }
}

bool SelectContacts(TDB& DB, const QString& Caption, QString& IDs, bool WithCollected, bool ForMail) {
    Q_UNUSED(ForMail);
    TSelContDialog dialog(nullptr, DB, WithCollected);
    LocalizeComponent(&dialog);
    dialog.setWindowTitle(Caption);
    dialog.SetChosen(IDs.split(u','));
    if (dialog.ShowParentModal() != mrOk) return false;
    IDs = dialog.Chosen().join(u',');
    return true;
}
