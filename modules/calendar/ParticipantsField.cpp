// The participants field shared by the event and to-do editors.
#include "modules/calendar/ParticipantsField.h"

#include "core/db/DB.h"
#include "core/items/BaseTask.h"
#include "core/items/Calendar.h"
#include "core/items/Contact.h"
#include "core/items/Invitations.h"
#include "core/items/Links.h"
#include "core/items/MailSeam.h"
#include "core/items/Participant.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/TaskDialog.h"
#include "ui/foundation/pickers/SelContEmailDlg.h"
#include "ui/foundation/widgets/ACEdit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Splits "Name <address>" (or a bare address) into its name and address.
void ParticSplitAddress(const QString& Text, QString& Name, QString& Address) {
    const QString t = Text.trimmed();
    const int lt = t.lastIndexOf(u'<');
    const int gt = t.lastIndexOf(u'>');
    if (lt >= 0 && gt > lt) {
        Address = t.mid(lt + 1, gt - lt - 1).trimmed();
        Name = t.left(lt).trimmed();
        if (Name.size() >= 2 && Name.startsWith(u'"') && Name.endsWith(u'"')) Name = Name.mid(1, Name.size() - 2);
    } else {
        Address = t;
        Name.clear();
    }
}

QString ParticRowText(const TParticipant& P) {
    return P.Name() + QStringLiteral(" <") + P.Email() + u'>';
}

} // namespace

TParticipantsField::TParticipantsField(QWidget* Window, QWidget* Column, bool EventEditor)
    : FExclParticipants(std::make_unique<TParticipantList>(nullptr)), FWindow(Window), FEventEditor(EventEditor) {
    ParticPan = new QWidget(Column);
    ParticPan->setObjectName(QStringLiteral("ParticPan"));
    ParticPan->setFixedHeight(ScaleByDPI(49));
    auto* row = new QHBoxLayout(ParticPan);
    row->setContentsMargins(ScaleByDPI(20), ScaleByDPI(12), 0, 0);
    ParticEd = new TACEdit(ParticPan);
    ParticEd->setObjectName(QStringLiteral("ParticEd"));
    ParticEd->SetAutoVSize(false);
    ParticEd->SetUseScreenBounds(true);
    ParticEd->setFixedSize(ScaleByDPI(275), ScaleByDPI(25));
    ParticEd->setLineWrapMode(QPlainTextEdit::NoWrap);
    ParticBtn = new QToolButton(ParticPan);
    ParticBtn->setObjectName(QStringLiteral("ParticBtn"));
    ParticBtn->setFixedSize(ScaleByDPI(24), ScaleByDPI(25));
    ParticBtn->setText(QStringLiteral("@"));
    row->addWidget(ParticEd);
    row->addWidget(ParticBtn);
    row->addStretch(1);
    ParticSB = new QScrollArea(Column);
    ParticSB->setObjectName(QStringLiteral("ParticSB"));
    ParticSB->setFrameShape(QFrame::NoFrame);
    ParticSB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ParticSB->setWidgetResizable(true);
    ParticRows = new QWidget;
    auto* rows = new QVBoxLayout(ParticRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addStretch(1);
    ParticSB->setWidget(ParticRows);
    ParticSB->setFixedHeight(1);
    if (auto* layout = qobject_cast<QVBoxLayout*>(Column->layout())) {
        // Below the reminder section, above the more-options panel.
        int at = layout->count();
        if (QWidget* more = Column->findChild<QWidget*>(QStringLiteral("MoreOptPan"), Qt::FindDirectChildrenOnly))
            at = layout->indexOf(more);
        if (at < 0) at = layout->count();
        layout->insertWidget(at, ParticSB);
        layout->insertWidget(at, ParticPan);
    }
    ParticPM = new QMenu(Window);
    ParticPM->setObjectName(QStringLiteral("ParticPM"));
    ParticReqMI = ParticPM->addAction(QString());
    ParticOptMI = ParticPM->addAction(QString());
    ParticReqMI->setCheckable(true);
    ParticOptMI->setCheckable(true);
    ParticStatPM = new QMenu(Window);
    ParticStatPM->setObjectName(QStringLiteral("ParticStatPM"));

    ParticEd->OnGetStrings = [this](TACEdit*, const QString& Text, QStringList& Strings) {
        ParticEdGetStrings(Text, Strings);
    };
    ParticEd->OnSelect = [this](TACEdit*, int Index, const QString& Text) { AddParticipant(Text, Index, true); };
    QObject::connect(ParticBtn, &QToolButton::clicked, ParticBtn, [this] { ParticLabClick(); });
    ParticEd->installEventFilter(ParticEd);
    struct TKeys : QObject {
        TParticipantsField* F;
        explicit TKeys(TParticipantsField* Field, QObject* Parent) : QObject(Parent), F(Field) {}
        bool eventFilter(QObject*, QEvent* E) override {
            if (E->type() != QEvent::KeyPress) return false;
            auto* k = static_cast<QKeyEvent*>(E);
            // Tab takes the highlighted suggestion, then moves the focus on as usual.
            if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && F->ListOpen()) {
                F->ParticEd->HideAC(true);
                return false;
            }
            if (F->ListOpen()) return false;
            if (k->key() == Qt::Key_Escape) {
                if (!F->ParticEd->toPlainText().isEmpty()) F->ParticEd->clear();
                else F->FWindow->close();
                return true;
            }
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                QTextCursor c = F->ParticEd->textCursor();
                c.movePosition(QTextCursor::End);
                F->ParticEd->setTextCursor(c);
                const QString text = F->ParticEd->toPlainText().trimmed();
                if (IsEmail(text)) F->AddParticipant(text, -1, true);
                return true;
            }
            return false;
        }
    };
    ParticEd->installEventFilter(new TKeys(this, ParticEd));
}

TParticipantsField::~TParticipantsField() = default;

bool& TParticipantsField::NoAccountWarningShown() {
    static bool shown = false;
    return shown;
}

void TParticipantsField::Modified() {
    if (OnModified) OnModified();
}

void TParticipantsField::SetEnabled(bool Enabled) {
    ParticPan->setEnabled(Enabled);
    ParticSB->setEnabled(Enabled);
}

void TParticipantsField::LanguageChanged() {
    ParticEd->setPlaceholderText(GetLangStr(1081));
    ParticBtn->setToolTip(GetLangStr(1978));
    ParticReqMI->setText(GetLangStr(945));
    ParticOptMI->setText(GetLangStr(946));
}

bool TParticipantsField::ListOpen() const {
    return ParticEd->DropDown() && ParticEd->DropDown()->isVisible();
}

bool TParticipantsField::HasFocusOrList() const {
    return ParticEd->hasFocus() || ListOpen();
}

// ---- completion --------------------------------------------------------------------------

void TParticipantsField::BuildAddressList() {
    FAddressesBuilt = true;
    FContEmails.clear();
    FContEmailsUpper.clear();
    FAllContIDs.clear();
    QStringList entries;
    QList<qint64> ids;
    if (LoadAddressEntries) {
        LoadAddressEntries(*FDB, entries, ids);
    } else if (FDB) {
        QSet<QString> seen;
        for (const bool collected : {false, true}) {
            TAccountList accounts(*FDB, itContact);
            accounts.Load();
            TContactList contacts(*FDB, false, collected);
            for (qsizetype a = 0; a < accounts.Count(); ++a) {
                contacts.LoadAccount(accounts.Get(a)->idAccount());
                for (qsizetype i = 0; i < contacts.Count(); ++i) {
                    TContact* c = contacts.Get(i);
                    const QString name = c->FullName().trimmed();
                    if (!collected && name.isEmpty()) continue;
                    for (const QString& address : c->GetEMails()) {
                        if (!IsPlainEmail(address)) continue;
                        if (!collected && seen.contains(address.toLower())) continue;
                        seen.insert(address.toLower());
                        entries << QStringLiteral("%1 <%2>").arg(name, address.trimmed());
                        ids << c->idItem();
                    }
                }
            }
        }
    }
    // Sorted without repeats; a repeated entry keeps its first contact.
    QList<qsizetype> order(entries.size());
    for (qsizetype i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype A, qsizetype B) { return entries[A].compare(entries[B], Qt::CaseInsensitive) < 0; });
    for (const qsizetype i : order) {
        if (!FContEmails.isEmpty() && FContEmails.last().compare(entries[i], Qt::CaseInsensitive) == 0) continue;
        FContEmails << entries[i];
        FContEmailsUpper << entries[i].toUpper();
        FAllContIDs << ids.value(i);
    }
}

bool TParticipantsField::MatchesWordStart(const QString& EntryUpper, const QString& FragmentUpper) {
    const qsizetype n = EntryUpper.size();
    qsizetype i = 0;
    auto isSkip = [](QChar C) {
        return C == u' ' || C == u'"' || C == u'\'' || C == u'(' || C == u')' || C == u'<' || C == u'>';
    };
    while (i < n) {
        while (i < n && isSkip(EntryUpper.at(i))) ++i;
        if (i >= n) return false;
        if (QStringView(EntryUpper).mid(i).startsWith(FragmentUpper)) return true;
        while (i < n && EntryUpper.at(i) != u' ') ++i;
    }
    return false;
}

void TParticipantsField::ParticEdGetStrings(const QString& Fragment, QStringList& Strings) {
    if (!FAddressesBuilt) BuildAddressList();
    FContIDs.clear();
    const QString fragment = Fragment.trimmed().toUpper();
    if (fragment.isEmpty()) return;
    QList<bool> offered(FContEmails.size(), false);
    for (int pass = 0; pass < 2; ++pass)
        for (qsizetype i = 0; i < FContEmails.size(); ++i) {
            if (Strings.size() > 40) return;
            if (offered[i]) continue;
            const QString& upper = FContEmailsUpper[i];
            const bool match = pass == 0 ? MatchesWordStart(upper, fragment) : upper.contains(fragment);
            if (!match) continue;
            offered[i] = true;
            Strings << FContEmails[i];
            FContIDs << FAllContIDs.value(i);
        }
}

// ---- adding -----------------------------------------------------------------------------

void TParticipantsField::Warn() {
    if (NoAccountWarningShown() || (FDB && HasMailAccount(*FDB, true))) return;
    NoAccountWarningShown() = true;
    ShowMessageBoxOwned(FWindow, GetLangStr(1732), GetLangStr(81), MB_OK | MB_ICONWARNING);
}

void TParticipantsField::AddParticipant(const QString& Text, int Index, bool FromBox) {
    if (!FItem) return;
    if (FromBox) Warn();
    ParticEd->clear();
    QString name, address;
    ParticSplitAddress(Text, name, address);
    if (!IsPlainEmail(address)) return;
    TParticipantList& list = FItem->Participants();
    if (list.FindByAddress(address)) return;
    TParticipant* p = list.AddNew();
    p->SetName(name.isEmpty() ? address : name);
    p->SetEmail(address);
    p->SetStatus(tpsNeedsAction);
    p->SetOptional(false);
    if (TParticipant* removed = FExclParticipants->FindByAddress(address)) FExclParticipants->Remove(removed);
    if (Index >= 0 && Index < FContIDs.size()) p->SetidContact(FContIDs[Index]);
    // The new participant shows first.
    TParticipantList reordered(nullptr);
    TParticipant* top = reordered.AddNew();
    top->Assign(*p, true);
    for (qsizetype i = 0; i + 1 < list.Count(); ++i) reordered.AddNew()->Assign(*list.Get(i), true);
    list.Assign(reordered, true);
    list.SetModified(true);
    Modified();
    RebuildParticipantRows();
    SendAnaliticsEvent(FEventEditor ? QStringLiteral("TaskDlg") : QStringLiteral("ToDoDlg"),
                       QStringLiteral("Participants"));
}

void TParticipantsField::AddContactAsFirst(TBaseTask& Item, TVexaItem& Contact) {
    auto* c = dynamic_cast<TContact*>(&Contact);
    if (!c) return;
    for (const QString& address : c->GetEMails())
        if (IsPlainEmail(address)) {
            TParticipant* p = Item.Participants().AddNew();
            const QString name = c->FullName().trimmed();
            p->SetName(name.isEmpty() ? address : name);
            p->SetEmail(address);
            p->SetidContact(c->idItem());
            return;
        }
}

void TParticipantsField::ParticLabClick() {
    if (!FItem) return;
    Warn();
    TParticipantList& list = FItem->Participants();
    QStringList current;
    for (qsizetype i = 0; i < list.Count(); ++i) current << ParticRowText(*list.Get(i));
    QString to = current.join(u','), cc, bcc;
    if (!SelectContactEmails(FWindow, to, cc, bcc, true)) return;
    QStringList kept;
    for (const QString& entry : to.split(u',', Qt::SkipEmptyParts)) {
        QString name, address;
        ParticSplitAddress(entry, name, address);
        kept << address.toLower();
    }
    for (qsizetype i = list.Count() - 1; i >= 0; --i)
        if (!kept.contains(list.Get(i)->Email().toLower())) list.Delete(i);
    for (const QString& entry : to.split(u',', Qt::SkipEmptyParts))
        if (IsEmail(entry)) AddParticipant(entry, -1, false);
    RebuildParticipantRows();
}

// ---- rows --------------------------------------------------------------------------------

int TParticipantsField::RowCount() const {
    return int(ParticRows->findChildren<QWidget*>(QStringLiteral("ParticRow"), Qt::FindDirectChildrenOnly).size());
}

void TParticipantsField::RebuildParticipantRows() {
    for (QWidget* w : ParticRows->findChildren<QWidget*>(QStringLiteral("ParticRow"), Qt::FindDirectChildrenOnly)) {
        w->setObjectName(QString());
        w->hide();
        w->deleteLater();
    }
    auto* layout = static_cast<QVBoxLayout*>(ParticRows->layout());
    if (!FItem) return;
    TParticipantList& list = FItem->Participants();
    const QStringList answers = GetLangStrItems(947);
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TParticipant* p = list.Get(i);
        auto* row = new QWidget(ParticRows);
        row->setObjectName(QStringLiteral("ParticRow"));
        row->setFixedHeight(ScaleByDPI(30));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, FEventEditor ? ScaleByDPI(5) : ScaleByDPI(4), FEventEditor ? 0 : ScaleByDPI(5), 0);
        auto* label = new QLabel(row);
        label->setText(label->fontMetrics().elidedText(ParticRowText(*p), Qt::ElideRight, ScaleByDPI(180)));
        label->setToolTip(ParticRowText(*p));
        h->addWidget(label, 1);
        auto* answer = new QToolButton(row);
        answer->setObjectName(QStringLiteral("ParticAnswerBtn"));
        answer->setAutoRaise(true);
        answer->setText(answers.value(int(p->Status())));
        answer->setFixedWidth(answer->fontMetrics().horizontalAdvance(answer->text()) + ScaleByDPI(20));
        h->addWidget(answer);
        auto* role = new QToolButton(row);
        role->setObjectName(QStringLiteral("ParticRoleBtn"));
        role->setAutoRaise(true);
        role->setFixedWidth(ScaleByDPI(30));
        role->setText(p->Optional() ? QStringLiteral("○") : QStringLiteral("●"));
        role->setToolTip(GetLangStr(p->Optional() ? 946 : 945));
        h->addWidget(role);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("ParticRemoveBtn"));
        remove->setAutoRaise(true);
        remove->setFixedWidth(ScaleByDPI(16));
        remove->setText(QStringLiteral("×"));
        remove->setToolTip(GetLangStr(632).remove(u'&'));
        h->addWidget(remove);
        layout->insertWidget(int(i), row);
        const qint64 id = p->idParticipant();
        auto indexOf = [this, id] { return FItem ? int(FItem->Participants().IndexOfParticipant(id)) : -1; };
        QObject::connect(remove, &QToolButton::clicked, row, [this, indexOf] { RemoveParticipantClick(indexOf()); });
        QObject::connect(role, &QToolButton::clicked, row, [this, indexOf, role] {
            const int k = indexOf();
            if (k < 0) return;
            TParticipant* q = FItem->Participants().Get(k);
            ParticReqMI->setChecked(!q->Optional());
            ParticOptMI->setChecked(q->Optional());
            QAction* chosen = ParticPM->exec(role->mapToGlobal(QPoint(0, role->height())));
            if (chosen) SetParticipantOptional(k, chosen == ParticOptMI);
        });
        QObject::connect(answer, &QToolButton::clicked, row, [this, indexOf, answer, answers] {
            const int k = indexOf();
            if (k < 0) return;
            ParticStatPM->clear();
            for (int a = 0; a < answers.size(); ++a) {
                QAction* item = ParticStatPM->addAction(answers[a]);
                item->setCheckable(true);
                item->setChecked(a == int(FItem->Participants().Get(k)->Status()));
                item->setData(a);
            }
            if (QAction* chosen = ParticStatPM->exec(answer->mapToGlobal(QPoint(0, answer->height()))))
                SetParticipantStatus(k, chosen->data().toInt());
        });
    }
    const int height = int(list.Count()) * ScaleByDPI(30);
    ParticSB->setFixedHeight(height == 0 ? 1 : std::min(height, ScaleByDPI(150)));
}

void TParticipantsField::SetParticipantStatus(int Index, int Status) {
    if (!FItem || Index < 0 || Index >= FItem->Participants().Count()) return;
    TParticipant* p = FItem->Participants().Get(Index);
    p->SetInviteAsked(Status > 0);
    p->SetInviteSent(Status > 0);
    p->SetStatus(TParticipantStatus(Status));
    Modified();
    RebuildParticipantRows();
}

void TParticipantsField::SetParticipantOptional(int Index, bool Optional) {
    if (!FItem || Index < 0 || Index >= FItem->Participants().Count()) return;
    FItem->Participants().Get(Index)->SetOptional(Optional);
    Modified();
    RebuildParticipantRows();
}

void TParticipantsField::RemoveParticipantClick(int Index) {
    if (!FItem || Index < 0 || Index >= FItem->Participants().Count()) return;
    TParticipant* p = FItem->Participants().Get(Index);
    bool invited;
    if (FEventEditor)
        invited = (p->Status() == tpsNeedsAction && p->InviteSent()) || p->Status() == tpsAccepted ||
                  p->Status() == tpsTentative;
    else
        invited = p->InviteSent();
    if (FItem->IsStoredKnown() && invited) FExclParticipants->AddNew()->Assign(*p, true);
    FItem->Participants().Delete(Index);
    FItem->Participants().SetModified(true);
    Modified();
    RebuildParticipantRows();
}

void TParticipantsField::FirstShow(TBaseTask* Item) {
    FItem = Item;
    if (FDB) FMyPartAddresses = GetAccountEMails(*FDB).toLower();
    FMyPartStatuses.clear();
    if (FItem) {
        TParticipantList& list = FItem->Participants();
        for (qsizetype i = 0; i < list.Count(); ++i) {
            const QString address = list.Get(i)->Email().toLower();
            if (!address.isEmpty() && FMyPartAddresses.contains(address))
                FMyPartStatuses.append({address, int(list.Get(i)->Status())});
        }
    }
    RebuildParticipantRows();
}

// ---- storing -----------------------------------------------------------------------------

TParticipantsField::TStoreStep TParticipantsField::StoreSteps(TBaseTask& Item, bool StoredAndChanged,
                                                              bool WholeSeries) {
    FSendInvites = false;
    FInvitees.clear();
    if (!Item.HasParticipants() && FExclParticipants->Count() == 0) return ssGoOn;
    TParticipantList& list = Item.Participants();
    TTaskDialogServices& services = TaskDialogServices();
    // Links to the participants' contacts.
    // A participant taken from the contacts knows its contact; the others are looked up.
    if (FDB)
        for (qsizetype i = 0; i < list.Count(); ++i) {
            qint64 contact = list.Get(i)->idContact();
            if (contact == 0 && services.ContactOfAddress) contact = services.ContactOfAddress(*FDB, list.Get(i)->Email());
            if (contact == 0) continue;
            const QString link = QStringLiteral("/contacts/") + QString::number(contact);
            TLinkList& links = Item.GetNonTextLinks();
            bool held = false;
            for (qsizetype k = 0; k < links.Count() && !held; ++k) held = links.Get(k)->Link() == link;
            if (!held) links.AddNew()->SetLink(link);
        }
    // An update goes to everybody invited or waiting.
    if (StoredAndChanged)
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TParticipant* p = list.Get(i);
            if (p->InviteSent() || p->Status() == tpsNeedsAction) {
                p->SetInviteAsked(false);
                p->SetInviteSent(false);
            }
        }
    if (!FDB || !HasMailAccount(*FDB, true)) return ssGoOn;
    if (Item.OrganizerEMail().isEmpty()) {
        QString name, address;
        if (MailDefFromAddress(*FDB, name, address)) {
            Item.SetOrganizerName(name);
            Item.SetOrganizerEMail(address);
        }
    }
    if (IsForeignOrganizer(Item)) {
        QList<QPair<QString, int>> changes = FMyPartStatuses;
        int declined = 0;
        for (qsizetype i = list.Count() - 1; i >= 0; --i) {
            TParticipant* p = list.Get(i);
            const QString address = p->Email().toLower();
            auto at = std::find_if(changes.begin(), changes.end(), [&](const auto& C) { return C.first == address; });
            if (at == changes.end()) continue;
            if (p->Status() == tpsDeclined) ++declined;
            if (!FInviteProcessing && (p->Status() == tpsNeedsAction || int(p->Status()) == at->second))
                changes.erase(at);
            else
                at->second = int(p->Status());
        }
        if (!changes.isEmpty()) {
            int answer = IDYES;
            if (!FInviteProcessing) {
                const int flags = MB_YESNOCANCEL | MB_ICONQUESTION;
                const QString text = GetLangStrItem(948, 4), caption = GetLangStrItem(947, 0);
                answer = services.Message ? services.Message(FWindow, text, caption, flags)
                                          : ShowMessageBoxOwned(FWindow, text, caption, flags);
            }
            if (answer == IDCANCEL) return ssStop;
            if (answer == IDYES) {
                for (qsizetype i = 0; i < list.Count(); ++i) {
                    const QString address = list.Get(i)->Email().toLower();
                    if (std::any_of(changes.begin(), changes.end(), [&](const auto& C) { return C.first == address; }) &&
                        services.SendReply)
                        services.SendReply(*FDB, Item.idItem(), list.Get(i)->Email(), int(list.Get(i)->Status()),
                                           FEventEditor && !WholeSeries);
                }
                if (declined > 0 && declined == FMyPartStatuses.size()) {
                    list.Clear();
                    return ssDeleted;
                }
            }
        }
        return ssGoOn;
    }
    bool pending = FExclParticipants->Count() > 0;
    for (qsizetype i = 0; i < list.Count(); ++i) pending = pending || !list.Get(i)->InviteAsked();
    if (!pending) return ssGoOn;
    const int setting = FEventEditor ? Settings::Tasks::DontAskForPartItems.Get() : Settings::ToDos::DontAskForPartItems.Get();
    bool yes = false;
    if (setting == -1) yes = false;
    else if (setting == 1 && CheckOnline(false)) yes = true;
    else {
        const QString text = GetLangStrItem(948, StoredAndChanged ? 1 : 0);
        bool show = true;
        yes = ShowMessageDialog(text, show, -1, 0, 0);
        const bool dontAsk = !show;
        if (dontAsk) {
            if (FEventEditor) Settings::Tasks::DontAskForPartItems.Set(yes ? 1 : -1);
            else Settings::ToDos::DontAskForPartItems.Set(yes ? 1 : -1);
        }
    }
    if (yes) {
        QStringList invitees;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TParticipant* p = list.Get(i);
            if (p->InviteAsked() || p->InviteSent()) continue;
            // A name that is only the address again is no name.
            QString name = p->Name().trimmed();
            if (name.compare(p->Email(), Qt::CaseInsensitive) == 0) name.clear();
            invitees << FormatMailboxAddress(name, p->Email());
            p->SetInviteSent(true);
        }
        FInvitees = invitees.join(u',');
        FSendInvites = true;
    }
    for (qsizetype i = 0; i < list.Count(); ++i) list.Get(i)->SetInviteAsked(true);
    return ssGoOn;
}

void TParticipantsField::MailAfterStore(TBaseTask& Item, bool OneOccurrence) {
    if (!FSendInvites || !FDB) return;
    FSendInvites = false;
    TTaskDialogServices& services = TaskDialogServices();
    if (!(services.CheckOnline ? services.CheckOnline() : CheckOnline(false))) return;
    const bool limit = FEventEditor && OneOccurrence;
    if (FExclParticipants->Count() > 0) {
        QStringList addresses;
        for (qsizetype i = 0; i < FExclParticipants->Count(); ++i) addresses << FExclParticipants->Get(i)->Email();
        SendICalendarMail(*FDB, QString::number(Item.idItem()), addresses.join(u','), true, *FExclParticipants, limit);
        FExclParticipants->Clear();
    }
    if (!FInvitees.isEmpty()) {
        TParticipantList none(nullptr);
        SendICalendarMail(*FDB, QString::number(Item.idItem()), FInvitees, false, none, limit);
        FInvitees.clear();
    }
}

void TParticipantsField::SpreadToOccurrence(TBaseTask& Occurrence, TBaseTask& Event) {
    if (!Event.HasParticipants() && FExclParticipants->Count() == 0) return;
    TParticipantList& own = Occurrence.Participants();
    if (Event.HasParticipants()) {
        TParticipantList& from = Event.Participants();
        for (qsizetype i = 0; i < from.Count(); ++i)
            if (!own.FindByAddress(from.Get(i)->Email())) own.AddNew()->Assign(*from.Get(i), false);
    }
    for (qsizetype i = own.Count() - 1; i >= 0; --i)
        if (FExclParticipants->FindByAddress(own.Get(i)->Email())) {
            own.Delete(i);
            own.SetModified(true);
        }
}

bool TParticipantsField::CancelBeforeDelete(TBaseTask* Item, bool OneOccurrence) {
    return SendCancellation(Item, false, FEventEditor && OneOccurrence);
}
