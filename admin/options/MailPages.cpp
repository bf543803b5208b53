/*
 * Builds the mail, translation and spam pages of the options dialog and handles their controls.
 * BuildMailPages creates each page through the page maker it is given and registers fill actions,
 * which copy settings into controls, and store actions, which copy them back. Rules between
 * controls live in TMailPages, a child of the dialog that finds its controls by object name, so
 * the names given at building and the names used in the handlers must agree. Signal blockers, the
 * dialog's FSetParams flag and the Tags of the quick action lists keep linked controls from
 * setting each other off.
 */
#include "admin/options/MailPages.h"

#include "admin/options/OptionsDlg.h"
#include "admin/options/KeywordDlg.h"
#include "core/db/schema/Database.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "core/web/AzureTranslate.h"
#include "mail/model/MailAccount.h"
#include "mail/transfer/SpamFilter.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/ProgramShell.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellInterfaces.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>

namespace {

// A spin edit whose lowest position shows an empty edit (the setting's
// "off" value).
class TEmptyLowSpin : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // Only the lowest position is blank. With the range -1 to 60, -1 shows nothing and 0 shows
    // "0"; with 0 to 60, it is 0 that shows nothing.
    QString textFromValue(int Value) const override {
        return Value == minimum() ? QString() : QSpinBox::textFromValue(Value);
    }
    // The reverse of textFromValue: an edit the user has emptied reads as the minimum, so blank
    // text and the "off" value stay the same thing in both directions.
    int valueFromText(const QString& Text) const override {
        return Text.trimmed().isEmpty() ? minimum() : QSpinBox::valueFromText(Text);
    }
    // The plain spin box does not take blank text as a finished entry and would put a number back;
    // accepting it lets the user switch the setting off by clearing the edit.
    QValidator::State validate(QString& Text, int& Pos) const override {
        return Text.trimmed().isEmpty() ? QValidator::Acceptable : QSpinBox::validate(Text, Pos);
    }
};

// The text number goes into the Tag with its sign reversed, as for the other controls here. Both
// buttons of a pair report a change, the one going off and the one going on, so UpdateButtons can
// run twice for one click.
QRadioButton* MailRadio(TOptionsPage& Page, const QString& Name, int Text) {
    auto* radio = new QRadioButton(&Page);
    radio->setObjectName(Name);
    SetTag(radio, -Text);
    Page.AddRow(radio);
    QObject::connect(radio, &QRadioButton::toggled, &Page, [&Page] { Page.Dialog().UpdateButtons(); });
    return radio;
}

QPushButton* MailButton(QWidget* Parent, const QString& Name, int Text) {
    auto* button = new QPushButton(Parent);
    button->setObjectName(Name);
    SetTag(button, -Text);
    return button;
}

// One language string holds several list entries, separated by carriage returns.
QStringList MailParts(int Text) {
    return GetLangStr(Text).split(u'\r');
}

// The quick action lists: the action's icon tinted, then its text.
class TQuickActionDelegate : public QStyledItemDelegate {
public:
    // The combo box becomes the delegate's parent and frees it; setItemDelegate itself takes no
    // ownership.
    TQuickActionDelegate(QComboBox* Combo, bool Fourth) : QStyledItemDelegate(Combo), FFourth(Fourth) {}

    // Draws the whole row itself without calling the base class, so background, icon, selection
    // frame and text all have to be painted here, in that order.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const bool selected = Option.state & QStyle::State_Selected;
        const QPalette& pal = Option.palette;
        const QColor highlightText = pal.color(QPalette::HighlightedText);
        const TColor color = selected ? RGBColor(highlightText.red(), highlightText.green(), highlightText.blue())
                             : IsDarkTheme() ? TColor(0xC0C0C0)
                                             : TColor(0x808080);
        Painter->save();
        Painter->fillRect(Option.rect, selected ? pal.highlight() : pal.base());
        const int value = Index.data(Qt::UserRole).toInt();
        // The action comes from the item's user data, not from its row, so the order of the
        // entries does not matter. An icon of -1 draws nothing.
        const int icon = QuickActionIcon(value, FFourth);
        if (TImageList* images = MainImageList(TMainImageList::ButtonsIL); images && icon >= 0) {
            // Icons of the first three lists sit one pixel below centre, except for value 6. In a
            // row 24 high with an icon 16 high, the offset is 4, plus 1 gives 5; value 6 and the
            // fourth list stay at 4.
            const int lower = !FFourth && value != 6 ? 1 : 0;
            const int top = Option.rect.top() + (Option.rect.height() - images->Height()) / 2 + lower;
            DrawImageColored(*Painter, images, icon, Option.rect.left() + 2, top, color);
        }
        if (selected) {
            Painter->setPen(pal.color(QPalette::Highlight).darker(130));
            Painter->setBrush(Qt::NoBrush);
            // A one-pixel pen draws the right and bottom edges just outside the given rectangle,
            // so it is made one smaller to keep the frame within the row.
            Painter->drawRect(Option.rect.adjusted(0, 0, -1, -1));
        }
        Painter->setPen(selected ? highlightText : pal.color(QPalette::Text));
        // The indent is the same with or without an icon, so the texts of all rows line up.
        Painter->drawText(Option.rect.adjusted(ScaleByDPI(16) + 6, 1, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Index.data(Qt::DisplayRole).toString());
        Painter->restore();
    }

private:
    bool FFourth;
};

} // namespace

// Holds one function for the whole program, empty until somebody assigns it. Both users here test
// it before calling, since calling an empty std::function throws.
std::function<QUrl()>& NotificationSettingsURL() {
    static std::function<QUrl()> url;
    return url;
}

// The fourth list has its own numbering: value 1 gives icon 27 there but 43 in the other three.
// Value 0 and unknown values give -1, meaning no icon.
int QuickActionIcon(int Value, bool FourthList) {
    if (FourthList) return Value == 1 ? 27 : Value == 2 ? 58 : -1;
    switch (Value) {
        case 1: return 43;
        case 2: return 32;
        case 3: return 53;
        case 4: return 54;
        case 5: return 50;
        case 6: return 52;
        default: return -1;
    }
}

// Null until BuildMailPages has created the handler object for this dialog. Only direct children
// are searched, which matches the parent the constructor sets.
TMailPages* MailPages(const TOptionsDialog& Dialog) {
    return Dialog.findChild<TMailPages*>(QStringLiteral("MailPages"), Qt::FindDirectChildrenOnly);
}

TMailPages::TMailPages(TOptionsDialog& Dialog) : QObject(&Dialog), FDialog(Dialog) {
    setObjectName(QStringLiteral("MailPages"));
}

// Handlers use the result without a null test, so they may run only once the named controls exist.
template <class T> T* TMailPages::C(const char* Name) const {
    return FDialog.Control<T>(QString::fromLatin1(Name));
}

// The handler object is owned by the dialog. The lambdas capture plain pointers to it, to the
// dialog and to controls, so all of these must live as long as the pages do.
void BuildMailPages(TOptionsDialog& Dialog, const TOptionsPageMaker& Page) {
    auto* handlers = new TMailPages(Dialog);
    TOptionsDialog* dialog = &Dialog;

    // Sending.
    TOptionsPage* mail = Page("MailTS", 127);
    QCheckBox* sendImm = OptionsCheck(*mail, QStringLiteral("MailSendImmCB"), 1479, Settings::Mail::SendImmediately);
    OptionsCheck(*mail, QStringLiteral("MailSendAllOnExitCB"), 6656, Settings::Mail::SendAllOnExit);
    QObject::connect(sendImm, &QCheckBox::clicked, handlers, [handlers] { handlers->MailSendImmCBClick(); });
    // Setting a check box from code does not emit clicked, so the rule between the two sending
    // boxes has to be applied when the page is filled as well.
    mail->OnFill([handlers] { handlers->MailSendImmCBClick(); });
    OptionsCheck(*mail, QStringLiteral("MailCheckDefClientCB"), 1550, Settings::Mail::CheckDefClient);
    auto* defClientBtn = MailButton(mail, QStringLiteral("MailDefClientCheckBtn"), 1556);
    mail->AddRow(defClientBtn);
    QObject::connect(defClientBtn, &QPushButton::clicked, handlers, [handlers] { handlers->MailDefClientCheckBtnClick(); });
    mail->OnFill([dialog, defClientBtn] {
        // The database is tested before it is dereferenced. The button stays disabled in a
        // packaged program, without a database or without a default account.
        defClientBtn->setEnabled(!Packaged && dialog->DB() && GetDefAccountID(*dialog->DB()) != 0);
    });
    OptionsCheck(*mail, QStringLiteral("MailCheckAttCB"), 6088, Settings::Mail::CheckForMissingAttachments);
    auto* keywordsBtn = MailButton(mail, QStringLiteral("MailKeywordsBtn"), 6090);
    mail->AddRow(keywordsBtn);
    // The editor rewrites the dialog's copy of the keywords, not the setting. Cancel there leaves
    // the copy alone and skips the button update.
    QObject::connect(keywordsBtn, &QPushButton::clicked, handlers, [dialog] {
        if (ShowKeywordDialog(dialog, dialog->FMailAttKeywords)) dialog->UpdateButtons();
    });
    mail->OnFill([dialog] { dialog->FMailAttKeywords = Settings::Mail::MailAttachmentsKeywords.Get(); });
    OptionsCheck(*mail, QStringLiteral("MailCheckSubjCB"), 6095, Settings::Mail::CheckForEmptySubject);
    OptionsCheck(*mail, QStringLiteral("MailNeverSendRRCB"), 1599, Settings::Mail::NeverSendReadReceipt);
    OptionsCheck(*mail, QStringLiteral("MailShowProgressDialogCB"), 8672, Settings::Mail::ShowProgressDialog);

    // Display.
    TOptionsPage* display = Page("MailDisplayTS", 1531);
    MailRadio(*display, QStringLiteral("MailDefHTMLRB"), 6220);
    QRadioButton* plain = MailRadio(*display, QStringLiteral("MailDefPlainRB"), 6221);
    display->OnFill([dialog, plain] {
        (Settings::Mail::DefTextFormat ? plain : dialog->Control<QRadioButton>(QStringLiteral("MailDefHTMLRB")))
            ->setChecked(true);
    });
    // Storing one button is enough, as the setting is a single yes or no: true for plain text,
    // false for HTML.
    display->OnStore([plain] { Settings::Mail::DefTextFormat = plain->isChecked(); });
    {
        // A copy of the default font, named by its name and size; the font
        // button of the page changes it.
        auto* edit = new QLineEdit(display);
        edit->setObjectName(QStringLiteral("MailFontEd"));
        edit->setReadOnly(true);
        display->AddRow(edit);
        display->OnFill([edit] {
            const QFont font = Settings::MailDefFont::Keys.Font();
            edit->setFont(font);
            edit->setText(font.family() + u' ' + QString::number(font.pointSize()));
        });
    }
    {
        QComboBox* back = display->AddList(QStringLiteral("MailBackColorCB"), {});
        display->OnFill([back] { FillColorList(back, TColorListKind::clB, Settings::Mail::BackColor.Get()); });
        display->OnStore([back] { Settings::Mail::BackColor = ColorListValue(back); });
    }
    OptionsCheck(*display, QStringLiteral("MailReplyFormatCB"), 1493, Settings::Mail::ReplyFormat);
    QCheckBox* markRead = display->AddCheck(QStringLiteral("MailMarkReadCB"), 1553);
    auto* markReadUD = new TEmptyLowSpin(display);
    markReadUD->setObjectName(QStringLiteral("MailMarkReadUD"));
    // -1 is the blank "off" position. 0 is an ordinary value here and keeps the box checked.
    markReadUD->setRange(-1, 60);
    display->AddRow(markReadUD);
    display->OnFill([markRead, markReadUD] {
        // A stored value outside the range is shown at the nearest end: 90 appears as 60, -5 as
        // -1. The box is set explicitly, because a value equal to the spin box's current one, such
        // as 0 on a new control, emits no valueChanged.
        markReadUD->setValue(std::clamp(Settings::Mail::MarkReadAfter.Get(), -1, 60));
        markRead->setChecked(markReadUD->value() >= 0);
    });
    display->OnStore([markReadUD] {
        // Compares with the clamped setting, so opening and storing the page does not alter an
        // out-of-range value. A stored 90 is shown as 60, 60 equals the clamped 90, and 90 stays;
        // only a different position is written.
        if (markReadUD->value() != std::clamp(Settings::Mail::MarkReadAfter.Get(), -1, 60))
            Settings::Mail::MarkReadAfter = markReadUD->value();
    });
    // Listens to toggled, which also fires when code sets the box. The FSetParams test in the
    // handlers stops the box and the spin box from answering each other endlessly.
    QObject::connect(markRead, &QCheckBox::toggled, handlers, [handlers, markRead] { handlers->MailMarkReadCBClick(markRead); });
    QObject::connect(markReadUD, &QSpinBox::valueChanged, handlers, [handlers] { handlers->MailMarkReadEdChange(); });
    QCheckBox* replyNumbers = OptionsCheck(*display, QStringLiteral("MailReplyNumbersCB"), 1530, Settings::Mail::ReplyNumbers);
    // This box shares the mark-read handler. As the sender is not the mark-read box, the delay is
    // left alone and only the check state and the dialog buttons are refreshed.
    QObject::connect(replyNumbers, &QCheckBox::clicked, handlers,
                     [handlers, replyNumbers] { handlers->MailMarkReadCBClick(replyNumbers); });
    OptionsCheck(*display, QStringLiteral("MailDontDownloadImagesCB"), 1593, Settings::Mail::DontDownloadImages);
    OptionsCheck(*display, QStringLiteral("MailImagesCollectedCB"), 1594, Settings::Mail::ImagesCollected);
    QCheckBox* autosave = display->AddCheck(QStringLiteral("MailAutosaveCB"), 1532);
    auto* autosaveUD = new TEmptyLowSpin(display);
    autosaveUD->setObjectName(QStringLiteral("MailAutosaveUD"));
    autosaveUD->setRange(0, 60);
    display->AddRow(autosaveUD);
    display->OnFill([autosave, autosaveUD] {
        // Keeps the spin box's handler from running during the fill; the next lines set both
        // controls directly. Here 0 is the blank "off" position, unlike the mark-read delay.
        const QSignalBlocker blocker(autosaveUD);
        autosaveUD->setValue(std::clamp(Settings::Mail::AutoSaveAfter.Get(), 0, 60));
        autosave->setChecked(autosaveUD->value() != 0);
    });
    display->OnStore([autosaveUD] {
        // As with the mark-read delay, an untouched page leaves a setting beyond 60 as it was.
        if (autosaveUD->value() != std::clamp(Settings::Mail::AutoSaveAfter.Get(), 0, 60))
            Settings::Mail::AutoSaveAfter = autosaveUD->value();
    });
    QObject::connect(autosave, &QCheckBox::clicked, handlers, [handlers] { handlers->MailAutosaveCBClick(); });
    QObject::connect(autosaveUD, &QSpinBox::valueChanged, handlers, [handlers] { handlers->MailAutosaveEdChange(); });
    QCheckBox* showNext = OptionsCheck(*display, QStringLiteral("MailShowNextCB"), 1534, Settings::Mail::ShowNext);
    QObject::connect(showNext, &QCheckBox::clicked, handlers,
                     [handlers, showNext] { handlers->MailMarkReadCBClick(showNext); });
    OptionsCheck(*display, QStringLiteral("MailQuoteAllCB"), 6653, Settings::Mail::DontQuote, true);
    OptionsCheck(*display, QStringLiteral("MailQuoteSelCB"), 6657, Settings::Mail::QuoteSelected);
    OptionsCheck(*display, QStringLiteral("MailEditSubjectCB"), 1521, Settings::Mail::EditSubject);
    QComboBox* contType = display->AddList(QStringLiteral("MailContTypeCB"), {});
    display->OnFill([contType] {
        contType->clear();
        const QStringList parts = MailParts(1045);
        // Each entry carries its place in the language string as data, and that number is what the
        // setting holds.
        for (int i = 0; i < parts.size(); ++i) contType->addItem(parts[i], i);
        // Moves the second entry to the top while it keeps its value 1. Parts A, B, C are shown as
        // B, A, C with the values 1, 0, 2, so the row number must not be taken for the setting.
        if (contType->count() > 1) {
            const QString text = contType->itemText(1);
            contType->removeItem(1);
            contType->insertItem(0, text, 1);
        }
        contType->setCurrentIndex(contType->findData(Settings::Mail::ContactsShowType2.Get()));
    });
    display->OnStore([contType] {
        // No row is selected when the stored value matches no entry; the setting is then left
        // unchanged.
        if (contType->currentIndex() >= 0) Settings::Mail::ContactsShowType2 = contType->currentData().toInt();
    });
    OptionsCheck(*display, QStringLiteral("MailContNameForCB"), 1046, Settings::Mail::ContacsNameOnlyFor);

    // Notifications: the system group only where notices can be shown.
    TOptionsPage* notif = Page("MailNotifTS", 1535);
    auto* sysPan = new QGroupBox(notif);
    sysPan->setObjectName(QStringLiteral("MailNotifSysPan"));
    SetTag(sysPan, -1536);
    auto* sysLayout = new QVBoxLayout(sysPan);
    auto* toasts = new QCheckBox(sysPan);
    toasts->setObjectName(QStringLiteral("MailShowToastsCB"));
    SetTag(toasts, -8750);
    auto* individual = new QRadioButton(sysPan);
    individual->setObjectName(QStringLiteral("MailShowIndividualRB"));
    SetTag(individual, -8751);
    auto* totalOnly = new QRadioButton(sysPan);
    totalOnly->setObjectName(QStringLiteral("MailShowTotalOnlyRB"));
    SetTag(totalOnly, -8752);
    auto* soundBtn = MailButton(sysPan, QStringLiteral("MailSoundBtn"), 45);
    for (QWidget* w : std::initializer_list<QWidget*>{toasts, individual, totalOnly, soundBtn}) sysLayout->addWidget(w);
    QObject::connect(toasts, &QCheckBox::stateChanged, dialog, [dialog] { dialog->UpdateButtons(); });
    QObject::connect(soundBtn, &QPushButton::clicked, handlers, [handlers] { handlers->MailSoundBtnClick(); });
    notif->AddRow(sysPan);
    notif->OnFill([dialog, sysPan, toasts, individual, totalOnly, soundBtn] {
        // Decided at each fill and remembered in the dialog, because the store action below and
        // the height of the second group depend on the same answer.
        dialog->FSystemNotifications = ShellInterface<IDesktopNoticesShell>() != nullptr;
        sysPan->setVisible(dialog->FSystemNotifications);
        // No settings address: nothing the button could open.
        const QUrl url = NotificationSettingsURL() ? NotificationSettingsURL()() : QUrl();
        // The address is asked for at every fill, so a function assigned later is still picked up.
        soundBtn->setVisible(dialog->FSystemNotifications && !url.isEmpty());
        toasts->setChecked(Settings::Mail::ShowToasts);
        (Settings::Mail::ShowIndividual ? individual : totalOnly)->setChecked(true);
    });
    notif->OnStore([dialog, toasts, individual] {
        // With the group hidden the user could not have changed these controls, so their settings
        // are not written.
        if (!dialog->FSystemNotifications) return;
        Settings::Mail::ShowToasts = toasts->isChecked();
        Settings::Mail::ShowIndividual = individual->isChecked();
    });
    // The program's own notice group; it is 70 pixels high when it stands alone.
    auto* vexaPan = new QGroupBox(notif);
    vexaPan->setObjectName(QStringLiteral("MailNotifVexaPan"));
    SetTag(vexaPan, -1537);
    auto* vexaLayout = new QVBoxLayout(vexaPan);
    vexaLayout->setContentsMargins(0, 0, 0, 0);
    notif->AddRow(vexaPan);
    auto* playSound = new QCheckBox(vexaPan);
    playSound->setObjectName(QStringLiteral("MailPlaySoundCB"));
    SetTag(playSound, -6425);
    vexaLayout->addWidget(playSound);
    QObject::connect(playSound, &QCheckBox::stateChanged, dialog, [dialog] { dialog->UpdateButtons(); });
    notif->OnFill([playSound] { playSound->setChecked(Settings::Mail::PlaySound); });
    notif->OnStore([playSound] { Settings::Mail::PlaySound = playSound->isChecked(); });
    auto* soundRow = new QHBoxLayout;
    auto* soundFile = new QLineEdit(vexaPan);
    soundFile->setObjectName(QStringLiteral("MailSoundFileEd"));
    auto* browse = MailButton(vexaPan, QStringLiteral("MailSoundBrowseBtn"), 40);
    auto* play = MailButton(vexaPan, QStringLiteral("MailPlayBtn"), 66);
    soundRow->addWidget(soundFile, 1);
    soundRow->addWidget(browse);
    soundRow->addWidget(play);
    vexaLayout->addLayout(soundRow);
    // textEdited fires for typing only, not for setText. Filling the page therefore counts as no
    // change, and the browse handler has to update the buttons itself.
    QObject::connect(soundFile, &QLineEdit::textEdited, dialog, [dialog] { dialog->UpdateButtons(); });
    QObject::connect(browse, &QPushButton::clicked, handlers, [handlers] { handlers->MailSoundBrowseBtnClick(); });
    QObject::connect(play, &QPushButton::clicked, handlers, [handlers] { handlers->MailPlayBtnClick(); });
    notif->OnFill([dialog, vexaPan] {
        if (!dialog->FSystemNotifications) vexaPan->setFixedHeight(ScaleByDPI(70));
    });
    notif->OnFill([soundFile] { soundFile->setText(Settings::Mail::SoundFile.Get()); });
    notif->OnStore([soundFile] { Settings::Mail::SoundFile = soundFile->text(); });

    // Quick actions: each list's Tag holds its selected index.
    TOptionsPage* quick = Page("MailQuickActionsTS", 6700);
    QList<QComboBox*> actions;
    for (int i = 1; i <= 3; ++i) {
        // Creates MailAction1CB to MailAction3CB; the change and reset handlers look the lists up
        // by exactly these names.
        QComboBox* combo = quick->AddList(QStringLiteral("MailAction%1CB").arg(i), {});
        combo->setItemDelegate(new TQuickActionDelegate(combo, false));
        QObject::connect(combo, &QComboBox::currentIndexChanged, handlers, [handlers, combo] { handlers->MailAction1CBChange(combo); });
        actions << combo;
    }
    quick->OnFill([actions] {
        // The setting is normalized and written back already on filling, before the digits are
        // read.
        Settings::Mail::QAActions = NormalizeQuickActions(Settings::Mail::QAActions.Get());
        const QString code = Settings::Mail::QAActions.Get();
        for (int i = 0; i < 3; ++i) {
            // Without the blocker, filling one list would start the swap in MailAction1CBChange
            // against lists that are not filled yet. Since that handler also keeps the Tags, the
            // Tag is set by hand below.
            const QSignalBlocker blocker(actions[i]);
            FillQuickActionCombo(actions[i]);
            // The code has one digit per list: "250" selects value 2 in the first, 5 in the second
            // and 0 in the third. A missing digit reads as 0.
            actions[i]->setCurrentIndex(actions[i]->findData(code.mid(i, 1).toInt()));
            SetTag(actions[i], actions[i]->currentIndex());
        }
    });
    quick->OnStore([actions] {
        QString code;
        // Each action value must stay a single digit, since the fill reads one character per list.
        // A list without a selection adds "0".
        for (QComboBox* combo : actions) code += QString::number(combo->currentData().toInt());
        Settings::Mail::QAActions = code;
    });
    QComboBox* delArch = quick->AddList(QStringLiteral("MailAction4CB"), {});
    delArch->setItemDelegate(new TQuickActionDelegate(delArch, true));
    quick->OnFill([delArch] {
        delArch->clear();
        // The rows carry the values 1, 2, 0 in that order, so selection and storing go through the
        // item data and not the row number.
        delArch->addItem(GetLangStr(34), 1);
        delArch->addItem(GetLangStr(6165), 2);
        delArch->addItem(GetLangStr(899), 0);
        delArch->setCurrentIndex(delArch->findData(Settings::Mail::QADelArch.Get()));
    });
    quick->OnStore([delArch] {
        if (delArch->currentIndex() >= 0) Settings::Mail::QADelArch = delArch->currentData().toInt();
    });
    auto* qaReset = MailButton(quick, QStringLiteral("MailQAResetBtn"), 6429);
    quick->AddRow(qaReset);
    QObject::connect(qaReset, &QPushButton::clicked, handlers, [handlers] { handlers->MailQAResetBtnClick(); });

    // Translation.
    TOptionsPage* translation = Page("TranslationTS", 1660);
    QCheckBox* transEnabled = translation->AddCheck(QStringLiteral("MailTransEnabledCB"), 1661);
    translation->OnFill([transEnabled] { transEnabled->setChecked(UIValues::Mail::TranslationEnabled); });
    translation->OnStore([transEnabled] { UIValues::Mail::TranslationEnabled = transEnabled->isChecked(); });
    QObject::connect(transEnabled, &QCheckBox::clicked, handlers, [handlers] { handlers->MailTransEnabledCBClick(); });
    // The languages named in the user-interface language, sorted by those names.
    auto* transLangLbl = new QLabel(translation);
    transLangLbl->setObjectName(QStringLiteral("MailTransLangLbl"));
    translation->AddRow(transLangLbl);
    QComboBox* transLang = translation->AddList(QStringLiteral("MailTransLangCB"), {});
    auto* neverLbl = new QLabel(translation);
    neverLbl->setObjectName(QStringLiteral("MailTransNeverLbl"));
    translation->AddRow(neverLbl);
    auto* never = new QListWidget(translation);
    never->setObjectName(QStringLiteral("MailTransNeverLB"));
    never->setSelectionMode(QAbstractItemView::ExtendedSelection);
    translation->AddRow(never);
    QObject::connect(never, &QListWidget::itemSelectionChanged, handlers, [handlers] { handlers->MailTransNeverLBClick(); });
    auto* neverRemove = MailButton(translation, QStringLiteral("MailTransNeverRemoveBtn"), 632);
    translation->AddRow(neverRemove);
    QObject::connect(neverRemove, &QPushButton::clicked, handlers,
                     [handlers] { handlers->MailTransNeverRemoveBtnClick(); });
    translation->OnFill([transLang, never] {
        const QString ui = LanguageOfUIFile(Settings::Options::LanguageFile.Get());
        QList<std::pair<QString, QString>> languages; // name, code
        {
            TTranslatorLanguages& list = TranslatorLanguages();
            // The shared language list is locked only while names and codes are copied; sorting
            // and filling work on the copy.
            std::lock_guard lock(list.Lock());
            for (const auto& language : list.List()) languages.append({language->NatNameOn(ui), language->ID()});
        }
        // Pairs compare by name first and by code only for equal names, which is why the name
        // comes first in the pair.
        std::sort(languages.begin(), languages.end());
        const QSignalBlocker blocker(transLang);
        transLang->clear();
        for (const auto& [name, code] : languages) transLang->addItem(name, code);
        // An empty setting means the language of the user interface.
        const QString wanted = UIValues::Mail::TranslationLanguage.Get().isEmpty()
                                   ? ui
                                   : UIValues::Mail::TranslationLanguage.Get();
        // Stays -1, so nothing is selected, when no language has the wanted code.
        int selected = -1;
        for (int i = transLang->count() - 1; i >= 0 && selected < 0; --i)
            if (transLang->itemData(i).toString() == wanted) selected = i;
        transLang->setCurrentIndex(selected);
        const QSignalBlocker neverBlocker(never);
        never->clear();
        QList<std::pair<QString, QString>> listed;
        // Codes are matched after trimming, and those no known language has are not listed. "de,
        // fr" gives two rows, which are then sorted by name and not kept in stored order.
        for (const QString& code : Settings::Mail::TranslationNever.Get().split(u',', Qt::SkipEmptyParts))
            for (const auto& language : languages)
                if (language.second == code.trimmed()) {
                    listed.append(language);
                    break;
                }
        std::sort(listed.begin(), listed.end());
        for (const auto& [name, code] : listed) {
            auto* item = new QListWidgetItem(name, never);
            item->setData(Qt::UserRole, code);
        }
    });
    // Brings the language controls and the Remove button into line with the check box, which emits
    // no clicked when it is filled from code.
    translation->OnFill([handlers] { handlers->MailTransEnabledCBClick(); });
    translation->OnStore([transLang, never] {
        const QString ui = LanguageOfUIFile(Settings::Options::LanguageFile.Get());
        const QString code = transLang->currentIndex() >= 0 ? transLang->currentData().toString() : QString();
        // Choosing the user-interface language is stored as empty, so the target goes on following
        // that language if the user changes it later. No selection is stored as empty too.
        UIValues::Mail::TranslationLanguage = code == ui ? QString() : code;
        QStringList codes;
        for (int i = 0; i < never->count(); ++i) codes << never->item(i)->data(Qt::UserRole).toString();
        Settings::Mail::TranslationNever = codes.join(u',');
    });

    // Spam filter.
    TOptionsPage* spam = Page("SpamTS", 1540);
    OptionsCheck(*spam, QStringLiteral("SpamExclContCB"), 1542, Settings::SpamFilter::ExclContacts);
    OptionsCheck(*spam, QStringLiteral("SpamMarkReadCB"), 1543, Settings::SpamFilter::MarkRead);
    MailRadio(*spam, QStringLiteral("SpamMoveRB"), 1545);
    QRadioButton* spamDelete = MailRadio(*spam, QStringLiteral("SpamDeleteRB"), 1546);
    // Both buttons are set through the one that should be on; the exclusive pair switches the
    // other off.
    spam->OnFill([dialog, spamDelete] {
        (Settings::SpamFilter::Delete ? spamDelete : dialog->Control<QRadioButton>(QStringLiteral("SpamMoveRB")))
            ->setChecked(true);
    });
    spam->OnStore([spamDelete] { Settings::SpamFilter::Delete = spamDelete->isChecked(); });
    auto* spamReset = MailButton(spam, QStringLiteral("SpamResetBtn"), 1547);
    spam->AddRow(spamReset);
    QObject::connect(spamReset, &QPushButton::clicked, handlers, [handlers] { handlers->SpamResetBtnClick(); });
    // Without an open database the reset is not offered.
    spam->OnFill([dialog, spamReset] { spamReset->setVisible(dialog->DB() != nullptr); });
}

// ---- Handlers ------------------------------------------------------------------

void TMailPages::MailSendImmCBClick() {
    // Sending at once rules out sending on exit, so the second box is cleared and disabled.
    // Unticking the first enables the second again but does not bring back its earlier tick.
    auto* imm = C<QCheckBox>("MailSendImmCB");
    auto* onExit = C<QCheckBox>("MailSendAllOnExitCB");
    if (imm->isChecked()) onExit->setChecked(false);
    onExit->setEnabled(!imm->isChecked());
    FDialog.UpdateButtons();
}

void TMailPages::MailDefClientCheckBtnClick() {
    // There may be no main window, and then the click does nothing. If the program is already the
    // default client a message says so; otherwise it is made the default.
    IMainWindow* main = ShellMainWindow();
    if (!main) return;
    if (main->CheckDefaultEmailClient())
        ShowMessageBoxOwned(&FDialog, GetLangStr(2646), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
    else
        main->SetDefaultEmailClient();
}

void TMailPages::MailMarkReadCBClick(QObject* Sender) {
    // Ends the call when the box was changed by MailMarkReadEdChange or by any other code that
    // holds FSetParams.
    if (FDialog.FSetParams) return;
    auto* box = C<QCheckBox>("MailMarkReadCB");
    auto* spin = C<QSpinBox>("MailMarkReadUD");
    if (Sender == box) {
        FDialog.FSetParams = true;
        // Ticking the box with a blank edit starts at 1, while a number already there is kept.
        // Clearing the box goes to -1, which blanks the edit. FSetParams is held meanwhile, so
        // valueChanged does no work and MailMarkReadEdChange runs once, below.
        if (box->isChecked() && spin->text().trimmed().isEmpty()) spin->setValue(1);
        else if (!box->isChecked()) spin->setValue(-1);
        FDialog.FSetParams = false;
    }
    MailMarkReadEdChange();
}

void TMailPages::MailMarkReadEdChange() {
    if (FDialog.FSetParams) return;
    // Changing the box emits toggled, which calls MailMarkReadCBClick; the flag makes that call
    // return at once. It must be released again afterwards, or later clicks would be ignored.
    FDialog.FSetParams = true;
    // Position -1 shows an empty edit: do not mark read.
    C<QCheckBox>("MailMarkReadCB")->setChecked(C<QSpinBox>("MailMarkReadUD")->value() >= 0);
    FDialog.FSetParams = false;
    FDialog.UpdateButtons();
}

void TMailPages::MailAutosaveCBClick() {
    auto* box = C<QCheckBox>("MailAutosaveCB");
    auto* spin = C<QSpinBox>("MailAutosaveUD");
    // This pair uses signal blockers in place of FSetParams. The spin box changes silently and
    // MailAutosaveEdChange is then called once by hand.
    const QSignalBlocker blocker(spin);
    // Ticking at 0 moves to 1 minute-field position, the first one that is not blank; clearing
    // goes back to 0. A number from 1 to 60 survives a tick.
    if (box->isChecked() && spin->value() == 0) spin->setValue(1);
    else if (!box->isChecked()) spin->setValue(0);
    MailAutosaveEdChange();
}

void TMailPages::MailAutosaveEdChange() {
    auto* box = C<QCheckBox>("MailAutosaveCB");
    auto* spin = C<QSpinBox>("MailAutosaveUD");
    const QSignalBlocker blocker(box);
    // The spin box decides and the box follows: typing 5 ticks it, emptying the edit gives 0 and
    // clears it.
    box->setChecked(spin->value() != 0);
    FDialog.UpdateButtons();
}

void TMailPages::MailPlayBtnClick() {
    // Plays the file named in the edit, not the stored one, so a sound can be tried before OK. An
    // empty name or a missing file leads to the error message, with the name put in for "%s".
    const QString file = C<QLineEdit>("MailSoundFileEd")->text();
    if (!file.isEmpty() && QFile::exists(file)) {
        if (IMainWindow* main = ShellMainWindow()) main->PlaySomeSound(file);
        return;
    }
    ShowMessageBoxOwned(&FDialog, GetLangStr(1737).replace(QLatin1String("%s"), file), GetLangStr(80),
                        MB_OK | MB_ICONERROR);
}

void TMailPages::MailSoundBrowseBtnClick() {
    auto* edit = C<QLineEdit>("MailSoundFileEd");
    QString file = edit->text();
    // The variable passes the current name in and brings the chosen one back; if the dialog is
    // cancelled the edit keeps its text.
    if (ExecuteOpenDialog(&FDialog, file, QString(), QStringLiteral("*.wav;*.mp3|*.wav;*.mp3"))) {
        edit->setText(file);
        FDialog.UpdateButtons();
    }
}

void TMailPages::MailSoundBtnClick() {
    // Asks for the address again at the click, and does nothing when there is none.
    const QUrl url = NotificationSettingsURL() ? NotificationSettingsURL()() : QUrl();
    if (!url.isEmpty()) OpenLink(url.toString());
}

void TMailPages::MailAction1CBChange(QComboBox* Changed) {
    const QList<QComboBox*> lists = {C<QComboBox>("MailAction1CB"), C<QComboBox>("MailAction2CB"),
                                     C<QComboBox>("MailAction3CB")};
    const int index = Changed->currentIndex();
    // Value 0 may stand in several lists at once, so choosing it never moves another list.
    if (Changed->currentData().toInt() != 0) {
        for (QComboBox* other : lists) {
            if (other == Changed || other->currentIndex() != index) continue;
            const QSignalBlocker blocker(other);
            // The other list takes the row this one had before, which its Tag still holds. With
            // rows 0, 1, 2 and the first list changed to row 1, the second gets row 0: the result
            // is 1, 0, 2. Comparing rows works because the three lists are filled by the same
            // function.
            other->setCurrentIndex(TagOf(Changed));
            // The blocker also keeps the other list's own handler from running, so its Tag must be
            // brought up to date here.
            SetTag(other, other->currentIndex());
            break;
        }
    }
    // Only now may the Tag be overwritten: the swap above needs the earlier row.
    SetTag(Changed, index);
    FDialog.UpdateButtons();
}

void TMailPages::MailQAResetBtnClick() {
    const QList<std::pair<QComboBox*, int>> wanted = {
        {C<QComboBox>("MailAction1CB"), 1}, {C<QComboBox>("MailAction2CB"), 2}, {C<QComboBox>("MailAction3CB"), 3}};
    for (const auto& [combo, value] : wanted) {
        // Without the blocker each assignment would trigger a swap and could move a list that has
        // just been reset. The Tags are therefore set by hand, ready for the next swap.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(combo->findData(value));
        SetTag(combo, combo->currentIndex());
    }
    auto* fourth = C<QComboBox>("MailAction4CB");
    // The fourth list takes no part in the swapping, so it needs neither blocker nor Tag.
    fourth->setCurrentIndex(fourth->findData(1));
    FDialog.UpdateButtons();
}

void TMailPages::MailTransEnabledCBClick() {
    const bool on = C<QCheckBox>("MailTransEnabledCB")->isChecked();
    for (const char* name : {"MailTransLangLbl", "MailTransLangCB", "MailTransNeverLbl", "MailTransNeverLB"})
        C<QWidget>(name)->setEnabled(on);
    // The Remove button is left out of the loop because it also depends on the selection.
    MailTransNeverLBClick();
    FDialog.UpdateButtons();
}

void TMailPages::MailTransNeverLBClick() {
    // Needs both translation switched on and a selected language. Runs on each selection change,
    // after a removal and whenever the enabling box is handled.
    C<QPushButton>("MailTransNeverRemoveBtn")
        ->setEnabled(C<QCheckBox>("MailTransEnabledCB")->isChecked() &&
                     !C<QListWidget>("MailTransNeverLB")->selectedItems().isEmpty());
}

void TMailPages::MailTransNeverRemoveBtnClick() {
    auto* list = C<QListWidget>("MailTransNeverLB");
    // Goes from the last row to the first, since taking a row moves the later ones up and a
    // forward loop would skip some. takeItem hands the item over to the caller, so it is deleted
    // here.
    for (int i = list->count() - 1; i >= 0; --i)
        if (list->item(i)->isSelected()) delete list->takeItem(i);
    MailTransNeverLBClick();
    FDialog.UpdateButtons();
}

void TMailPages::SpamResetBtnClick() {
    // Anything but OK in the warning leaves the filter as it is. The reset is called right here
    // and not from a store action, so it does not wait for the OK of the options dialog.
    if (ShowMessageBoxOwned(&FDialog, GetLangStr(1548), GetLangStr(81), MB_OKCANCEL | MB_ICONWARNING) != IDOK) return;
    ResetSpamFilter();
}
