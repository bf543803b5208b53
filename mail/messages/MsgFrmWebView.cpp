// The reader's browser-engine view: made on the first HTML display, its
// events, find and zoom.
#include "core/settings/ActionLog.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/EmailAddress.h"
#include "mail/messages/MsgFrm.h"
#include "mail/messages/WebBrowser.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MailWebView.h"
#include "mail/window/MessagePrintDocument.h"
#include "mail/model/Message.h"
#include "modules/frames/AttachmFrame2.h"
#include "ui/foundation/WebView.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include <QAction>
#include <QEventLoop>
#include <QPrinter>
#include <QSaveFile>
#include <QBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <cmath>

// Asks for the container's own hide flag and not for real visibility, so the answer stays true
// while the form is minimised. An engine view that exists but has not passed the zero timer in
// CreateReaderWebView still counts as not shown, and printing and PDF output refuse to start then.
bool TMessageForm::WebViewShown() const {
    return HTML2 && FHTML2Created && HTML2WindowParent && !HTML2WindowParent->isHidden();
}

// True means that the view exists, not that it can display yet: FHTML2Created is set later, from
// the event loop. A call after a failure is allowed and reuses the container that already sits in
// the layout.
bool TMessageForm::CreateReaderWebView() {
    if (HTML2) return true;
    if (!WebViewAvailable()) return false;
    if (!HTML2WindowParent) {
        HTML2WindowParent = new QWidget(HTML->parentWidget());
        HTML2WindowParent->setObjectName(QStringLiteral("HTML2WindowParent"));
        auto* Layout = new QVBoxLayout(HTML2WindowParent);
        Layout->setContentsMargins(0, 0, 0, 0);
        // Directly behind HTML and with a stretch of 1, so the container takes over HTML's place
        // once HTML2DOMContentLoaded hides one and shows the other.
        if (auto* Text = qobject_cast<QBoxLayout*>(HTML->parentWidget()->layout()))
            Text->insertWidget(Text->indexOf(HTML) + 1, HTML2WindowParent, 1);
        HTML2WindowParent->hide();
    }
    // The attachments are passed as a function, so the frame is looked up at each call; null means
    // there is no frame at that moment.
    HTML2 = CreateMailWebView(HTML2WindowParent, FWebRule, [this]() -> TAttachmentList* {
        return AttachmFilesFrame1 ? AttachmFilesFrame1->GetAttachments() : nullptr;
    });
    if (!HTML2) return false;
    HTML2->setObjectName(QStringLiteral("HTML2"));
    HTML2WindowParent->layout()->addWidget(HTML2);
    HTML2->SetDarkMode(IsDarkTheme());
    HTML2->OnLoaded = [this](bool Ok) { HTML2DOMContentLoaded(Ok); };
    HTML2->OnKey = [this](int Key, Qt::KeyboardModifiers Modifiers) { HTML2Key(Key, Modifiers); };
    HTML2->OnStatusText = [this](const QString& Text) {
        if (Text.isEmpty()) StatusBar1->clearMessage();
        else StatusBar1->showMessage(Text);
    };
    // The setting is a whole percentage with a floor of 40: a factor of 1.25 is stored as 125, and
    // 0.3 gives 30 and is stored as 40. A factor of 0 has to be dropped first, or the floor would
    // turn it into a real zoom of 40.
    HTML2->OnZoomChanged = [this](double Factor) {
        if (Factor == 0) return;
        Settings::Layout::MailZoomScale = std::max(40, int(std::lround(Factor * 100)));
        // The mail preview follows.
        ApplyZoom();
    };
    HTML2->OnContextMenu = [this](const TWebViewContext& Context) { HTML2ContextMenuRequested(Context); };
    // Created: the display runs again, now in the engine.
    QPointer<TMessageForm> Self(this);
    // The zero delay lets the current call return first, so ShowBodyTimerTimer is not entered from
    // inside it.
    QTimer::singleShot(0, this, [Self] {
        if (!Self) return;
        Self->FHTML2Created = true;
        Self->ShowBodyTimerTimer();
    });
    return true;
}

// Swaps the views only when the load has ended, so HTML keeps its place until then. A failed load
// is logged and the swap still happens. While TextMem is visible nothing changes, because a late
// load must not cover the text view.
void TMessageForm::HTML2DOMContentLoaded(bool Ok) {
    if (!Ok) AddLog(QStringLiteral("Reader: the web view did not load the message"));
    if (TextMem->isVisible()) return;
    HTML->hide();
    HTML2WindowParent->show();
    HTML2->show();
    ApplyZoom();
    FHasHiddenImagesResult = false;
    ++FWebViewLoads;
}

// Codes 18, 27 and 114 act whatever modifiers are held, while 'F', 107 and 109 need Control and
// nothing else: Ctrl+Shift+F does nothing here.
void TMessageForm::HTML2Key(int Key, Qt::KeyboardModifiers Modifiers) {
    if (Key == 18) {
        activateWindow();
        setFocus();
    } else if (Key == 27) {
        close();
    } else if (Key == 'F' && Modifiers == Qt::ControlModifier) {
        WebViewFind(false);
    } else if (Key == 114) {
        // With no search text kept yet, there is nothing to repeat and the prompt comes up
        // instead.
        WebViewFind(!FWebFindText.isEmpty());
    } else if (Key == 107 && Modifiers == Qt::ControlModifier) {
        ZoomInMIClick();
    } else if (Key == 109 && Modifiers == Qt::ControlModifier) {
        ZoomOutMIClick();
    }
}

// The answer arrives through a callback: FWebFindFound is -1 while the search runs, then 1 or 0.
// The prompt edits a copy, so a cancelled or empty input leaves the last text and result as they
// were.
void TMessageForm::WebViewFind(bool Again) {
    if (!Again) {
        QString Text = FWebFindText;
        if (!InputFindText(this, Text) || Text.isEmpty()) return;
        FWebFindText = Text;
    }
    FWebFindFound = -1;
    QPointer<TMessageForm> Self(this);
    HTML2->FindText(FWebFindText, false, [Self](bool Found) {
        if (Self) Self->FWebFindFound = Found ? 1 : 0;
    });
}

void TMessageForm::HTML2ContextMenuRequested(const TWebViewContext& Context) {
    // The URL and picture path are kept in members because the menu's actions run after this
    // method has ended.
    FCurURL = Context.LinkURL;
    if (FCurURL.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) FCurURL = FCurURL.mid(7);
    // The address items and the copy-link item exclude each other; without a link all of them are
    // hidden.
    const bool Address = !FCurURL.isEmpty() && IsPlainEmail(FCurURL);
    CopyLinkMI->setVisible(!FCurURL.isEmpty() && !Address);
    for (QAction* A : {AddAdrMI, ComposeMailMI, CopyEmailMI}) A->setVisible(Address);
    FCurImgElement = -1;
    FCurImagePath = Context.ImageURL;
    const bool Blocked = FCurImagePath.startsWith(QLatin1String("about:"));
    ShowImageMI->setVisible(false);
    ShowAllImagesMI->setVisible(FHasHiddenImages);
    if (Blocked) {
        // The engine names a blocked picture "about:blank": the page tells
        // its real source, and the menu opens with the answer.
        QPointer<TMessageForm> Self(this);
        // Copied because Context is only a reference and the script's answer may come after this
        // method has returned.
        const QPoint Pos = Context.Pos;
        HTML2->RunScript(QStringLiteral("getEl(%1,%2)").arg(Pos.x()).arg(Pos.y()), [Self, Pos](const QVariant& Result) {
            if (!Self) return;
            Self->FCurImagePath = Result.toString();
            Self->ShowImageMI->setVisible(Self->FCurImagePath.startsWith(DisabledImagePrefix));
            Self->CopyImageMI->setVisible(false);
            Self->SavePictMI->setVisible(false);
            Self->SaveBkgrMI->setVisible(false);
            Self->CopyMI->setEnabled(Self->HTML2->HasSelection());
            Self->EditPM->popup(Self->HTML2->mapToGlobal(Pos));
        });
        return;
    }
    // A picture that is neither an attachment nor a web address gets no copy and save items.
    const bool Picture = PictureAttachment(FCurImagePath) ||
                         FCurImagePath.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                         FCurImagePath.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    CopyImageMI->setVisible(Picture);
    SavePictMI->setVisible(Picture);
    SaveBkgrMI->setVisible(false);
    CopyMI->setEnabled(Context.HasSelection);
    EditPM->popup(HTML2->mapToGlobal(Context.Pos));
}

// True means that the print job was started, not that it succeeded; a failure shows up only in the
// log. False means no page is shown or no printer was chosen.
bool TMessageForm::PrintShownPage(bool WithDialog) {
    if (!WebViewShown()) return false;
    // The printer lives until the engine has laid the pages out on it.
    auto Printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (FMessage) Printer->setDocName(FMessage->GetSubject());
    if (WithDialog ? !MessagePrinting::PrintDialog()(this, *Printer) : !MessagePrinting::DefaultPrinter()(*Printer))
        return false;
    // Counted only after the printer is settled, so each increment is matched by the decrement in
    // the callback.
    ++FPrintsRunning;
    QPointer<TMessageForm> Self(this);
    HTML2->Print(Printer.get(), [Printer, Self](bool Ok) mutable {
        if (!Ok) AddLog(QStringLiteral("Print failed: ") + Printer->docName());
        // The printer's end writes the last of the file.
        Printer.reset();
        if (Self) --Self->FPrintsRunning;
    });
    return true;
}

// Turns the engine's callback into a blocking call by running a local event loop, so other events
// are still handled during the wait. False means no page or no PDF, while a failed write throws.
bool TMessageForm::SaveShownPagePDF(const QString& FileName) {
    if (!WebViewShown()) return false;
    QByteArray Pdf;
    bool Done = false;
    QEventLoop Loop;
    // Pdf and Done are locals captured by reference. An answer that comes after the timeout finds
    // this pointer null and leaves them alone.
    QPointer<QEventLoop> Waiting(&Loop);
    HTML2->PrintToPdf([&Pdf, &Done, Waiting](const QByteArray& Bytes) {
        if (!Waiting) return;
        Pdf = Bytes;
        Done = true;
        Waiting->quit();
    });
    // The engine answers on this thread; a hang ends the wait.
    QTimer::singleShot(120000, &Loop, &QEventLoop::quit);
    // If the engine answered inside PrintToPdf, the quit came before the loop ran and had no
    // effect; entering the loop now would wait out the full two minutes.
    if (!Done) Loop.exec();
    if (Pdf.isEmpty()) {
        AddLog(QStringLiteral("Reader: the page gave no PDF: ") + FileName);
        return false;
    }
    // The data goes to a temporary file that replaces the target at commit, so a failed write
    // leaves an existing file intact.
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly) || File.write(Pdf) != Pdf.size() || !File.commit())
        throw EVexaError(File.errorString() + QStringLiteral("\r\n") + FileName);
    return true;
}
