// The translation bar above the shown message: offered when the detected
// language is not the user's, it translates through the translation client
// and switches back to the untranslated text; detections and translations
// are kept with the message.

#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsMail.h"
#include "core/platform/FormatText.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/web/AzureTranslate.h"
#include "mail/model/Message.h"
#include "mail/window/MailFrm.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/PaintBox.h"
#include "ui/shell/MainWindow.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

namespace {

QString UILanguageID() {
    return CurrentLanguageFile.isEmpty() ? QStringLiteral("en") : LanguageOfUIFile(CurrentLanguageFile);
}

// A translation language as the bar lists it.
struct TLanguageEntry {
    QString Name; // in the user's language, else its English name
    QString Code;
};

// The translator's languages, copied under the list's lock (the objects
// may be replaced by a refresh) and sorted by their names.
std::vector<TLanguageEntry> LanguageSnapshot() {
    const QString ui = UILanguageID();
    std::vector<TLanguageEntry> out;
    {
        TTranslatorLanguages& languages = TranslatorLanguages();
        std::lock_guard lock(languages.Lock());
        for (const auto& language : languages.List()) {
            const QString name = language->NatNameOn(ui);
            out.push_back({name.isEmpty() ? language->Name() : name, language->ID()});
        }
    }
    std::sort(out.begin(), out.end(), [](const TLanguageEntry& A, const TLanguageEntry& B) { return A.Name < B.Name; });
    return out;
}

// Whether Code is one of the comma-separated codes of the never list; whole
// codes only ("zh-Hant" listed does not hold back "zh"), any case.
bool InNeverList(const QString& Code) {
    for (const QString& listed : Settings::Mail::TranslationNever.Get().split(u',', Qt::SkipEmptyParts))
        if (listed.trimmed().compare(Code.trimmed(), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QToolButton* LinkButton(QWidget* Parent, const char* Name) {
    auto* b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, p.color(QPalette::Link));
    b->setPalette(p);
    return b;
}

// Keeps its line at the foot of the panel it watches, one pixel high.
class TBottomLine : public QObject {
public:
    explicit TBottomLine(QWidget* Line) : QObject(Line), FLine(Line) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Resize || Event->type() == QEvent::Show) {
            auto* panel = static_cast<QWidget*>(Watched);
            FLine->setGeometry(0, panel->height() - 1, panel->width(), 1);
            FLine->raise();
        }
        return false;
    }

private:
    QWidget* FLine;
};

} // namespace

bool TMailForm::TranslationNeverListed(const QString& Code) { return InNeverList(Code); }

bool TMailForm::TranslatedStateShown() const {
    return TranslateBtn && TranslateBtn->text() == GetLangStr(1667);
}

void TMailForm::CreateTranslateBar() {
    auto* row = static_cast<QHBoxLayout*>(TranslatePan->layout());
    TranslatePB = new TPaintBox(TranslatePan, "TranslatePB", [this](QPainter& Canvas) { TranslatePBPaint(Canvas); },
                                nullptr);
    TranslatePB->setCursor(Qt::ArrowCursor);
    TranslatePB->setFixedWidth(ScaleByDPI(22));
    row->insertWidget(0, TranslatePB);
    // The combo and the never link follow the label; settings and close at the end.
    row->removeWidget(TranslateCB);
    row->insertWidget(row->indexOf(TranslateLab) + 1, TranslateCB);
    TranslateCB->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    TranslateSettBtn = LinkButton(TranslatePan, "TranslateSettBtn");
    TranslateSettBtn->setProperty("Tag", 1665);
    TranslateSettBtn->setText(GetLangStr(1665));
    row->addWidget(TranslateSettBtn);
    TranslateCloseBtn = new QToolButton(TranslatePan);
    TranslateCloseBtn->setObjectName(QStringLiteral("TranslateCloseBtn"));
    TranslateCloseBtn->setAutoRaise(true);
    TranslateCloseBtn->setIcon(TranslatePan->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    row->addWidget(TranslateCloseBtn);
    for (QToolButton* b : {TranslateBtn, TranslateNeverBtn}) {
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
    }
    // The bar's bottom line in the scroll-bar colour, kept at its foot.
    TranslateLinePan = new QWidget(TranslatePan);
    TranslateLinePan->setObjectName(QStringLiteral("TranslateLinePan"));
    TranslateLinePan->setAutoFillBackground(true);
    TranslateLinePan->setBackgroundRole(QPalette::Mid);
    TranslatePan->installEventFilter(new TBottomLine(TranslateLinePan));
    QObject::connect(TranslateBtn, &QToolButton::clicked, this, [this] { TranslateBtnClick(); });
    QObject::connect(TranslateNeverBtn, &QToolButton::clicked, this, [this] { TranslateNeverBtnClick(); });
    QObject::connect(TranslateSettBtn, &QToolButton::clicked, this, [this] { TranslateSettBtnClick(); });
    QObject::connect(TranslateCloseBtn, &QToolButton::clicked, this, [this] { TranslateCloseBtnClick(); });
    QObject::connect(TranslateCB, &QComboBox::currentIndexChanged, this, [this] { TranslateCBChange(); });
}

void TMailForm::TranslatePBPaint(QPainter& Canvas) {
    TImageList* buttons = MainImageList(TMainImageList::ButtonsIL);
    if (!buttons || buttons->Count() <= 74) return;
    const QPixmap image = buttons->Pixmap(74);
    const QSize size = image.deviceIndependentSize().toSize();
    const QRect r = TranslatePB->rect();
    Canvas.drawPixmap(r.x() + (r.width() - size.width()) / 2, r.y() + (r.height() - size.height()) / 2, image);
}

void TMailForm::ReshowTranslated() {
    ShowFocusedMessage(true);
}

void TMailForm::ShowTranslationState(TMessage& Message) {
    TranslationDone(nullptr);
    (void)Message;
}

void TMailForm::OfferTranslation(TMessage& Message) {
    LangDetectingDone(nullptr, &Message);
    if (FTranslateOnUpdate) TranslateBtnClick();
}

void TMailForm::TranslationDetected(TATJob* Sender) {
    if (Sender && Sender->idMessage() == FLangDetectingID) FLangDetectingID = 0;
    LangDetectingDone(Sender, nullptr);
}

namespace {
// The languages found for a message that is not the shown one when the
// answer comes (the list was being rebuilt, or the user moved on): kept with
// the message all the same, or its next showing would send its text again.
void MailStoreDetectedLanguages(qint64 idMessage, const QString& Languages) {
    TDatabase* db = MainDatabase();
    if (!db || idMessage == 0 || Languages.isEmpty()) return;
    TMessageList list(*db);
    list.Load(QString::number(idMessage));
    TMessage* message = list.FindMessage(idMessage);
    if (!message) return;
    message->LoadTranslations();
    if (!message->DetectedLangs.isEmpty()) return;
    message->DetectedLangs = Languages;
    message->StoreTranslations();
}
} // namespace

void TMailForm::LangDetectingDone(TATJob* Source, TMessage* Message) {
    TMessage* focused = GetFocusedMessage();
    if (Source && (!focused || Source->idMessage() != focused->idItem())) {
        MailStoreDetectedLanguages(Source->idMessage(), Source->Result());
        return;
    }
    if (!focused) return;
    QString codes;
    if (Source) {
        focused->DetectedLangs = Source->Result();
        focused->StoreTranslations();
        codes = focused->DetectedLangs;
    } else if (Message) {
        if (Message != focused) return;
        codes = Message->DetectedLangs;
    }
    const QStringList detected = codes.split(u',', Qt::SkipEmptyParts);
    if (detected.isEmpty()) return;
    const QString target = GetTranslateToLanguage();
    // The languages with their names in the user's language, taken under
    // the list's lock and sorted by those names (ordinal).
    std::vector<TLanguageEntry> languages = LanguageSnapshot();
    const QSignalBlocker blocker(TranslateCB);
    TranslateCB->clear();
    for (const QString& raw : detected) {
        const QString code = raw.trimmed();
        if (code.compare(target, Qt::CaseInsensitive) == 0 || InNeverList(code)) continue;
        const auto known = std::find_if(languages.begin(), languages.end(), [&](const TLanguageEntry& L) {
            return L.Code.compare(code, Qt::CaseInsensitive) == 0;
        });
        if (known == languages.end() || TranslateCB->findData(known->Code) >= 0) continue;
        if (!focused->TransIsHidden) TranslatePan->setVisible(true);
        TranslateCB->addItem(known->Name, known->Code);
    }
    // Then every other language in that order.
    for (const TLanguageEntry& language : languages)
        if (TranslateCB->findData(language.Code) < 0) TranslateCB->addItem(language.Name, language.Code);
    TranslateCB->setCurrentIndex(TranslateCB->count() > 0 ? 0 : -1);
    TranslateCBChange();
}

void TMailForm::TranslateBtnClick() {
    TMessage* focused = GetFocusedMessage();
    if (!focused) return;
    if (TranslatedStateShown()) {
        focused->CurrTranslationFrom.clear();
        focused->CurrTranslationTo.clear();
        focused->StoreTranslations();
        ReshowTranslated();
        return;
    }
    const QString from = TranslateCB->currentData().toString();
    const QString to = GetTranslateToLanguage();
    if (from.isEmpty()) return;
    focused->LoadTranslations();
    if (focused->HasTranslation(from, to) && !focused->Translation(from, to).isEmpty()) {
        focused->CurrTranslationFrom = from;
        focused->CurrTranslationTo = to;
        focused->StoreTranslations();
        ReshowTranslated();
        return;
    }
    if (!OfflineMode) {
        const bool html = TextMem->isHidden();
        QPointer<TMailForm> self(this);
        TATranslateThread::Create(
            [self](TATJob* Job) {
                if (self) self->TranslationDone(Job);
            },
            html ? focused->GetBodyHTML() : focused->GetBodyText(), from, to, html, focused->idItem());
        return;
    }
    if (auto* main = ShellMainWindow(); main && main->CheckOnline(this, false)) FTranslateOnUpdate = true;
}

void TMailForm::TranslationDone(TATJob* Job) {
    TMessage* focused = GetFocusedMessage();
    if (!focused) return;
    if (Job) {
        auto* job = dynamic_cast<TATranslateThread*>(Job);
        if (!job || job->idMessage() != focused->idItem()) return;
        // A failed translation comes back empty: the message stays as it is.
        if (job->Result().isEmpty()) {
            AddLog(QStringLiteral("Translation of message %1 from %2 to %3 gave no text")
                       .arg(focused->idItem())
                       .arg(job->TranslateFrom(), job->TranslateTo()));
            return;
        }
        focused->PutTranslation(job->TranslateFrom(), job->TranslateTo(), job->Result());
        focused->StoreTranslations();
        ReshowTranslated();
        return;
    }
    if (focused->CurrTranslationFrom.isEmpty() || focused->CurrTranslationTo.isEmpty()) return;
    if (focused->CurrTranslationTo.compare(GetTranslateToLanguage(), Qt::CaseInsensitive) != 0) {
        // The target changed since: shown again untranslated, which offers
        // the bar again.
        focused->CurrTranslationFrom.clear();
        focused->CurrTranslationTo.clear();
        focused->StoreTranslations();
        ReshowTranslated();
        return;
    }
    TranslateBtn->setText(GetLangStr(1667));
    TranslateCB->setVisible(false);
    TranslateNeverBtn->setVisible(false);
    QString name = focused->CurrTranslationFrom;
    for (const TLanguageEntry& language : LanguageSnapshot())
        if (language.Code.compare(focused->CurrTranslationFrom, Qt::CaseInsensitive) == 0) name = language.Name;
    TranslateLab->setText(Format(GetLangStr(1666), {name}));
    if (!focused->TransIsHidden) TranslatePan->setVisible(true);
}

void TMailForm::TranslateCBChange() {
    TranslateNeverBtn->setText(Format(GetLangStr(1668), {TranslateCB->currentText()}));
}

void TMailForm::TranslateNeverBtnClick() {
    const QString code = TranslateCB->currentData().toString();
    if (!code.isEmpty() && !InNeverList(code)) {
        const QString never = Settings::Mail::TranslationNever.Get();
        Settings::Mail::TranslationNever = never.isEmpty() ? code : never + u',' + code;
    }
    TranslatePan->setVisible(false);
}

void TMailForm::TranslateCloseBtnClick() {
    if (TMessage* focused = GetFocusedMessage()) {
        focused->TransIsHidden = true;
        focused->StoreTranslations();
    }
    TranslatePan->setVisible(false);
}

void TMailForm::TranslateSettBtnClick() {
    ShowOptionsDialog(QStringLiteral("TranslationTS"));
}
