// What the preview's views do with the user's zoom, copy and select-all:
// the zoom percentage of the mail views with its bounds, the text view's
// styles at that percentage, Ctrl and the wheel over the text view.
#include "mail/window/MailFrm.h"

#include "mail/window/MailBrowser.h"

#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/MailHTML.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QLabel>
#include <QMouseEvent>
#include <QTextFragment>
#include <QTextFormat>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>
#include <cmath>

namespace {

QAction* NewInputAction(QObject* Parent, const char* Name, int TextID, const QKeySequence& Key) {
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromLatin1(Name));
    SetTag(a, -TextID);
    a->setText(GetLangStr(TextID));
    if (!Key.isEmpty()) a->setShortcut(Key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    return a;
}

// Ctrl and the wheel over the text view's viewport.
class TTextMemWheelFilter : public QObject {
public:
    TTextMemWheelFilter(TMailForm* Form, QObject* Parent) : QObject(Parent), FForm(Form) {}

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        return Event->type() == QEvent::Wheel && FForm->TextMemWheel(static_cast<QWheelEvent*>(Event));
    }

private:
    TMailForm* FForm;
};

int RoundHalfEven(double Value) {
    return int(std::nearbyint(Value));
}

} // namespace

void TMailForm::CreatePreviewInputCommands() {
    ZoomSMI = new QMenu(GetLangStr(3515), this);
    ZoomSMI->setObjectName(QStringLiteral("ZoomSMI"));
    SetTag(ZoomSMI->menuAction(), -3515);
    ZoomInMI = NewInputAction(ZoomSMI, "ZoomInMI", 3502, QKeySequence(Qt::CTRL | Qt::Key_Plus));
    ZoomOutMI = NewInputAction(ZoomSMI, "ZoomOutMI", 3503, QKeySequence(Qt::CTRL | Qt::Key_Minus));
    ZoomResetMI = NewInputAction(ZoomSMI, "ZoomResetMI", 58, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0));
    ZoomSMI->addActions({ZoomInMI, ZoomOutMI, ZoomResetMI});
    ViewMenu->addMenu(ZoomSMI);
    QObject::connect(ZoomInMI, &QAction::triggered, this, [this] { ZoomInMIClick(); });
    QObject::connect(ZoomOutMI, &QAction::triggered, this, [this] { ZoomOutMIClick(); });
    QObject::connect(ZoomResetMI, &QAction::triggered, this, [this] { ZoomResetMIClick(); });
    CopyText = NewInputAction(ActionList1, "CopyText", 114, QKeySequence(Qt::CTRL | Qt::Key_C));
    SelectAllTextMI = NewInputAction(ActionList1, "SelectAllTextMI", 116, QKeySequence());
    QObject::connect(CopyText, &QAction::triggered, this, [this] { CopyTextExecute(); });
    QObject::connect(SelectAllTextMI, &QAction::triggered, this, [this] { SelectAllTextMIClick(); });
    for (QWidget* view : {static_cast<QWidget*>(TextMem), static_cast<QWidget*>(HTML)})
        if (view) view->addActions({CopyText, SelectAllTextMI});
    QObject::connect(EditMenu, &QMenu::aboutToShow, this, [this] { CopyTextUpdate(); });
    EditMenu->addAction(CopyText);
    EditMenu->addAction(SelectAllTextMI);
    TextMem->viewport()->installEventFilter(new TTextMemWheelFilter(this, TextMem));
    for (QTextBrowser* view : {TextMem, static_cast<QTextBrowser*>(HTML)})
        if (view) QObject::connect(view, &QTextEdit::copyAvailable, this, [this] { CopyTextUpdate(); });
    CopyTextUpdate();
    CreatePictureCommands();
}

// ---- Blocked pictures -------------------------------------------------------------------------

namespace {

// A click on the bar (or its label) opens its menu.
class TShowImagesClick : public QObject {
public:
    explicit TShowImagesClick(TMailForm* Form) : QObject(Form), FForm(Form) {}
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() != QEvent::MouseButtonRelease) return false;
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() != Qt::LeftButton) return false;
        FForm->ShowImagesPanClick(mouse->globalPosition().toPoint());
        return true;
    }

private:
    TMailForm* FForm;
};

} // namespace

void TMailForm::CreatePictureCommands() {
    if (!ShowImagesPM || ShowImNowMI) return;
    ShowImNowMI = NewInputAction(ShowImagesPM, "ShowImNowMI", 6117, QKeySequence());
    ShowImThisMI = NewInputAction(ShowImagesPM, "ShowImThisMI", 6118, QKeySequence());
    ShowImAlwaysMI = NewInputAction(ShowImagesPM, "ShowImAlwaysMI", 6119, QKeySequence());
    ShowImagesPM->addActions({ShowImNowMI, ShowImThisMI, ShowImAlwaysMI});
    QObject::connect(ShowImNowMI, &QAction::triggered, this, [this] { ShowAllImagesMIClick(); });
    QObject::connect(ShowImThisMI, &QAction::triggered, this, [this] { ShowImThisMIClick(); });
    QObject::connect(ShowImAlwaysMI, &QAction::triggered, this, [this] { ShowImAlwaysMIClick(); });
    auto* click = new TShowImagesClick(this);
    for (QWidget* w : {ShowImagesPan, static_cast<QWidget*>(ShowImagesLab)})
        if (w) {
            w->installEventFilter(click);
            w->setCursor(Qt::PointingHandCursor);
        }
    if (ShowImagesLab) ShowImagesLab->setText(GetLangStr(6116));
}

void TMailForm::ShowImagesPanClick(const QPoint& GlobalPos) {
    if (IMainWindow* main = ShellMainWindow(); main && !main->CheckOnline(this, false)) return;
    if (ShowImagesPopupHook) ShowImagesPopupHook(ShowImagesPM);
    else ShowImagesPM->popup(GlobalPos);
}

void TMailForm::ShowAllImagesMIClick() {
    if (HTML && HTML->document()) {
        // The browser fetches remote pictures from now on.
        HTML->FBlockRemote = false;
        // Each picture on its own: one that fails leaves the others shown.
        QTextDocument& document = *HTML->document();
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                QTextImageFormat image = fragment.charFormat().toImageFormat();
                if (!fragment.charFormat().isImageFormat() || !image.name().startsWith(DisabledImagePrefix)) continue;
                try {
                    image.setName(image.name().mid(DisabledImagePrefix.size()));
                    QTextCursor c(&document);
                    c.setPosition(fragment.position());
                    c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                    c.setCharFormat(image);
                } catch (const std::exception& E) {
                    AddLog(QStringLiteral("Show picture: ") + QString::fromUtf8(E.what()));
                }
            }
    }
    if (ShowImagesPan) ShowImagesPan->hide();
    FHasHiddenImages = false;
    // The message keeps its pictures when it is shown again.
    if (TMessage* message = GetFocusedMessage()) AllowRemoteImages(message->GetMessageID());
}

void TMailForm::ShowImThisMIClick() {
    TMessage* message = GetFocusedMessage();
    if (!message) return;
    if (!Settings::Contacts::CollectEmails.Get()) {
        if (ShowMessageBoxOwned(this, GetLangStr(6120), GetLangStr(81), MB_OKCANCEL | MB_ICONWARNING) != IDOK) return;
    }
    Settings::Contacts::CollectEmails = true;
    Settings::Mail::ImagesCollected = true;
    TMailAccount* account = GetSelectedAccount(false);
    TEMailAddressItem sender;
    sender.Address = message->GetFromAddress();
    sender.Name = message->GetFrom();
    if (account && !sender.Address.isEmpty()) AddAddressToGroup(qint32(account->GetidAccount()), sender);
    ShowAllImagesMIClick();
}

void TMailForm::ShowImAlwaysMIClick() {
    Settings::Mail::ImagesCollected = false;
    Settings::Mail::DontDownloadImages = false;
    ShowAllImagesMIClick();
}

int TMailForm::ZoomedIn(int Percent) { return std::min(1000, RoundHalfEven(Percent * 1.25)); }

int TMailForm::ZoomedOut(int Percent) { return std::max(40, RoundHalfEven(Percent / 1.25)); }

void TMailForm::ZoomInMIClick() {
    Settings::Layout::MailZoomScale = ZoomedIn(Settings::Layout::MailZoomScale.Get());
    ApplyMailZoom();
}

void TMailForm::ZoomOutMIClick() {
    Settings::Layout::MailZoomScale = ZoomedOut(Settings::Layout::MailZoomScale.Get());
    ApplyMailZoom();
}

void TMailForm::ZoomResetMIClick() {
    Settings::Layout::MailZoomScale = 100;
    ApplyMailZoom();
}

void TMailForm::TakeOverBrowserZoom() {
    if (TextMem && TextMem->isVisible()) return;
    if (HTML && HTML->isVisible() && HTML->GetCurrentScale() != 0)
        Settings::Layout::MailZoomScale = std::max(40, HTML->GetCurrentScale());
}

void TMailForm::ZoomRichView(int Percent) {
    if (!TextMem) return;
    const int size = std::max(1, RoundHalfEven(double(Percent) * Settings::Layout::FontSize.Get() / 100.0));
    const int spacing = size + size / 10;
    QTextDocument* doc = TextMem->document();
    bool same = true;
    for (QTextBlock b = doc->begin(); b.isValid() && same; b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        if (bf.lineHeightType() != QTextBlockFormat::MinimumHeight || int(bf.lineHeight()) != spacing) same = false;
        for (auto it = b.begin(); !it.atEnd() && same; ++it)
            if (int(it.fragment().charFormat().fontPointSize()) != size) same = false;
    }
    if (same && !doc->isEmpty()) return;
    QTextCursor c(doc);
    c.select(QTextCursor::Document);
    QTextCharFormat cf;
    cf.setFontPointSize(size);
    c.mergeCharFormat(cf);
    QTextBlockFormat bf;
    bf.setLineHeight(spacing, QTextBlockFormat::MinimumHeight);
    c.mergeBlockFormat(bf);
    QFont f = doc->defaultFont();
    f.setPointSize(size);
    doc->setDefaultFont(f);
}

bool TMailForm::TextMemWheel(QWheelEvent* Event) {
    if (!(Event->modifiers() & Qt::ControlModifier)) return false;
    const int delta = Event->angleDelta().y();
    if (delta > 0) ZoomInMIClick();
    else if (delta < 0) ZoomOutMIClick();
    Event->accept();
    return true;
}

void TMailForm::CopyTextExecute() {
    if (TextMem && TextMem->hasFocus()) TextMem->copy();
    else if (HTML && HTML->hasFocus()) HTML->copy();
}

void TMailForm::CopyTextUpdate() {
    if (!CopyText) return;
    bool enabled = false;
    if (TextMem && TextMem->hasFocus()) enabled = TextMem->textCursor().hasSelection();
    else if (HTML && HTML->hasFocus()) enabled = HTML->textCursor().hasSelection();
    CopyText->setEnabled(enabled || FHasSelection);
}

void TMailForm::SelectAllTextMIClick() {
    if (TextMem && TextMem->hasFocus()) {
        TextMem->selectAll();
        TextMem->viewport()->update();
    } else if (HTML && HTML->hasFocus()) {
        HTML->selectAll();
    }
}
