// The notes window's part of the main window's status bar: the counts of
// the notes shown and selected (panel 1), the word count (panel 3), the
// zoom control of the editor moved into the bar (the first of the module's
// own panels) and the created and changed dates of the focused note (the
// second). The module's panels exist while it is shown.
#include "modules/notes/NotesFrm.h"

#include "core/items/Note.h"
#include "core/platform/FormatText.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

constexpr int NotesZoomPanelIndex = 4;
// The shared text panel remembers what the word count wrote into it and the
// width it had before, so that the count goes with the module and a text
// someone else wrote later stays.
constexpr const char* NotesWordsTextProperty = "NotesWordsText";
constexpr const char* NotesWordsOldWidthProperty = "NotesWordsOldWidth";

// The main window while the notes window is its shown module.
IMainWindow* NotesStatusMain(const TNotesForm* Form) {
    auto* main = ShellMainWindow();
    return main && main->ActiveForm() == Form ? main : nullptr;
}

// Keeps the editor's zoom control over the status bar's zoom panel.
// The panel goes before the control when the bar is freed: the control
// then returns to the editor, which owns it.
class TNotesZoomPanelFollower : public QObject {
public:
    TNotesZoomPanelFollower(QWidget* Panel, QWidget* Zoom, QWidget* Home)
        : QObject(Panel), FPanel(Panel), FZoom(Zoom), FHome(Home) {
        setObjectName(QStringLiteral("NotesZoomPanelFollower"));
        Panel->installEventFilter(this);
    }
    ~TNotesZoomPanelFollower() override {
        if (FZoom && FHome && FZoom->parentWidget() != FHome) {
            FZoom->hide();
            FZoom->setParent(FHome);
        }
    }
    void Follow() {
        if (!FZoom || FZoom->parentWidget() != FPanel->parentWidget()) return;
        FZoom->setGeometry(FPanel->geometry());
        FZoom->setVisible(FPanel->isVisibleTo(FPanel->parentWidget()) && FPanel->width() > 0);
        FZoom->raise();
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide: Follow(); break;
        default: break;
        }
        return false;
    }

private:
    QWidget* FPanel;
    QPointer<QWidget> FZoom;
    QPointer<QWidget> FHome;
};

// StatusMode 0 shows the change, 1 the creation, any other value both.
int NotesStatusMode() {
    const int mode = Settings::Notes::StatusMode;
    return mode == 0 || mode == 1 ? mode : 2;
}

} // namespace

void TNotesForm::UpdateStatusBar() {
    if (FShownNotes < 0) FShownNotes = CountNotes();
    const int shown = FShownNotes;
    if (!FLoading) SetFindResultLabel(FindLbl, FindCB->text(), shown, false);
    if (!isVisible()) return;
    // Set only when it changes: a new palette paints the box again.
    const QColor findText = shown == 0 && !FindCB->text().trimmed().isEmpty()
                                ? QColor(Qt::red)
                                : QApplication::palette().color(QPalette::Text);
    if (FindCB->palette().color(QPalette::Text) != findText) {
        QPalette palette = FindCB->palette();
        palette.setColor(QPalette::Text, findText);
        FindCB->setPalette(palette);
    }
    QString text;
    if (Settings::Statusbar::ItemsInViewShow) {
        text = Format(GetLangStr(244), {shown});
        if (!FQFParents.isEmpty())
            text += QStringLiteral("      ") + GetLangStr(1747) + QStringLiteral(": ") +
                    QString::number(shown - int(FQFParents.size()));
    }
    const int selected = SelectedNodeCount();
    if (Settings::Statusbar::SelectedInViewShow && selected > 1)
        text += QStringLiteral("      ") + GetLangStr(1725) + QStringLiteral(": ") + QString::number(selected);
    IMainWindow* main = NotesStatusMain(this);
    if (!main) return;
    // The module's panels and the zoom control come into the bar once.
    if (main->StatusPanelCount() <= 6) main->ShowNotesStatusPanels(true);
    PlaceZoomPanel();
    main->StatusPanel(1)->setText(text.trimmed());
    main->StatusBar1Resize(nullptr);
    // The words: the editor counts its note, several notes are counted later.
    if (!Settings::Statusbar::WordCountShow) {
        UpdateStatusBar2(0, 0);
    } else if (selected > 1) {
        CountWordsTimer->start();
    } else {
        CountWordsTimer->stop();
        RichEditFrame1->CountWords();
    }
}

void TNotesForm::PlaceZoomPanel() {
    IMainWindow* main = NotesStatusMain(this);
    QWidget* zoom = RichEditFrame1->ScalePnl;
    if (!main || !zoom || main->StatusPanelCount() <= 6) return;
    QLabel* panel = main->StatusPanel(NotesZoomPanelIndex);
    if (zoom->parentWidget() != main->StatusBar()) {
        FScalePnlHome = zoom->parentWidget();
        zoom->setParent(main->StatusBar());
    }
    const bool slider = Settings::Statusbar::ZoomSliderShow;
    const bool percent = Settings::Statusbar::ZoomShow;
    for (QWidget* part : {static_cast<QWidget*>(RichEditFrame1->ScaleMinusBtn),
                          static_cast<QWidget*>(RichEditFrame1->ScaleTB),
                          static_cast<QWidget*>(RichEditFrame1->ScalePlusBtn)})
        if (part) part->setVisible(slider);
    if (RichEditFrame1->ScalePercentLbl) RichEditFrame1->ScalePercentLbl->setVisible(percent);
    int width = 0;
    if (slider || percent) width = ScaleByDPI(!slider ? 46 : (percent ? 203 : 157));
    panel->setProperty("Width", width);
    auto* follower = panel->findChild<TNotesZoomPanelFollower*>(QStringLiteral("NotesZoomPanelFollower"));
    if (!follower) follower = new TNotesZoomPanelFollower(panel, zoom, FScalePnlHome);
    main->StatusBar1Resize(nullptr);
    follower->Follow();
}

void TNotesForm::UpdateStatusBar2(int WordsCount, int SelectedWordsCount) {
    IMainWindow* main = NotesStatusMain(this);
    if (!main || main->StatusPanelCount() <= 6) return;
    const QFontMetrics metrics(main->StatusBar()->font());
    QLabel* words = main->StatusPanel(3);
    QString caption;
    if (Settings::Statusbar::WordCountShow)
        caption = SelectedWordsCount != 0 ? Format(GetLangStr(519), {SelectedWordsCount, WordsCount})
                                          : Format(GetLangStr(518), {WordsCount});
    if (!words->property(NotesWordsTextProperty).isValid())
        words->setProperty(NotesWordsOldWidthProperty, words->property("Width"));
    words->setText(caption);
    words->setProperty(NotesWordsTextProperty, caption);
    words->setProperty("Width", caption.isEmpty() ? 0 : metrics.horizontalAdvance(caption) + ScaleByDPI(20));
    QLabel* dates = main->StatusPanel(main->NotesWordPanelIndex());
    caption.clear();
    TNote* note = FocusedNote();
    if (Settings::Statusbar::CreModDateShow && note) {
        const QString changed = u' ' + GetLangStr(186) + u' ' + DateTimeToStr(note->LastChanged());
        const QString created = u' ' + GetLangStr(185) + u' ' + DateTimeToStr(note->Created());
        switch (NotesStatusMode()) {
        case 1: caption = created; break;
        case 2: caption = created + QStringLiteral("      ") + changed.mid(1); break;
        default: caption = changed; break;
        }
    }
    dates->setText(caption);
    dates->setProperty("Width", caption.isEmpty() ? 0 : metrics.horizontalAdvance(caption) + ScaleByDPI(18));
    main->StatusBar1Resize(nullptr);
}

void TNotesForm::ReleaseStatusPanels() {
    QWidget* zoom = RichEditFrame1 ? RichEditFrame1->ScalePnl : nullptr;
    if (zoom && FScalePnlHome && zoom->parentWidget() != FScalePnlHome) {
        // Back at the end of the editor's strip, hidden.
        zoom->hide();
        zoom->setParent(FScalePnlHome);
        if (QLayout* layout = FScalePnlHome->layout()) layout->addWidget(zoom);
    }
    auto* main = ShellMainWindow();
    if (main && main->StatusPanelCount() > 3) {
        QLabel* words = main->StatusPanel(3);
        const QVariant written = words->property(NotesWordsTextProperty);
        if (written.isValid()) {
            if (words->text() == written.toString()) {
                words->clear();
                words->setProperty("Width", words->property(NotesWordsOldWidthProperty));
            }
            words->setProperty(NotesWordsTextProperty, QVariant());
            words->setProperty(NotesWordsOldWidthProperty, QVariant());
        }
    }
    if (main && main->StatusPanelCount() >= 7) main->ShowNotesStatusPanels(false);
}
