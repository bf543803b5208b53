#include "modules/todo/RemAdvDlg.h"

#include "core/items/Reminder.h"
#include "core/items/VexaItem.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int RemAdvCaption = 880;
constexpr int RemAdvNoSound = 882;
constexpr int RemAdvDefaultSound = 883;
constexpr int RemAdvMessage = 885;
constexpr int RemAdvRunProgram = 889;
constexpr int RemAdvEmail = 906;
constexpr int RemAdvMessageHint = 921;
constexpr int RemAdvBrowse = 40;
constexpr int RemAdvNoAccount = 6515;
constexpr int RemAdvQuestionCaption = 83;
constexpr int RemAdvSoundTooLong = 8805;
constexpr int RemAdvProgramTooLong = 8806;

QString RemAdvPlain(QString Text) { return Text.remove(u'&'); }

} // namespace

TRemAdvDialog::TRemAdvDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("RemAdvDialog"));
    SetTag(this, -RemAdvCaption);
    auto* main = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    main->addLayout(grid);
    auto named = [](QWidget* W, const char* Name, int Text = 0) {
        W->setObjectName(QString::fromLatin1(Name));
        if (Text) SetTag(W, -Text);
        return W;
    };
    MessageCB = static_cast<QCheckBox*>(named(new QCheckBox(this), "MessageCB", RemAdvMessage));
    MessageTextEd = static_cast<QLineEdit*>(named(new QLineEdit(this), "MessageTextEd"));
    MessageTextEd->setMaxLength(100);
    SoundFileEd = static_cast<QComboBox*>(named(new QComboBox(this), "SoundFileEd"));
    SoundBrowseBtn = static_cast<QPushButton*>(named(new QPushButton(this), "SoundBrowseBtn", RemAdvBrowse));
    EMailCB = static_cast<QCheckBox*>(named(new QCheckBox(this), "EMailCB", RemAdvEmail));
    EmailEd = static_cast<QLineEdit*>(named(new QLineEdit(this), "EmailEd"));
    RunProgramCB = static_cast<QCheckBox*>(named(new QCheckBox(this), "RunProgramCB", RemAdvRunProgram));
    RunProgrEd = static_cast<QLineEdit*>(named(new QLineEdit(this), "RunProgrEd"));
    RunBrowseBtn = static_cast<QPushButton*>(named(new QPushButton(this), "RunBrowseBtn", RemAdvBrowse));
    LengthHintLab = static_cast<QLabel*>(named(new QLabel(this), "LengthHintLab"));
    LengthHintLab->setWordWrap(true);
    LengthHintLab->hide();
    grid->addWidget(MessageCB, 0, 0);
    grid->addWidget(MessageTextEd, 0, 1, 1, 2);
    grid->addWidget(SoundFileEd, 1, 1);
    grid->addWidget(SoundBrowseBtn, 1, 2);
    grid->addWidget(EMailCB, 2, 0);
    grid->addWidget(EmailEd, 2, 1, 1, 2);
    grid->addWidget(RunProgramCB, 3, 0);
    grid->addWidget(RunProgrEd, 3, 1);
    grid->addWidget(RunBrowseBtn, 3, 2);
    grid->setColumnStretch(1, 1);
    main->addWidget(LengthHintLab);
    main->addStretch(1);
    AddOKCancelRow(this, main, OKBtn, CancelBtn);
    setMinimumSize(ScaleByDPI(397), ScaleByDPI(208));

    for (QCheckBox* box : {MessageCB, EMailCB, RunProgramCB})
        connect(box, &QCheckBox::clicked, this, [this, box] { SoundCBClick(box); });
    connect(EmailEd, &QLineEdit::textChanged, this, [this] { UpdateBtn(); });
    connect(RunProgrEd, &QLineEdit::textChanged, this, [this] { UpdateBtn(); });
    connect(SoundFileEd, &QComboBox::currentIndexChanged, this, [this] { UpdateBtn(); });
    connect(SoundBrowseBtn, &QPushButton::clicked, this, [this] { SoundBrowseBtnClick(); });
    connect(RunBrowseBtn, &QPushButton::clicked, this, [this] { RunBrowseBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TRemAdvDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TRemAdvDialog::FormShow() {
    LocalizeComponent(this);
    MessageTextEd->setPlaceholderText(GetLangStr(RemAdvMessageHint));
    if (!FReminder) return;
    const TReminder& r = *FReminder;

    SoundFileEd->clear();
    SoundFileEd->addItem(RemAdvPlain(GetLangStr(RemAdvDefaultSound)));
    SoundFileEd->addItem(RemAdvPlain(GetLangStr(RemAdvNoSound)));
    const QString defaultFile = Settings::DefReminder::SoundFile.Get();
    if (r.SoundType() == 2)
        SoundFileEd->addItem(r.SoundFile());
    else if (!defaultFile.isEmpty())
        SoundFileEd->addItem(defaultFile);
    int index = 0;
    if (r.SoundType() == 0) index = 1;
    else if (r.SoundType() == 2) index = 2;
    SoundFileEd->setCurrentIndex(index);

    MessageCB->setChecked(r.MessageType() > 0);
    MessageTextEd->setText(r.MessageType() == 2 ? r.MessageText() : QString());
    EMailCB->setChecked(!r.Email().isEmpty());
    EmailEd->setText(EMailCB->isChecked() ? r.Email() : Settings::DefReminder::Email.Get());
    RunProgramCB->setChecked(!r.RunProgram().isEmpty());
    RunProgrEd->setText(r.RunProgram());
    UpdateBtn();
}

void TRemAdvDialog::UpdateBtn() {
    const bool message = MessageCB->isChecked();
    SoundFileEd->setEnabled(message);
    SoundBrowseBtn->setEnabled(message);
    MessageTextEd->setEnabled(message);
    EmailEd->setEnabled(EMailCB->isChecked());
    RunProgrEd->setEnabled(RunProgramCB->isChecked());
    RunBrowseBtn->setEnabled(RunProgramCB->isChecked());

    bool ok = message || EMailCB->isChecked() || RunProgramCB->isChecked();
    if (EMailCB->isChecked() && !IsPlainEmail(EmailEd->text())) ok = false;
    // The columns hold only so much: a text that does not fit refuses OK
    // here rather than failing when the reminder is stored.
    QString hint;
    if (SoundFileEd->count() > 2 && SoundFileEd->itemText(2).size() > MaxSoundFile)
        hint = GetLangStr(RemAdvSoundTooLong);
    const qsizetype program = RunProgramCB->isChecked() ? RunProgrEd->text().size() : 0;
    const qsizetype email = EMailCB->isChecked() ? EmailEd->text().trimmed().size() : 0;
    if (program + (email ? 1 + email : 0) > MaxRunProgram) {
        if (!hint.isEmpty()) hint += u'\n';
        hint += GetLangStr(RemAdvProgramTooLong);
    }
    LengthHintLab->setText(LabelText(hint));
    LengthHintLab->setVisible(!hint.isEmpty());
    OKBtn->setEnabled(ok && hint.isEmpty());
}

void TRemAdvDialog::SoundCBClick(QCheckBox* Box) {
    if (Box == EMailCB && EMailCB->isChecked() && FDB) {
        IMailAccountsShell* mailAccounts = ShellInterface<IMailAccountsShell>();
        const auto accounts = [&] { return mailAccounts ? mailAccounts->DefaultMailAccount(*FDB) : 0; };
        if (accounts() == 0) {
            if (ShowMessageBoxOwned(this, GetLangStr(RemAdvNoAccount), GetLangStr(RemAdvQuestionCaption),
                                    MB_YESNO | MB_ICONQUESTION) == IDYES) {
                if (mailAccounts) mailAccounts->AddMailAccount();
                EMailCB->setChecked(accounts() != 0);
            } else {
                EMailCB->setChecked(false);
            }
        }
    }
    UpdateBtn();
}

void TRemAdvDialog::SoundBrowseBtnClick() {
    QString file = SoundFileEd->currentText();
    if (!ExecuteOpenDialog(this, file, QString(), QStringLiteral("*.wav;*.mp3|*.wav;*.mp3"))) return;
    if (SoundFileEd->count() < 3)
        SoundFileEd->addItem(file);
    else
        SoundFileEd->setItemText(2, file);
    SoundFileEd->setCurrentIndex(2);
    UpdateBtn();
}

void TRemAdvDialog::RunBrowseBtnClick() {
    QString file = RunProgrEd->text();
    if (ExecuteOpenDialog(this, file, QString(), QString())) RunProgrEd->setText(file);
}

void TRemAdvDialog::OKBtnClick() {
    if (!OKBtn->isEnabled() || !FReminder) return;
    TReminder& r = *FReminder;
    const int sound = SoundFileEd->currentIndex();
    r.SetSoundType(sound == 1 ? 0 : sound == 2 ? 2 : 1);
    if (SoundFileEd->count() > 2) r.SetSoundFile(SoundFileEd->itemText(2));
    const QString text = MessageTextEd->text();
    r.SetMessageType(!MessageCB->isChecked() ? 0 : !text.isEmpty() ? 2 : 1);
    r.SetMessageText(text);
    r.SetEmail(EMailCB->isChecked() ? EmailEd->text().trimmed() : QString());
    r.SetRunProgram(RunProgramCB->isChecked() ? RunProgrEd->text() : QString());

    Settings::DefReminder::SoundType.Set(r.SoundType());
    if (!r.SoundFile().isEmpty()) Settings::DefReminder::SoundFile.Set(r.SoundFile());
    if (!r.Email().isEmpty()) Settings::DefReminder::Email.Set(r.Email());
    done(mrOk);
}

bool EditReminderOptions(QWidget* Owner, TReminder& Reminder, TDB* DB) {
    auto dialog = std::make_unique<TRemAdvDialog>(Owner);
    dialog->FReminder = &Reminder;
    dialog->FDB = DB ? DB : Reminder.ParentItem() ? &Reminder.ParentItem()->DB() : nullptr;
    return dialog->ShowParentModal() == mrOk;
}
