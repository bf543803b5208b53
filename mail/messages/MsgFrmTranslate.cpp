// The reader's translation bar: after the body is shown the message's
// language is detected once in the background (the result is kept with the
// message); when a detected language is one the user wants translated, the
// bar offers the translation, shows the kept one without a request, turns
// back to the untranslated text, hides itself for this message or puts the
// language on the never-translate list.

#include "mail/messages/MsgFrm.h"

#include "core/platform/FormatText.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/web/AzureTranslate.h"
#include "core/web/HTMLTextPieces.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/Message.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MainImageLists.h"
#include "ui/shell/MainWindow.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int TranslateImage = 74;
constexpr int DetectLimit = 49000;
constexpr int DetectSample = 10000;

// A link label: flat, the hand cursor, underlined text.
QToolButton* NewLinkButton(QWidget* Parent, const char* Name, int TextID) {
    auto* B = new QToolButton(Parent);
    B->setObjectName(QLatin1String(Name));
    B->setAutoRaise(true);
    B->setCursor(Qt::PointingHandCursor);
    QFont F = B->font();
    F.setUnderline(true);
    B->setFont(F);
    if (TextID) {
        B->setProperty("Tag", -TextID);
        B->setText(GetLangStr(TextID));
    }
    return B;
}

QFrame* NewBarLine(QWidget* Parent) {
    auto* Line = new QFrame(Parent);
    Line->setFrameShape(QFrame::HLine);
    Line->setFixedHeight(1);
    return Line;
}

// The bar's picture box, painted by the window.
class TTranslatePicture : public QWidget {
public:
    TTranslatePicture(TMessageForm* Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {}

protected:
    void paintEvent(QPaintEvent*) override { FForm->TranslatePBPaint(); }

private:
    TMessageForm* FForm;
};

// The window is one of the open readers.
bool IsOpenReader(TMessageForm* Form) { return MessageWindowsList().contains(Form); }

// The language of that code (any case) in the list; the caller holds its lock.
TATLanguage* LanguageOfCode(TTranslatorLanguages& Languages, const QString& Code) {
    for (const auto& Language : Languages.List())
        if (Language->ID().compare(Code, Qt::CaseInsensitive) == 0) return Language.get();
    return nullptr;
}

// The user-interface language's code.
QString UILanguageCode() { return LanguageOfUIFile(CurrentLanguageFile); }

} // namespace

bool TMessageForm::LanguageIsNever(const QString& Never, const QString& Code) {
    if (Code.isEmpty()) return false;
    const QStringList Items = Never.split(u',', Qt::SkipEmptyParts);
    return std::any_of(Items.begin(), Items.end(),
                       [&](const QString& Item) { return Item.trimmed().compare(Code, Qt::CaseInsensitive) == 0; });
}

void TMessageForm::CreateTranslateBar() {
    TranslatePan = new QFrame(this);
    TranslatePan->setObjectName(QStringLiteral("TranslatePan"));
    TranslatePan->setFixedHeight(ScaleByDPI(22) + 2);
    auto* Outer = new QVBoxLayout(TranslatePan);
    Outer->setContentsMargins(0, 0, 0, 0);
    Outer->setSpacing(0);
    Outer->addWidget(NewBarLine(TranslatePan));
    auto* Row = new QHBoxLayout();
    Row->setContentsMargins(ScaleByDPI(6), 0, ScaleByDPI(4), 0);
    Row->setSpacing(ScaleByDPI(6));
    Outer->addLayout(Row, 1);
    Outer->addWidget(NewBarLine(TranslatePan));

    TranslatePB = new TTranslatePicture(this, TranslatePan);
    TranslatePB->setObjectName(QStringLiteral("TranslatePB"));
    TranslatePB->setFixedWidth(16);
    TranslateLab = new QLabel(GetLangStr(1663), TranslatePan);
    TranslateLab->setObjectName(QStringLiteral("TranslateLab"));
    TranslateLab->setProperty("Tag", -1663);
    TranslateCB = new QComboBox(TranslatePan);
    TranslateCB->setObjectName(QStringLiteral("TranslateCB"));
    TranslateCB->setFixedWidth(ScaleByDPI(135));
    TranslateBtn = NewLinkButton(TranslatePan, "TranslateBtn", 1664);
    TranslateNeverBtn = NewLinkButton(TranslatePan, "TranslateNeverBtn", 0);
    TranslateSettBtn = NewLinkButton(TranslatePan, "TranslateSettBtn", 1665);
    TranslateCloseBtn = new QToolButton(TranslatePan);
    TranslateCloseBtn->setObjectName(QStringLiteral("TranslateCloseBtn"));
    TranslateCloseBtn->setAutoRaise(true);
    TranslateCloseBtn->setText(QStringLiteral("\u2715"));
    Row->addWidget(TranslatePB);
    Row->addWidget(TranslateLab);
    Row->addWidget(TranslateCB);
    Row->addWidget(TranslateBtn);
    Row->addWidget(TranslateNeverBtn);
    Row->addStretch(1);
    Row->addWidget(TranslateSettBtn);
    Row->addWidget(TranslateCloseBtn);
    TranslatePan->hide();

    connect(TranslateCB, &QComboBox::currentIndexChanged, this, [this] { TranslateCBChange(); });
    const auto Guarded = [this](void (TMessageForm::*Handler)()) {
        return [this, Handler] {
            try {
                (this->*Handler)();
            } catch (...) {
                LogCurrentException();
            }
        };
    };
    connect(TranslateBtn, &QToolButton::clicked, this, Guarded(&TMessageForm::TranslateBtnClick));
    connect(TranslateNeverBtn, &QToolButton::clicked, this, Guarded(&TMessageForm::TranslateNeverBtnClick));
    connect(TranslateSettBtn, &QToolButton::clicked, this, Guarded(&TMessageForm::TranslateSettBtnClick));
    connect(TranslateCloseBtn, &QToolButton::clicked, this, Guarded(&TMessageForm::TranslateCloseBtnClick));

    // Above the show-pictures bar, under the header.
    if (auto* Root = qobject_cast<QVBoxLayout*>(layout())) Root->insertWidget(Root->indexOf(ShowImagesPan), TranslatePan);
}

void TMessageForm::ResetTranslateBar() {
    if (!TranslatePan) return;
    TranslatePan->hide();
    TranslateCB->show();
    TranslateNeverBtn->show();
    TranslateLab->setText(GetLangStr(1663));
    TranslateBtn->setText(GetLangStr(1664));
}

void TMessageForm::StartTranslation(bool TextView, bool OwnFolder) {
    if (!FMessage || !TranslatePan || OwnFolder || !UIValues::Mail::TranslationEnabled.Get()) return;
    if (!FMessage->CurrTranslationFrom.isEmpty() && !FMessage->CurrTranslationTo.isEmpty()) {
        TranslatingDone(FMessage);
        return;
    }
    if (!FMessage->DetectedLangs.isEmpty()) {
        LangDetectingDone(FMessage);
        return;
    }
    QString Text;
    if (TextView) {
        Text = FMessage->GetBodyText();
        if (Text.size() > DetectLimit) return;
    } else {
        const QString HTMLBody = FMessage->GetBodyHTML();
        if (TranslatableTextLength(HTMLBody) > DetectLimit) return;
        Text = CleanHTMLForView(HTMLBody, false, true);
    }
    if (Text.trimmed().isEmpty()) return;
    QPointer<TMessageForm> Self(this);
    TATDetectLanguageThread::Create(
        [Self](TATJob* Sender) {
            if (!Self) return;
            try {
                Self->LangDetectingDone(Sender);
            } catch (...) {
                LogCurrentException();
            }
        },
        Text.left(DetectSample), FMessage->idItem());
}

void TMessageForm::LangDetectingDone(TATJob* Sender) {
    if (!IsOpenReader(this) || !isVisible()) return;
    if (!FMessage || !Sender || Sender->idMessage() != FMessage->idItem()) return;
    if (!dynamic_cast<TATDetectLanguageThread*>(Sender)) return;
    FMessage->DetectedLangs = Sender->Result();
    LangDetectingDone(FMessage);
}

void TMessageForm::LangDetectingDone(TMessage* Sender) {
    if (!IsOpenReader(this) || !isVisible() || !Sender || Sender != FMessage) return;
    const QStringList Detected = Sender->DetectedLangs.split(u',', Qt::SkipEmptyParts);
    const bool Hidden = Sender->TransIsHidden;
    const QString UILang = UILanguageCode();
    if (Detected.isEmpty()) return;
    const QString Target = GetTranslateToLanguage();
    const QString Never = Settings::Mail::TranslationNever.Get();
    QSignalBlocker Block(TranslateCB);
    TranslateCB->setUpdatesEnabled(false);
    TranslateCB->clear();
    TTranslatorLanguages& Languages = TranslatorLanguages();
    {
        std::lock_guard<std::mutex> L(Languages.Lock());
        for (const QString& Raw : Detected) {
            const QString Code = Raw.trimmed();
            if (Code.compare(Target, Qt::CaseInsensitive) == 0 || LanguageIsNever(Never, Code)) continue;
            TATLanguage* Language = LanguageOfCode(Languages, Code);
            if (!Language || TranslateCB->findData(Language->ID()) >= 0) continue;
            if (!Hidden) TranslatePan->show();
            TranslateCB->addItem(Language->NatNameOn(UILang), Language->ID());
        }
        // Then every other language, by its name in the user-interface language.
        std::vector<TATLanguage*> Sorted;
        for (const auto& Language : Languages.List()) Sorted.push_back(Language.get());
        std::sort(Sorted.begin(), Sorted.end(), [&](TATLanguage* A, TATLanguage* B) {
            return QString::compare(A->NatNameOn(UILang), B->NatNameOn(UILang), Qt::CaseSensitive) < 0;
        });
        for (TATLanguage* Language : Sorted)
            if (TranslateCB->findData(Language->ID()) < 0) TranslateCB->addItem(Language->NatNameOn(UILang), Language->ID());
    }
    TranslateCB->setCurrentIndex(TranslateCB->count() ? 0 : -1);
    TranslateCB->setUpdatesEnabled(true);
    TranslateCBChange();
}

QString TMessageForm::TranslateCBCode() const {
    return TranslateCB ? TranslateCB->currentData().toString() : QString();
}

void TMessageForm::TranslateCBChange() {
    TranslateNeverBtn->setText(Format(GetLangStr(1668), {TranslateCB->currentText()}));
}

void TMessageForm::TranslateBtnClick() {
    if (!FMessage) return;
    if (TranslateBtn->text() == GetLangStr(1667)) {
        FMessage->CurrTranslationFrom.clear();
        LoadMessage();
        return;
    }
    const QString From = TranslateCBCode();
    const QString To = GetTranslateToLanguage();
    if (From.isEmpty()) return;
    // The state shown now (the detected languages) is kept before the
    // stored translations are read back with it.
    FMessage->StoreTranslations();
    FMessage->LoadTranslations();
    if (FMessage->HasTranslation(From, To)) {
        FMessage->CurrTranslationFrom = From;
        FMessage->CurrTranslationTo = To;
        LoadMessage();
        return;
    }
    if (OfflineMode.load()) {
        IMainWindow* Main = ShellMainWindow();
        if (!Main || !Main->CheckOnline(this, false)) return;
        if (OfflineMode.load()) return;
    }
    const bool TextView = TextMem->isVisible();
    const QString Body = TextView ? FMessage->GetBodyText() : FMessage->GetBodyHTML();
    QPointer<TMessageForm> Self(this);
    TATranslateThread::Create(
        [Self](TATJob* Sender) {
            if (!Self) return;
            try {
                Self->TranslatingDone(Sender);
            } catch (...) {
                LogCurrentException();
            }
        },
        Body, From, To, !TextView, FMessage->idItem());
}

void TMessageForm::TranslatingDone(TATJob* Sender) {
    if (!IsOpenReader(this)) return;
    auto* Job = dynamic_cast<TATranslateThread*>(Sender);
    if (!Job || !FMessage || Job->idMessage() != FMessage->idItem()) return;
    // An empty answer is a failed request: nothing to keep.
    if (Job->Result().isEmpty()) return;
    FMessage->PutTranslation(Job->TranslateFrom(), Job->TranslateTo(), Job->Result());
    LoadMessage();
}

void TMessageForm::TranslatingDone(TMessage* Sender) {
    if (!IsOpenReader(this) || !Sender || Sender != FMessage) return;
    if (Sender->CurrTranslationFrom.isEmpty() || Sender->CurrTranslationTo.isEmpty()) return;
    TranslateBtn->setText(GetLangStr(1667));
    TranslateCB->hide();
    TranslateNeverBtn->hide();
    QString Name = Sender->CurrTranslationFrom;
    {
        TTranslatorLanguages& Languages = TranslatorLanguages();
        std::lock_guard<std::mutex> L(Languages.Lock());
        // A code the list does not know (it could not be fetched) is named by itself.
        if (TATLanguage* Language = LanguageOfCode(Languages, Sender->CurrTranslationFrom))
            Name = Language->NatNameOn(UILanguageCode());
    }
    TranslateLab->setText(Format(GetLangStr(1666), {Name}));
    if (!Sender->TransIsHidden) TranslatePan->show();
}

void TMessageForm::TranslateCloseBtnClick() {
    if (FMessage) FMessage->TransIsHidden = true;
    TranslatePan->hide();
}

void TMessageForm::TranslateNeverBtnClick() {
    const QString Code = TranslateCBCode();
    if (!Code.isEmpty()) {
        QString Never = Settings::Mail::TranslationNever.Get();
        if (!LanguageIsNever(Never, Code)) {
            if (!Never.isEmpty()) Never += u',';
            Settings::Mail::TranslationNever = Never + Code;
        }
    }
    TranslatePan->hide();
}

void TMessageForm::TranslateSettBtnClick() { ShowOptionsDialog(QStringLiteral("TranslationTS")); }

void TMessageForm::TranslatePBPaint() {
    TImageList* Buttons = MainImageList(TMainImageList::ButtonsIL);
    if (!Buttons || TranslateImage >= Buttons->Count()) return;
    const QPixmap Picture = Buttons->Pixmap(TranslateImage);
    QPainter P(TranslatePB);
    P.drawPixmap((TranslatePB->width() - Picture.width()) / 2, (TranslatePB->height() - Picture.height()) / 2, Picture);
}
