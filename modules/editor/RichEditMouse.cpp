// The note editor under the mouse: cursor and hint over links and anchors,
// the copy-link command's visibility, the table being edited, wheel zoom and
// scrolling, and the drop-target overlays for dragged files.

#include "modules/editor/RichEditFrame.h"
#include "modules/editor/RVNoteEditorHooks.h"

#include "core/db/schema/Database.h"
#include "core/platform/richtext/RVContent.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/Startup.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/EditorAttachments.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/PopListForm.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QTextBlock>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextTable>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>

namespace {

// Watches the editor's viewport and turns its events into calls with plain values on the frame.
// Only a wheel event can be consumed; moves and drags still reach the editor, which needs them for
// selecting and dropping.
class TRichEditMouseFilter : public QObject {
public:
    explicit TRichEditMouseFilter(TRichEditFrame* Frame) : QObject(Frame), FFrame(Frame) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override {
        switch (E->type()) {
        case QEvent::Wheel: {
            auto* W = static_cast<QWheelEvent*>(E);
            if (FFrame->RichViewEditMouseWheel(W->angleDelta().y(), W->modifiers())) return true;
            break;
        }
        case QEvent::MouseMove: {
            auto* M = static_cast<QMouseEvent*>(E);
            FFrame->RichViewEditMouseMove(M->position().toPoint(), M->modifiers(), M->buttons());
            break;
        }
        case QEvent::DragEnter: {
            auto* D = static_cast<QDragEnterEvent*>(E);
            QStringList Files;
            // Addresses that are not local files are left out. The call is made even with an empty
            // list, since the frame may still have to make the page writable for dragged text.
            if (D->mimeData())
                for (const QUrl& U : D->mimeData()->urls())
                    if (U.isLocalFile()) Files << U.toLocalFile();
            FFrame->RichViewEditOleDragEnter(Files);
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(Watched, E);
    }

private:
    TRichEditFrame* FFrame;
};

// Under the default rounding mode halves go to the even neighbour: 12.5 gives 12 and 13.5 gives
// 14.
int RichEditMouseRound(double V) {
    return int(std::nearbyint(V));
}

} // namespace

// Creates CopyLink, which RichViewEditMouseMove uses unchecked, so this must run before the mouse
// is handled. The two menu entries are optional.
void TRichEditFrame::SetupMouse() {
    RichViewEdit->viewport()->installEventFilter(new TRichEditMouseFilter(this));
    // Without tracking, moves arrive only while a button is down, and hints and cursors would not
    // follow the mouse.
    RichViewEdit->viewport()->setMouseTracking(true);
    CopyLink = new QAction(GetLangStr(431), this);
    CopyLink->setObjectName(QStringLiteral("CopyLink"));
    CopyLink->setVisible(false);
    if (CopyLinkMI) {
        // The menu's entry is the action's.
        CopyLinkMI->setVisible(false);
        QObject::connect(CopyLink, &QAction::changed, CopyLinkMI, [this] { CopyLinkMI->setVisible(CopyLink->isVisible()); });
    }
    // Fires once per start; ZoomByWheel starts it again with each step.
    ScaleTimer->setSingleShot(true);
    QObject::connect(ScaleTimer, &QTimer::timeout, this, [this] { ScaleTimerTimer(); });
    QObject::connect(NumScrollTimer, &QTimer::timeout, this, [this] { NumScrollTimerTimer(); });
    if (FolowLinkMI) QObject::connect(FolowLinkMI, &QAction::triggered, this, [this] { FolowLinkMIClick(); });
    RichViewEdit->Hooks.ReadHyperlink = [this](QString& Target) { RichViewEditReadHyperlink(Target); };
    RichViewEdit->OnItemTextEdit = [this](const TRVItem& Item, const QString& OldText, const QString& NewText) {
        LinkTextEdited(Item, OldText, NewText);
    };
    RichViewEdit->Hooks.WriteHyperlink = [this](int Id, const TRVItemData& Item, TRVSaveFormat Format,
                                                QString& Target, QString& Extras) {
        RichViewEditWriteHyperlink(Id, Item, Format, Target, Extras);
    };
}

// Tells where the mouse is in the pane's own coordinates. The reference lets a caller put another
// function in place of the real cursor.
std::function<QPoint(QWidget*)>& TRichEditFrame::LinesPaneMouseProbe() {
    static std::function<QPoint(QWidget*)> Probe = [](QWidget* Pane) { return Pane->mapFromGlobal(QCursor::pos()); };
    return Probe;
}

// Opens a link's target. It can be replaced through the reference, in the same way as the mouse
// probe.
std::function<void(const QString&)>& TRichEditFrame::FollowLinkHook() {
    static std::function<void(const QString&)> Hook = [](const QString& Target) { OpenLink(Target); };
    return Hook;
}

// Scrolls while the mouse is above or below the line pane, faster the farther away it is. With a
// pane 400 high and the mouse at 435, D is 35 and the text moves 35 / 10 + 1 = 4 single steps
// down.
void TRichEditFrame::NumScrollTimerTimer() {
    const int Y = LinesPaneMouseProbe()(RVLinesPB).y();
    const int H = RVLinesPB->height();
    const int D = Y < 0 ? Y : Y > H ? Y - H : 0;
    if (D == 0) return;
    QScrollBar* S = RichViewEdit->verticalScrollBar();
    const int Steps = std::abs(D) / 10 + 1;
    S->setValue(S->value() + (D > 0 ? 1 : -1) * Steps * S->singleStep());
    // After scrolling, the drag goes on at the pane's edge on the mouse's side, so it takes in the
    // lines that have just come into view.
    RVLinesPBDragOver(D > 0 ? H - 1 : 0);
}

void TRichEditFrame::FolowLinkMIClick() {
    // The hosting window stores the note first, as when the editor is left.
    if (OnRichViewEditExit) OnRichViewEditExit();
    QString Target;
    // The link is read only after the exit handler has run. Without a link at the selection, or
    // with an empty target, nothing is opened.
    if (GetSelectedLink(RichViewEdit, Target) && !Target.isEmpty()) FollowLinkHook()(Target);
}

void TRichEditFrame::RichViewEditReadHyperlink(QString& Target) {
    // The item keeps the target as its tag; links of dropped or pasted
    // addresses take the link style from the address detection.
    Target = Target.trimmed();
}

void TRichEditFrame::RichViewEditWriteHyperlink(int Id, const TRVItemData& Item, TRVSaveFormat Format,
                                                QString& Target, QString& Extras) {
    // An empty text carries no link, nor a check box (Markdown writes it as
    // a task marker).
    if ((Item.Kind == rvikText && Item.Text.isEmpty()) ||
        (Item.Kind == rvikHotspot && (Item.Tag == CheckBoxChecked || Item.Tag == CheckBoxUnchecked))) {
        // An empty target means no link is written, and the common hook is not asked.
        Target.clear();
        return;
    }
    TRVNoteEditorHooks::WriteHyperlink(Id, Item, Format, Target, Extras);
}

// Turns wheel movement into zoom steps of a quarter, one per 120 units, and keeps the remainder in
// Rest for the next call. From 100, a Delta of 240 gives 125 and then 156; a Delta of -240 gives
// 80 and then 64.
int TRichEditFrame::ZoomStepFromWheel(int& Rest, int Delta, int Zoom) {
    // A change of direction drops the remainder. With 60 left over, a full notch back of -120
    // takes effect at once instead of ending at -60 without a step.
    if ((Rest > 0 && Delta < 0) || (Rest < 0 && Delta > 0)) Rest = 0;
    Rest += Delta;
    while (Rest >= 120) {
        Rest -= 120;
        // The limit holds at each step: from 450 the result would be 562 and becomes 500.
        // Downwards the floor is 10.
        Zoom = std::min(500, RichEditMouseRound(Zoom * 1.25));
    }
    while (Rest < -119) {
        Rest += 120;
        Zoom = std::max(10, RichEditMouseRound(Zoom / 1.25));
    }
    return Zoom;
}

bool TRichEditFrame::ZoomByWheel(int Delta) {
    // The stored percentage is brought into range first, so a setting outside 10 to 500 cannot
    // carry over into the step.
    const int Old = std::clamp(Settings::Layout::NotesScalePercent.Get(), 10, 500);
    const int New = ZoomStepFromWheel(FWheelRest, Delta, Old);
    // False means that the zoom stayed the same, either at a limit or because the movement does
    // not yet fill a notch. The part moved is still kept in FWheelRest.
    if (New == Old) return false;
    Settings::Layout::NotesScalePercent.Set(New);
    FWheelScale = true;
    // Each further step restarts the 100 ms, so a quick turn of the wheel runs the timer's handler
    // once, after the last step. The setting itself is already stored.
    ScaleTimer->start(100);
    return true;
}

// Every path returns true, so the editor's own wheel handling never runs beside this one.
bool TRichEditFrame::RichViewEditMouseWheel(int Delta, Qt::KeyboardModifiers Mods) {
    // An open completion list scrolls instead of the text.
    if (FPopListForm && FPopListForm->isVisible()) {
        QScrollBar* L = FPopListForm->ListLB()->verticalScrollBar();
        // The division is between integers: a Delta of 240 with 3 lines moves the list by 6, while
        // one below 120 moves nothing.
        L->setValue(L->value() - Delta / 120 * std::max(1, QApplication::wheelScrollLines()));
        return true;
    }
    // The event is consumed even if the zoom did not change, otherwise the text would scroll at
    // the zoom limit.
    if (Mods & Qt::ControlModifier) {
        ZoomByWheel(Delta);
        return true;
    }
    int Lines = QApplication::wheelScrollLines();
    if (Lines <= 0) Lines = 1;
    // "Scroll a page" is asked for by a huge count.
    if (Lines > 100) Lines = 6;
    QScrollBar* S = RichViewEdit->verticalScrollBar();
    // The distance grows with the zoom, so a notch covers about the same amount of text. With 3
    // lines and a Delta of 120 it is 6 at 100 percent and 12 at 200 percent; a positive Delta
    // scrolls up.
    S->setValue(S->value() - RichEditMouseRound(Lines * 2.0 * Delta * RichViewEdit->Zoom() / 12000.0));
    return true;
}

// Picks cursor and hint in a fixed order: format painter, anchor marker, then the item under the
// mouse. It also updates the copy-link command and the table position.
void TRichEditFrame::RichViewEditMouseMove(const QPoint& P, Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons) {
    QWidget* VP = RichViewEdit->viewport();
    // The default for plain text, set on each move so that no cursor from an earlier place
    // remains; the branches below replace it.
    VP->setCursor(Qt::IBeamCursor);
    // An anchor marker just up and left of the mouse.
    QString AnchorName;
    {
        // Looks 8 pixels right of and below the mouse, then tests the items just before and at
        // that position, as the marker may lie on either side of it.
        const QTextCursor At = RichViewEdit->cursorForPosition(P + QPoint(8, 8));
        for (int Pos : {At.position() - 1, At.position()}) {
            TRVItem Item;
            if (Pos < 0 || !RichViewEdit->ItemAtPosition(Pos, Item) || Item.Kind != rvikCheckpoint) continue;
            QTextCursor C(RichViewEdit->document());
            C.setPosition(Item.Position);
            if (C.currentTable()) continue; // only the document's own anchors
            // cursorRect gives viewport coordinates, the same as P, so the two can be compared
            // directly. The marker counts as hit within 8 pixels each way.
            const QRect R = RichViewEdit->cursorRect(C);
            if (std::abs(P.x() - R.left()) <= 8 && std::abs(P.y() - R.top()) <= 8) {
                AnchorName = TRVDocument::ItemAt(RichViewEdit->document(), Item.Position).Name;
                // An anchor without a name gets a blank, so that it still counts as found below.
                // Trimmed, it is empty again: the hand cursor shows, but no hint.
                if (AnchorName.isEmpty()) AnchorName = QStringLiteral(" ");
                break;
            }
        }
    }
    // The remembered check box is valid only while the left button is held; a move without it
    // forgets the box.
    if (!(Buttons & Qt::LeftButton)) FClickedCheckBoxItem = -1;
    QString Text;
    if (CopyFormat && CopyFormat->isChecked()) {
        // The format painter keeps its cursor and shows no hints.
        VP->setCursor(VexaCursor(1));
        AnchorName.clear();
    } else if (!AnchorName.isEmpty()) {
        VP->setCursor(Qt::PointingHandCursor);
        Text = AnchorName.trimmed();
    } else {
        Text = ItemHintAt(P);
    }
    // These two texts stand for a check box. They are not shown as a hint and only turn the cursor
    // into an arrow.
    if (!Text.isEmpty() && Text != QLatin1String("UNCHECKED") && Text != QLatin1String("CHECKED")) {
        // Below the text line of the item under the mouse.
        int Down = 8;
        TRVItem Item;
        if (RichViewEdit->ItemAt(P, Item) && Item.Kind == rvikText) {
            const TRVStyle& St = RichViewEdit->Style();
            // Sizes are in half points, so a 12-point text is stored as 24 and adds 12, which puts
            // the hint 20 pixels below the mouse.
            Down += St.TextStyles[size_t(St.ValidTextNo(Item.StyleNo))].SizeHalfPoints / 2;
        }
        ShowItemHint(VP->mapToGlobal(P + QPoint(8, Down)), Text);
        // The hand over a link appears only with Ctrl or Alt held; otherwise the text cursor
        // stays, as the text can be edited there.
        if (AnchorName.isEmpty() && (Mods & (Qt::ControlModifier | Qt::AltModifier)))
            VP->setCursor(Qt::PointingHandCursor);
    } else if (!Text.isEmpty()) {
        VP->setCursor(Qt::ArrowCursor);
    } else {
        ShowItemHint(QPoint(), QString());
    }
    // Hidden over an anchor marker, and also under the format painter, where Text stays empty.
    CopyLink->setVisible(!Text.isEmpty() && AnchorName.isEmpty());
    // The table whose cell is being edited.
    FLastTable = false;
    // Goes by the caret, not the mouse. Outside a table the row and column keep their old values,
    // so they mean something only while FLastTable is true.
    if (QTextTable* T = RichViewEdit->textCursor().currentTable()) {
        const QTextTableCell Cell = T->cellAt(RichViewEdit->textCursor());
        FLastTable = true;
        FLastRow = Cell.row();
        FLastCol = Cell.column();
    }
}

// Goes by the file names alone, without regard to case, and opens nothing. One other file makes
// the answer false: "a.PNG" with "b.txt" is not a set of pictures. An empty list is false too.
bool TRichEditFrame::AllPictureFiles(const QStringList& Files) {
    static const QStringList Exts{".bmp", ".dib", ".wmf", ".art", ".ico", ".jpg", ".jpeg",
                                  ".jpe", ".jfif", ".png", ".gif"};
    if (Files.isEmpty()) return false;
    for (const QString& F : Files) {
        const QString Name = F.toLower();
        if (std::none_of(Exts.begin(), Exts.end(), [&Name](const QString& E) { return Name.endsWith(E); }))
            return false;
    }
    return true;
}

// Splits the area into equal bands from top to bottom, three for pictures and two otherwise, with
// gaps of 20 scaled by S. For 640 by 480 at S = 1, pictures get bands 133 high at 20, 173 and 326,
// and other files get bands 210 high at 20 and 250. The side margins of 20 are not scaled.
std::vector<QRect> TRichEditFrame::DropOverlayRects(const QRect& Client, double S, bool Pictures) {
    const QRect Area = Client.adjusted(20, 0, -20, 0);
    std::vector<QRect> R;
    if (Pictures) {
        const int H = (Area.height() - RichEditMouseRound(80 * S)) / 3;
        for (int i = 0; i < 3; ++i)
            R.emplace_back(Area.left(), Area.top() + RichEditMouseRound(20 * S * (i + 1)) + i * H, Area.width(), H);
    } else {
        const int H = (Area.height() - RichEditMouseRound(60 * S)) / 2;
        for (int i = 0; i < 2; ++i)
            R.emplace_back(Area.left(), Area.top() + RichEditMouseRound(20 * S * (i + 1)) + i * H, Area.width(), H);
    }
    return R;
}

void TRichEditFrame::RichViewEditOleDragEnter(const QStringList& Files) {
    // A page the user may edit takes drops even while shown read-only.
    TNoteTab* Tab = CurrentTab();
    // Stands before the test for files, so dragged text can be dropped as well. A page with
    // FReadOnly set, or no open tab, is left unchanged.
    if (RichViewEdit->isReadOnly() && Tab && !FReadOnly) RichViewEdit->setReadOnly(false);
    if (Files.isEmpty()) return;
    const bool Pictures = AllPictureFiles(Files);
    // 1.0 at 96 pixels per inch; at 144 it is 1.5 and a gap of 20 becomes 30.
    const double S = ScreenPixelsPerInch() / 96.0;
    const std::vector<QRect> R = DropOverlayRects(RichViewEdit->viewport()->rect(), S, Pictures);
    std::vector<IDropOverlay*> Forms;
    // The order must match the bands from top to bottom. The inline overlay comes first and only
    // for pictures, so the number of forms equals the number of rectangles.
    if (Pictures) Forms.push_back(FDropInlineForm.get());
    Forms.push_back(FDropAttachForm.get());
    Forms.push_back(FDropLinkForm.get());
    for (size_t i = 0; i < Forms.size() && i < R.size(); ++i) {
        // A form that does not exist leaves its band empty; the others keep their places.
        if (!Forms[i]) continue;
        // The bands are in viewport coordinates but the overlays are placed in those of RVPanel,
        // which mapTo requires to be a parent of the viewport.
        const QPoint TL = RichViewEdit->viewport()->mapTo(RVPanel, R[i].topLeft());
        Forms[i]->ShowInBounds(TL.x(), TL.y(), R[i].width(), R[i].height());
        Forms[i]->Widget()->raise();
        Forms[i]->CheckMouse();
    }
}
