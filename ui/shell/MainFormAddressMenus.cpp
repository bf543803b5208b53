// The address menus of the mail headers: the drop-down of an address
// button and the submenu of one address of a list, with their commands (add
// or open the contact, write, copy, create a rule) and the read-only address
// line at their top. Mail and contacts are reached through the shell's
// services; a command whose service is missing is hidden.
#include "ui/shell/MainForm.h"

#include "core/items/Contact.h"
#include "core/utils/Clipboard.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "ui/shell/SenderPictures.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/MessageWindowsShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QWidgetAction>

namespace {

// The read-only address line: its keys go through the window's typing
// handler first, so Ctrl+X copies as Ctrl+C does.
class TAddressMenusEdit : public QLineEdit {
public:
    TAddressMenusEdit(TMainForm* Form, QWidget* Parent) : QLineEdit(Parent), FForm(Form) { setReadOnly(true); }

protected:
    void keyPressEvent(QKeyEvent* Event) override {
        if (FForm->AddrEmailEdTBMITyping(this, Event)) return;
        QLineEdit::keyPressEvent(Event);
    }

private:
    TMainForm* FForm;
};

} // namespace

QString TMainForm::FirstEMailAddress(const QString& Text) {
    // "Name <a@b>, c@d": the bracketed address of the first entry, else the
    // first word holding "@"; without one the entry as written.
    const QString first = Text.section(QLatin1Char(','), 0, 0).trimmed();
    const qsizetype open = first.indexOf(QLatin1Char('<'));
    if (open >= 0) {
        const qsizetype close = first.indexOf(QLatin1Char('>'), open + 1);
        return first.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
    }
    const QStringList words = first.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& word : words)
        if (word.contains(QLatin1Char('@'))) return word;
    return first;
}

void TMainForm::CreateAddressMenus() {
    if (AddrTBXPM) return;
    const auto build = [this](QMenu*& Menu, TAddrMenuItems& Items, const QString& Suffix) {
        Menu = new QMenu(this);
        Menu->setObjectName(Suffix == QLatin1String("TB") ? QStringLiteral("AddrTBXPM") : QStringLiteral("AddrSMI"));
        Items.EmailEd = new QWidgetAction(Menu);
        Items.EmailEd->setObjectName(QStringLiteral("AddrEmailEd%1MI").arg(Suffix));
        Items.Edit = new TAddressMenusEdit(this, Menu);
        Items.EmailEd->setDefaultWidget(Items.Edit);
        Menu->addAction(Items.EmailEd);
        const auto item = [&](QAction*& Action, const char* Name, void (TMainForm::*Handler)(QObject*)) {
            Action = Menu->addAction(QString());
            Action->setObjectName(QStringLiteral("Addr%1%2MI").arg(QLatin1String(Name), Suffix));
            QAction* sender = Action;
            connect(Action, &QAction::triggered, this, [this, Handler, sender] { (this->*Handler)(sender); });
        };
        item(Items.AddToCont, "AddToCont", &TMainForm::AddrAddToContMIClick);
        item(Items.ComposeMessage, "ComposeMessage", &TMainForm::AddrComposeMessageMIClick);
        item(Items.CopyEmail, "CopyEmail", &TMainForm::AddrCopyEmailMIClick);
        item(Items.CopyFull, "CopyFull", &TMainForm::AddrCopyFullMIClick);
        Menu->addSeparator();
        item(Items.CreateMessRule, "CreateMessRule", &TMainForm::AddrCreateMessRuleMIClick);
    };
    build(AddrTBXPM, FAddrTB, QStringLiteral("TB"));
    build(AddrSMI, FAddrS, QStringLiteral("STB"));
    // Captioned from the start; each opening fills in its address.
    AddressMenuFill(FAddrTB, QString());
    AddressMenuFill(FAddrS, QString());
    // The headers put the pressed button into the menu's "Tag" before it
    // opens; the menu then shows that button's address.
    connect(AddrTBXPM, &QMenu::aboutToShow, this, [this] {
        AddrPMPopup(qobject_cast<QAbstractButton*>(AddrTBXPM->property("Tag").value<QObject*>()));
    });
}

qint64 TMainForm::AddressContactID(const QString& Text) {
    const QString address = FirstEMailAddress(Text);
    if (address.isEmpty()) return 0;
    TSenderPictures& pictures = SenderPictures();
    if (pictures.Lookup) {
        TSenderPictures::TContactPhoto photo;
        return pictures.Lookup(address, photo) ? photo.ID : 0;
    }
    if (!Connected()) return 0;
    TContact* contact = pictures.ContactsWithText(address);
    return contact ? contact->idItem() : 0;
}

void TMainForm::AddressMenuFill(TAddrMenuItems& Items, const QString& Text) {
    Items.Edit->setText(Text);
    Items.Edit->setCursorPosition(0);
    const qreal scale = logicalDpiX() / 96.0;
    Items.Edit->setFixedWidth(QFontMetrics(font()).horizontalAdvance(Text) + qRound(15 * scale));
    const bool known = AddressContactID(Text) != 0;
    Items.AddToCont->setText(GetLangStr(known ? 6140 : 6103));
    IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>();
    Items.AddToCont->setVisible(known || mailWindow);
    Items.ComposeMessage->setText(GetLangStr(6136));
    Items.ComposeMessage->setVisible(ShellInterface<IMessageWindowsShell>() != nullptr);
    Items.CopyEmail->setText(GetLangStr(6109));
    Items.CopyFull->setText(GetLangStr(6138));
    Items.CreateMessRule->setText(GetLangStr(6139));
    Items.CreateMessRule->setVisible(mailWindow != nullptr);
}

void TMainForm::AddrPMPopup(QAbstractButton* Button) {
    CreateAddressMenus();
    FAddrButton = Button;
    AddressMenuFill(FAddrTB, Button ? AddressCommandText(Button->text()) : QString());
}

void TMainForm::AddrSMIPopup(const QString& Caption, int OriginFlags) {
    CreateAddressMenus();
    FAddrSMIText = AddressCommandText(Caption);
    FAddrSMIFlags = OriginFlags;
    AddressMenuFill(FAddrS, FAddrSMIText);
}

QString TMainForm::AddressMenuText(QObject* Sender) const {
    if (auto* action = qobject_cast<QAction*>(Sender); action && AddrSMI && action->parent() == AddrSMI)
        return FAddrS.Edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(Sender)) return AddressCommandText(button->text());
    return FAddrButton ? AddressCommandText(FAddrButton->text()) : QString();
}

int TMainForm::AddressMenuFlags(QObject* Sender) const {
    if (auto* action = qobject_cast<QAction*>(Sender); action && AddrSMI && action->parent() == AddrSMI)
        return FAddrSMIFlags;
    QAbstractButton* button = qobject_cast<QAbstractButton*>(Sender);
    if (!button) button = FAddrButton.data();
    return button && button->parentWidget() ? button->parentWidget()->property("Tag").toInt() : 0;
}

void TMainForm::AddrAddToContMIClick(QObject* Sender) {
    const QString text = AddressMenuText(Sender);
    if (text.isEmpty()) return;
    if (const qint64 id = AddressContactID(text)) {
        EditItem(id, itContact, false, QString(), nullptr);
        return;
    }
    IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>();
    if (!mailWindow) return;
    // From the button itself the contact is added without its editor.
    mailWindow->AddContactFromAddress(text, !qobject_cast<QAbstractButton*>(Sender));
    if (FSenderPictures) FSenderPictures->ContactsChanged();
}

void TMainForm::AddrComposeMessageMIClick(QObject* Sender) {
    const QString text = AddressMenuText(Sender);
    IMessageWindowsShell* messageWindows = ShellInterface<IMessageWindowsShell>();
    if (text.isEmpty() || !messageWindows) return;
    qint64 account = messageWindows->ActiveMessageWindowAccount();
    if (account < 0) {
        account = 0;
        IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>();
        if (FViewMode == vmMail && FActiveForm && mailWindow) account = mailWindow->MailSelectedAccount(FActiveForm);
    }
    messageWindows->NewMessageTo(account, text);
}

void TMainForm::AddrCopyEmailMIClick(QObject* Sender) {
    const QString address = FirstEMailAddress(AddressMenuText(Sender));
    if (!address.isEmpty()) SetClipboardText(address, true);
}

void TMainForm::AddrCopyFullMIClick(QObject* Sender) {
    const QString text = AddressMenuText(Sender);
    if (!text.isEmpty()) SetClipboardText(text, true);
}

void TMainForm::AddrCreateMessRuleMIClick(QObject* Sender) {
    const QString address = FirstEMailAddress(AddressMenuText(Sender));
    IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>();
    if (address.isEmpty() || !mailWindow) return;
    const int flags = AddressMenuFlags(Sender);
    mailWindow->CreateAddressMailRule(AddressRuleField(flags), address, AddressRuleApplyToOut(flags));
}

bool TMainForm::AddrEmailEdTBMITyping(QLineEdit* Edit, QKeyEvent* Event) {
    if (!Edit || !Event) return false;
    const Qt::KeyboardModifiers mods =
        Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (mods != Qt::ControlModifier || (Event->key() != Qt::Key_C && Event->key() != Qt::Key_X)) return false;
    if (Edit->hasSelectedText()) SetClipboardText(Edit->selectedText(), true);
    return true;
}

void TMainForm::MailIconLoaded() {
    IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>();
    if (FViewMode == vmMail && FActiveForm && mailWindow) mailWindow->RepaintMailSenders(FActiveForm);
}

QList<QAction*> TMainForm::AddressMenuActions(const QString& Address) {
    AddrSMIPopup(Address, 0);
    return AddrSMI ? AddrSMI->actions() : QList<QAction*>();
}
