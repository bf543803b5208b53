/*
 * Fills a combo with the templates of one kind and reports a changed choice through
 * OnTemplateChange. FillTemplates rebuilds the combo so that entry i + 1 stands for template i of
 * the list, and GetSelected and GetIgnoreChanges both count on that layout. A change handler can
 * ask GetIgnoreChanges first, which also runs the templates dialog when the last entry was chosen.
 * GetSelected notes the template's number in FLastSelectedID, so that the choice can be restored
 * after that dialog.
 */
#include "ui/foundation/forms/TemplatePanelFr.h"

#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/forms/TemplatesDlg.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace {

constexpr int TemplatePanelSaveText = 1301;
constexpr int TemplatePanelNoneText = 1308;
constexpr int TemplatePanelManageText = 1309;
constexpr int TemplatePanelDroppedCount = 24;

// The entries: filled, the text 6 pixels in and centred on the height of
// "0", grey while the combo is disabled, the selected one framed in the
// active-caption colour.
class TTemplatePanelDelegate : public QStyledItemDelegate {
public:
    TTemplatePanelDelegate(QComboBox* Combo) : QStyledItemDelegate(Combo), FCombo(Combo) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->fillRect(Option.rect, Option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        QColor color = Option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        if (!FCombo->isEnabled()) color = ToQColor(clGrayText);
        Painter->setPen(color);
        const QFontMetrics metrics(Option.font);
        const int textHeight = metrics.boundingRect(QStringLiteral("0")).height();
        // Centres the text line: in a row 22 pixels high with text 16 high it starts 3 pixels
        // below the row's top.
        const int top = Option.rect.top() + (Option.rect.height() - textHeight) / 2;
        Painter->drawText(QRect(Option.rect.left() + 6, top, Option.rect.width() - 6, textHeight + 4),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Index.data().toString());
        if (selected) {
            Painter->setPen(ToQColor(clActiveCaption));
            // A one-pixel pen draws the right and bottom edges just outside the given rectangle,
            // so it is shrunk by one to keep the frame inside the row.
            Painter->drawRect(Option.rect.adjusted(0, 0, -1, -1));
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // The property is set by Load; until then it reads as 0 and the style's own height stays.
        const int height = FCombo->property("ItemHeight").toInt();
        if (height > 0) size.setHeight(height);
        return size;
    }

private:
    QComboBox* FCombo;
};

} // namespace

void TTemplatesCombo::showPopup() {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(itemText(i)));
    // For a combo 100 wide, a widest text of 60 gives 100, one of 150 gives 165 and one of 300 is
    // cut to 200.
    view()->setMinimumWidth(qBound(width(), widest + 15, 2 * width()));
    QComboBox::showPopup();
}

TTemplatePanelFrame::TTemplatePanelFrame(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("TemplatePanelFrame"));
    SetTranslatesItself(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TemplatesCB = new TTemplatesCombo(this);
    TemplatesCB->setObjectName(QStringLiteral("TemplatesCB"));
    TemplatesCB->setMaxVisibleItems(TemplatePanelDroppedCount);
    TemplatesCB->setItemDelegate(new TTemplatePanelDelegate(TemplatesCB));
    SaveBtn = new QToolButton(this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setAutoRaise(true);
    SetTag(SaveBtn, -TemplatePanelSaveText);
    layout->addWidget(TemplatesCB, 1);
    layout->addWidget(SaveBtn);
    connect(TemplatesCB, &QComboBox::currentIndexChanged, this, [this] {
        if (OnTemplateChange) OnTemplateChange();
    });
    LanguageChanged();
}

TTemplatePanelFrame::~TTemplatePanelFrame() = default;

void TTemplatePanelFrame::Load(TDB& DB, TTemplateType TemplateType, bool SelectDefault, bool ReadOnly) {
    TemplatesCB->setProperty("ItemHeight", SaveBtn->sizeHint().height() - 6);
    FDB = &DB;
    FTemplateType = TemplateType;
    if (!FTemplates) FTemplates = std::make_unique<TTemplateList>(DB);
    // With -1 the change handler may run inside this call, so an editor that wants the default
    // applied has to set OnTemplateChange before Load.
    FillTemplates(SelectDefault ? -1 : 0);
    setEnabled(!ReadOnly);
}

void TTemplatePanelFrame::FillTemplates(qint32 ID) {
    if (!FTemplates) return;
    {
        FIgnoreChanges = true;
        const QSignalBlocker blocker(TemplatesCB);
        TemplatesCB->clear();
        FTemplates->Load(FTemplateType);
        TemplatesCB->addItem(GetLangStr(TemplatePanelNoneText));
        int selected = -1;
        for (qsizetype i = 0; i < FTemplates->Count(); ++i) {
            TTemplate* item = FTemplates->Get(i);
            TemplatesCB->addItem(item->Name());
            // The first match wins. An ID of 0 matches nothing, which leaves entry 0 selected.
            if (selected < 0 && ((ID > 0 && item->idTemplate() == ID) || (ID < 0 && item->Default())))
                selected = int(i) + 1;
        }
        TemplatesCB->setCurrentIndex(selected < 0 ? 0 : selected);
        TemplatesCB->setEnabled(FTemplates->Count() > 0);
        if (FTemplates->Count() > 0) TemplatesCB->addItem(GetLangStr(TemplatePanelManageText));
        FIgnoreChanges = false;
    }
    // Runs after the block, when the blocker is gone and FIgnoreChanges is false again; otherwise
    // a handler asking GetIgnoreChanges would skip the default.
    if (ID < 0 && TemplatesCB->currentIndex() > 0 && OnTemplateChange) OnTemplateChange();
}

TTemplate* TTemplatePanelFrame::GetSelected() {
    if (!FTemplates) return nullptr;
    const int index = TemplatesCB->currentIndex();
    // With 3 templates the entries are 0 (none), 1 to 3 and 4 (manage); 0 and 4 both give null
    // here.
    if (index <= 0 || index > FTemplates->Count()) return nullptr;
    TTemplate* result = FTemplates->Get(index - 1);
    FLastSelectedID = result->idTemplate();
    return result;
}

bool TTemplatePanelFrame::GetIgnoreChanges() {
    if (FIgnoreChanges) return true;
    // Without templates there is no manage entry, and entry 0 would be taken for it by the
    // comparison with the last index.
    if (!FTemplates || FTemplates->Count() == 0) return false;
    if (TemplatesCB->currentIndex() == TemplatesCB->count() - 1) {
        EditTemplates(window(), FTemplateType);
        // The refill blocks the combo's signals, so going back to the earlier template does not
        // run the change handler again.
        FillTemplates(FLastSelectedID);
        return true;
    }
    return false;
}

bool TTemplatePanelFrame::SaveAs() {
    if (!FTemplates) return false;
    TTemplate* selected = GetSelected();
    qint32 id = selected ? selected->idTemplate() : 0;
    if (!SaveTemplateAs(window(), *FTemplates, FTemplateType, id)) return false;
    // SaveTemplateAs has put the stored template's number into id. Selecting it here does not call
    // the handler, so FLastSelectedID is set by hand.
    FillTemplates(id);
    FLastSelectedID = id;
    return true;
}

void TTemplatePanelFrame::LanguageChanged() {
    LocalizeComponent(this);
    SaveBtn->setText(GetLangStr(TemplatePanelSaveText));
    // The constructor gets here while the combo is still empty, so entry 0 may not exist yet.
    if (TemplatesCB->count() > 0) {
        const QSignalBlocker blocker(TemplatesCB);
        TemplatesCB->setItemText(0, GetLangStr(TemplatePanelNoneText));
    }
}

// Afterwards GetSelected gives null, SaveAs false and FillTemplates does nothing, until Load
// creates a new list.
void TTemplatePanelFrame::Done() {
    FTemplates.reset();
}
