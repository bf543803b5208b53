// The people layout's card: its sections and rows for the focused contact,
// their distribution over one or two columns, the row heights, the deferred
// arrangement pass and what its edit controls do when the user changes them.
#include "modules/contacts/ContactsForm.h"
#include "modules/contacts/ContactsPane_p.h"

#include "modules/contacts/CardLayoutRules.h"
#include "modules/contacts/ContEditDlg.h"
#include "modules/contacts/ContactDialling.h"
#include "modules/contacts/ContactsList.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/contacts/MaskedDateEdit.h"

#include "core/items/CalendarRoutines.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemHelpers.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/CheckListDlg.h"
#include "ui/foundation/markup/EditHelpers.h"
#include "ui/foundation/markup/URLScan.h"
#include "ui/foundation/widgets/Edits.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QApplication>

using namespace ContactsPane;

namespace {

// A row's caption: grey, one line, cut with an ellipsis at its end.
class TCardCaptionLabel : public QLabel {
public:
    explicit TCardCaptionLabel(QWidget* Parent) : QLabel(Parent) {}

protected:
    // Painted by hand because QLabel cuts a long text without an ellipsis. The label keeps its
    // full text; just the drawn copy is shortened to the contents rectangle, so the margins set in
    // CardNewRow count.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        const QRect r = contentsRect();
        painter.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// Takes the program-wide row metric and falls back to the widget's own font when that metric is
// zero or negative.
int CardTextHeight(const QWidget* Widget) {
    const int metric = ProgramRowMetrics().TextHeight;
    return metric > 0 ? metric : Widget->fontMetrics().height();
}

// The height of "0" in the widget's font.
int CardZeroHeight(const QWidget* Widget) {
    return Widget->fontMetrics().boundingRect(QStringLiteral("0")).height();
}

// The cast is unchecked: Column must carry a QVBoxLayout, whose last item CardStackLast takes to
// be the stretch.
QVBoxLayout* CardColumnLayout(QWidget* Column) {
    return static_cast<QVBoxLayout*>(Column->layout());
}

// Puts Section last in Column, above the column's closing stretch.
void CardStackLast(QWidget* Column, QWidget* Section) {
    // Removing first makes the index right for a section that is already here. With A, B, C and
    // the stretch, moving A leaves three items, so it goes in at index 2 and gives B, C, A,
    // stretch.
    QVBoxLayout* layout = CardColumnLayout(Column);
    if (Section->parentWidget() != Column) Section->setParent(Column);
    layout->removeWidget(Section);
    layout->insertWidget(layout->count() - 1, Section);
}

// Null for a row whose second child is another kind of control; AdjustCardRowHeights uses that to
// skip such rows.
TTagEditFrame* CardRichEditor(const QWidget* Row) {
    return dynamic_cast<TTagEditFrame*>(CardRowChild(Row, 1));
}

} // namespace

// Grows with the font: size 12 gives 30 and size 8 gives 20, where the scaled 25 wins as the floor
// if PaneScaled leaves it unchanged.
int TContactsForm::CardRowMinHeight() const {
    return std::max(PaneScaled(25), int(std::lround(Settings::Layout::FontSize * 25.0 / 10.0)));
}

// ---- Filling the sections ----------------------------------------------------------------------

namespace {

// A row panel of a section: caption label, then the editor's controls.
// The caption's double-click reaches the window's rules (Form).
QWidget* CardNewRow(QWidget* Section, int MinHeight, QObject* Form) {
    auto* row = new QWidget(Section);
    row->setObjectName(QStringLiteral("CardRow"));
    row->setProperty("CardRow", true);
    // A starting height. AdjustCardRowHeights later raises it for text fields whose content needs
    // more; the other rows keep it.
    row->setFixedHeight(MinHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Created and laid out before any editor, because the card's code expects the caption at child
    // 0, the editor at child 1 and a button at child 2.
    auto* caption = new TCardCaptionLabel(row);
    caption->setObjectName(QStringLiteral("CardCaption"));
    // The same fixed width in each row lines the editors up, and AdjustCardRowHeights subtracts it
    // to find the width left for text.
    caption->setFixedWidth(PaneScaled(120) + PaneScaled(20));
    caption->setContentsMargins(PaneScaled(10), PaneScaled(4), PaneScaled(10), 0);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    caption->setProperty("CardCaption", true);
    caption->installEventFilter(Form);
    layout->addWidget(caption, 0, Qt::AlignLeft | Qt::AlignTop);
    Section->layout()->addWidget(row);
    return row;
}

} // namespace

// Rebuilds the card's content for the current contact without laying it out. Names, phones,
// internet and address rows are reused by position and given new tags and texts; additional and
// group rows are deleted and made anew. Columns, heights and final widths are left to ArrangeCard,
// which is requested on the way out.
void TContactsForm::FillCardSections() {
    ++FCardFills;
    ContNewSB->hide();
    TContact* contact = GetCurrentItem();
    // The old value is put back at the end rather than false, so a fill started while the flag was
    // already set does not clear it too early.
    const bool updating = FUpdatingContact;
    FUpdatingContact = true;
    // Runs on the early return without a contact as well. The card stays frozen from here until
    // ArrangeCard thaws it, so rows that are not yet measured are not painted. FContNewSplit makes
    // that pass distribute the sections again, and FContNewRow is dropped because the row it names
    // may have been deleted by this fill.
    TPaneFinally finish([this, updating] {
        FUpdatingContact = updating;
        FreezeCard();
        ContNewSB->show();
        FContNewSplit = true;
        FContNewRow = nullptr;
        PostCardArrange();
    });
    // Without a contact this hides all seven sections. With one, the blocks below hide those that
    // turn out to have nothing to show.
    for (QWidget* section : {ContNewNamesPan, ContNewPhonesPan, ContNewInternetPan, ContNewAddressesPan, ContNewAdditPan,
                             ContNewMembPan, ContNewNotesPan})
        section->setVisible(contact);
    if (!contact) return;
    FLastNewUpdated = quint64(QDateTime::currentMSecsSinceEpoch());
    ContNewNamesPan->layout()->setContentsMargins(0, PaneScaled(6), 0, PaneScaled(5));
    TContactFieldList& fields = contact->GetList().Fields();
    const bool readOnly = contact->GetReadOnly();
    const QString words = FieldFindWords();
    const int minHeight = CardRowMinHeight();
    // May be null, so each place that installs it checks first.
    QObject* filter = findChild<QObject*>(QStringLiteral("ContactsPaneFilter"));

    // The k-th shown field of a section takes its k-th row, made when missing.
    const auto rowAt = [this, minHeight](QWidget* Section, int Index, const std::function<void(QWidget*)>& Make) {
        // Read again on each call because Make adds rows. With three rows left from the previous
        // contact, index 1 reuses the second row and index 3 builds a fourth.
        QList<QWidget*> rows = CardSectionRows(Section);
        QWidget* row = Index < rows.size() ? rows[Index] : nullptr;
        if (!row) {
            row = CardNewRow(Section, minHeight, this);
            Make(row);
        }
        // A reused row may still be hidden from an earlier contact that had fewer fields.
        row->show();
        return row;
    };
    // Surplus rows are hidden and kept for a later contact: with five rows and two fields, rows 2
    // to 4 disappear. Index 0 hides the section as well.
    const auto hideFrom = [](QWidget* Section, int Index) {
        QList<QWidget*> rows = CardSectionRows(Section);
        for (int i = Index; i < rows.size(); ++i) rows[i]->hide();
        Section->setVisible(Index > 0);
    };
    const auto caption = [](QWidget* Row, const QString& Text) {
        if (auto* label = qobject_cast<QLabel*>(CardRowChild(Row, 0))) {
            label->setText(Text);
            label->setToolTip(QString());
        }
    };
    // Sets up what stays the same for the life of the row. What depends on the contact or the
    // field belongs in loadRich, because a reused row does not come through here again.
    const auto makeRich = [this, filter](QWidget* Row, bool WithEnter) {
        auto* rich = new TTagEditFrame(Row);
        rich->setObjectName(QStringLiteral("CardRichField"));
        rich->ImmediateJump = true;
        rich->NoVertScrollBar = true;
        rich->setContentsMargins(0, PaneScaled(2), PaneScaled(10), 0);
        QTextEdit* editor = rich->RichViewEdit();
        editor->setFrameShape(QFrame::NoFrame);
        editor->setProperty("HelpContext", 99);
        // Enter and Tab move on to the next field instead.
        rich->FOnKeyDown = [this](QKeyEvent* Event) {
            const int key = Event->key();
            // The "|| true" makes Enter count as handled whatever FormKeyDown returns.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) return FormKeyDown(Event) || true;
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                // Tab without Shift passes true to MoveFocus; Backtab or Shift+Tab passes false.
                // The key counts as handled even when the focus widget is of another kind.
                if (auto* tag = dynamic_cast<TTagRichViewEdit*>(QApplication::focusWidget()))
                    tag->MoveFocus(key == Qt::Key_Tab && !(Event->modifiers() & Qt::ShiftModifier));
                return true;
            }
            return false;
        };
        rich->OnExit = [this](TTagEditFrame* Sender) { CardRichFieldExit(Sender); };
        rich->OnInputTag = [this](TTagEditFrame* Sender, const QString& Tag) { AddInputTag(Sender, Tag); };
        if (WithEnter && filter) editor->installEventFilter(filter);
        editor->setProperty("CardRichEnter", WithEnter);
        Row->layout()->addWidget(rich);
    };
    const auto loadRich = [&](QWidget* Row, qint32 id, bool Notes) {
        TTagEditFrame* rich = CardRichEditor(Row);
        // Both need the id: AdjustCardRowHeights looks the field up by the row's tag,
        // CardRichFieldExit by the frame's.
        SetPaneRowTag(Row, id);
        SetPaneRowTag(rich, id);
        rich->IsNotesTEF = Notes;
        QFont font = rich->font();
        font.setPointSize(Row->parentWidget()->font().pointSize());
        rich->setFont(font);
        rich->SetTextToFind(words);
        rich->SetText(contact->GetFieldByIDHTML(id));
        rich->RichViewEdit()->setReadOnly(readOnly);
        // Loading is not an edit by the user, so the document must not start out as modified.
        rich->RichViewEdit()->document()->setModified(false);
    };

    // A phone or address row: the line edit, then its flat button.
    const auto editWithButton = [this](QWidget* Row, const char* EditName, int RightMargin, const char* ButtonName,
                                       bool Map, std::function<void(QLineEdit*)> OnChange,
                                       std::function<void(QToolButton*)> OnClick) {
        // Builds the controls once per row. The callbacks take the control itself and read its tag
        // when they run, so a row reused for another field acts on that field.
        auto* edit = new TEdit(Row);
        edit->setObjectName(QString::fromLatin1(EditName));
        edit->setFrame(false);
        edit->setProperty("HelpContext", 99);
        edit->setContentsMargins(PaneScaled(4), PaneScaled(4), RightMargin, 0);
        // Setting texts during a fill does not run OnChange, so FillCardSections calls the sizing
        // handlers itself once the texts are in place.
        connect(edit, &QLineEdit::textChanged, this, [this, edit, OnChange] {
            if (!FUpdatingContact) OnChange(edit);
        });
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { CardEditExit(edit); });
        QToolButton* button = PaneFlatButton(Row, ButtonName, Map);
        // A square that follows the font: a digit 9 pixels high gives 9 + 3 + 8 = 20 where
        // PaneScaled leaves 8 unchanged.
        const int side = CardZeroHeight(Row) + 3 + PaneScaled(8);
        button->setFixedSize(side, side);
        connect(button, &QToolButton::clicked, this, [button, OnClick] { OnClick(button); });
        auto* layout = static_cast<QHBoxLayout*>(Row->layout());
        layout->addWidget(edit, 0, Qt::AlignTop);
        layout->addWidget(button, 0, Qt::AlignTop);
        // Takes up the spare width, so that the button stays next to the edit, whose fixed width
        // the change handlers set.
        layout->addStretch(1);
    };

    // Names: the main section's fields at the top.
    int shown = 0;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        TContactField* field = fields.Get(i);
        const qint32 id = field->idField();
        // Besides the name fields this takes text fields marked ShowAtBottom. The additional
        // section below leaves out the same fields, so none appears twice; the two conditions must
        // be changed together.
        if (!PaneNameField(id) && !(field->GetFieldType() == ftText && field->ShowAtBottom())) continue;
        const QString value = contact->GetFieldByID(id);
        // Blank fields get no row, except field 77, which is shown when it holds nothing but
        // blanks. If it is really empty, it is skipped as well.
        if (value.trimmed().isEmpty() && !(id == 77 && !value.isEmpty())) continue;
        QWidget* row = rowAt(ContNewNamesPan, shown++, [&](QWidget* r) { makeRich(r, true); });
        caption(row, field->GetName());
        loadRich(row, id, field->GetFieldType() == ftText);
    }
    hideFrom(ContNewNamesPan, shown);

    // Phones, each with its dial button.
    shown = 0;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        TContactField* field = fields.Get(i);
        if (field->GetFieldType() != ftPhone) continue;
        const qint32 id = field->idField();
        const QString value = contact->GetFieldByID(id);
        if (value.trimmed().isEmpty()) continue;
        QWidget* row = rowAt(ContNewPhonesPan, shown++, [this, &editWithButton](QWidget* r) {
            editWithButton(
                r, "CardPhoneEdit", PaneScaled(4), "CardDialBtn", false,
                [this](QLineEdit* Edit) { CardPhoneEditChange(Edit); },
                [this](QToolButton* Button) { DialButtonClick(PaneRowTag(Button)); });
        });
        caption(row, field->GetName());
        // Row, edit and dial button each get the id: CardEditExit reads it from the edit, the dial
        // handler from the button.
        SetPaneRowTag(row, id);
        auto* edit = static_cast<TEdit*>(CardRowChild(row, 1));
        SetPaneRowTag(edit, id);
        SetPaneRowTag(CardRowChild(row, 2), id);
        edit->SetTextToMark(words);
        edit->setText(value);
        edit->setReadOnly(readOnly);
        // Called by hand because the textChanged handler is muted during the fill.
        CardPhoneEditChange(edit);
    }
    hideFrom(ContNewPhonesPan, shown);

    // Internet addresses, their links live.
    shown = 0;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        TContactField* field = fields.Get(i);
        if (field->GetFieldType() != ftInternet) continue;
        const qint32 id = field->idField();
        if (contact->GetFieldByID(id).trimmed().isEmpty()) continue;
        QWidget* row = rowAt(ContNewInternetPan, shown++, [&](QWidget* r) { makeRich(r, false); });
        caption(row, field->GetName());
        loadRich(row, id, false);
        QTextEdit* editor = CardRichEditor(row)->RichViewEdit();
        // The scan changes formats in the document, and the editor must not report that as a
        // change.
        const QSignalBlocker block(editor);
        ScanURLs(editor->document(), [editor](const QTextCharFormat& Style, bool Jump) {
            return GetJumpStyleNo(Style, Jump);
        }, true);
        // Reset a second time, after loadRich, because the link formats mark the document as
        // modified again.
        editor->document()->setModified(false);
    }
    hideFrom(ContNewInternetPan, shown);

    // Addresses: a block's name on its first filled line, the map button there.
    shown = 0;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        TContactField* head = fields.Get(i);
        // A block's head is the field that is its own parent. The inner loop then gathers the
        // block's lines, the head among them, in field order, so the lines of one block end up in
        // neighbouring rows.
        if (head->GetFieldType() != ftAddress || head->GetidParent() != head->idField()) continue;
        bool first = true;
        for (qsizetype j = 0; j < fields.EnabledCount(); ++j) {
            TContactField* field = fields.Get(j);
            if (field->GetFieldType() != ftAddress || field->GetidParent() != head->idField()) continue;
            const qint32 id = field->idField();
            const QString value = contact->GetFieldByID(id);
            if (value.trimmed().isEmpty()) continue;
            QWidget* row = rowAt(ContNewAddressesPan, shown++, [this, &editWithButton](QWidget* r) {
                editWithButton(
                    r, "CardAddressEdit", PaneScaled(10), "CardMapBtn", true,
                    [this](QLineEdit* Edit) { CardAddressEditChange(Edit); },
                    [this](QToolButton* Button) { MapButtonClick(Button); });
            });
            caption(row, first ? head->GetAddressName() : QString());
            // The row is tagged with its block and the edit with its own field.
            // CardAddressEditChange groups rows by the first, CardEditExit stores by the second.
            SetPaneRowTag(row, head->idField());
            auto* edit = static_cast<TEdit*>(CardRowChild(row, 1));
            SetPaneRowTag(edit, id);
            const QString hint = AddressLineHint(field->GetName(), head->GetAddressName());
            edit->SetPlaceholder(hint);
            edit->setToolTip(hint);
            edit->SetTextToMark(words);
            edit->setText(value);
            edit->setReadOnly(readOnly);
            QWidget* map = CardRowChild(row, 2);
            map->setVisible(first);
            first = false;
        }
    }
    hideFrom(ContNewAddressesPan, shown);
    // Done after the loops because the sizing of one line looks at all rows of its block.
    for (QWidget* row : CardSectionRows(ContNewAddressesPan))
        if (!row->isHidden()) CardAddressEditChange(static_cast<QLineEdit*>(CardRowChild(row, 1)));

    // Additional fields: rebuilt on every fill.
    for (QWidget* row : CardSectionRows(ContNewAdditPan)) delete row;
    // The kind of editor depends on the field, so these rows cannot be reused by position. They
    // are deleted at once, not later, so that no old row is found among the new ones.
    shown = 0;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        TContactField* field = fields.Get(i);
        const qint32 id = field->idField();
        const TFieldType kind = field->GetFieldType();
        if (kind == ftPhone || kind == ftInternet || kind == ftAddress) continue;
        // Leaves out what the names section takes, and the ids 90 to 99 altogether.
        if ((kind == ftText && field->ShowAtBottom()) || PaneNameField(id) || (id >= 90 && id <= 99)) continue;
        const QString value = contact->GetFieldByIDHTML(id);
        // A yes/no field is shown even when blank, because its label then reads as the second of
        // its two values.
        if (value.trimmed().isEmpty() && kind != ftYesNo) continue;
        QWidget* row = CardNewRow(ContNewAdditPan, minHeight, this);
        ++shown;
        SetPaneRowTag(row, id);
        caption(row, field->GetName());
        auto* layout = static_cast<QHBoxLayout*>(row->layout());
        const int lineHeight = CardZeroHeight(row) + 8;
        switch (kind) {
        case ftDate: {
            auto* edit = new TMaskedDateEdit(row);
            edit->setObjectName(QStringLiteral("CardDateEdit"));
            edit->setProperty("HelpContext", 99);
            edit->setFrame(false);
            edit->setContentsMargins(PaneScaled(4), PaneScaled(4), 0, 0);
            edit->SetEditMask(DateEditMask.Get());
            // Measured on a sample date instead of the field's value, so each date edit gets the
            // same width.
            edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(ContactDateToStr(TDateTime(1.0))) + 8 +
                                PaneScaled(4));
            // Set before the signals are connected, so loading the value does not come back as a
            // change.
            edit->setText(value);
            SetPaneRowTag(edit, id);
            auto* frame = new TDateFieldFrame(row);
            frame->setContentsMargins(0, 1, PaneScaled(10), 0);
            frame->Load(contact->DB(), contact->idItem(), id, TextToDate(value, TDateTime(0.0)));
            // Only the calendar button shows on the card.
            for (QWidget* part : {static_cast<QWidget*>(frame->Label1), static_cast<QWidget*>(frame->DaysCB),
                                  static_cast<QWidget*>(frame->RemAdvBtn)})
                if (part) part->hide();
            // Edit and calendar mirror each other: typing updates the frame through
            // CardDateEditChange, and picking a day updates the edit here.
            frame->OnDateChange = [this](TDateFieldFrame& Sender) { CardDateFrameChange(Sender); };
            edit->setEnabled(!readOnly);
            frame->setEnabled(!readOnly);
            connect(edit, &QLineEdit::textChanged, this, [this, edit] {
                if (!FUpdatingContact) CardDateEditChange(edit);
            });
            connect(edit, &QLineEdit::editingFinished, this, [this, edit] { CardEditExit(edit); });
            // The frame shows its calendar button only and keeps its width:
            // the rest of the row is left empty, so that the caption and the
            // edit stay where every row has them.
            layout->addWidget(edit, 0, Qt::AlignLeft | Qt::AlignTop);
            layout->addWidget(frame, 0, Qt::AlignLeft | Qt::AlignTop);
            layout->addStretch(1);
            break;
        }
        case ftComboBox: {
            auto* combo = new QComboBox(row);
            combo->setObjectName(QStringLiteral("CardCombo"));
            combo->setProperty("HelpContext", 99);
            combo->addItems(field->Values());
            int widest = 0;
            for (const QString& item : field->Values()) widest = std::max(widest, combo->fontMetrics().horizontalAdvance(item));
            // Leaves 30 scaled pixels beside the widest entry: 60 pixels of text give 90 unscaled,
            // and an empty list gives 30.
            combo->setFixedWidth(std::max(PaneScaled(30), widest + PaneScaled(30)));
            // A stored value that is not in the list gives index -1, which leaves the box without
            // a selection.
            combo->setCurrentIndex(int(field->Values().indexOf(contact->GetFieldByID(id))));
            combo->setEnabled(!readOnly);
            SetPaneRowTag(combo, id);
            // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so
            // the line above stores nothing.
            connect(combo, &QComboBox::activated, this, [this, combo] { CardComboChange(combo); });
            layout->addSpacing(PaneScaled(4));
            layout->addWidget(combo, 0, Qt::AlignTop);
            layout->addStretch(1);
            break;
        }
        case ftYesNo: {
            auto* label = new QLabel(row);
            label->setObjectName(QStringLiteral("CardYesNo"));
            label->setFixedHeight(lineHeight);
            label->setContentsMargins(PaneScaled(3), PaneScaled(4), PaneScaled(10), 0);
            // Anything but the first value, a blank included, is shown as the second.
            label->setText(value == field->Values().value(0) ? value : field->Values().value(1));
            label->setEnabled(!readOnly);
            SetPaneRowTag(label, id);
            if (filter) label->installEventFilter(filter);
            layout->addWidget(label, 1, Qt::AlignTop);
            break;
        }
        case ftCheckBox: {
            auto* box = new QCheckBox(row);
            box->setObjectName(QStringLiteral("CardCheckBox"));
            box->setProperty("HelpContext", 99);
            box->setFixedSize(PaneScaled(16) + PaneScaled(4), lineHeight);
            box->setContentsMargins(PaneScaled(4), 0, 0, 0);
            // Any text counts as checked; CardCheckBoxClick writes an empty text to clear it.
            box->setChecked(!value.isEmpty());
            box->setEnabled(!readOnly);
            SetPaneRowTag(box, id);
            connect(box, &QCheckBox::clicked, this, [this, box] { CardCheckBoxClick(box); });
            layout->addWidget(box, 0, Qt::AlignTop);
            layout->addStretch(1);
            break;
        }
        case ftCheckList: {
            auto* inner = new QWidget(row);
            inner->setObjectName(QStringLiteral("CardCheckList"));
            auto* innerLayout = new QHBoxLayout(inner);
            innerLayout->setContentsMargins(0, 1, PaneScaled(10), 1);
            auto* label = new QLabel(value, inner);
            // CardCheckListClick finds this label by its object name and takes the current choice
            // from its text, so the name must match there.
            label->setObjectName(QStringLiteral("CheckListLabel"));
            label->setContentsMargins(PaneScaled(4), 0, PaneScaled(28) - PaneScaled(23), 0);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            auto* button = new QToolButton(inner);
            button->setObjectName(QStringLiteral("CardCheckListBtn"));
            button->setText(QStringLiteral("..."));
            button->setFixedWidth(PaneScaled(23));
            button->setEnabled(!readOnly);
            // The button sits in the inner panel and not directly in the row, so it carries the id
            // itself.
            SetPaneRowTag(button, id);
            connect(button, &QToolButton::clicked, this, [this, button] { CardCheckListClick(button); });
            innerLayout->addWidget(label, 1);
            innerLayout->addWidget(button);
            layout->addWidget(inner, 1);
            break;
        }
        default: {
            // Text fields that are not at the bottom, and any kind without a case above, get a
            // rich editor that is treated as notes.
            makeRich(row, true);
            loadRich(row, id, true);
            break;
        }
        }
    }
    ContNewAdditPan->setVisible(shown > 0);

    // Groups: the account and the groups, the membership dialog beside.
    for (QWidget* row : CardSectionRows(ContNewMembPan)) delete row;
    const QString names = contact->GetGroupNames();
    ContNewMembPan->setVisible(!names.isEmpty());
    if (!names.isEmpty()) {
        // Built without CardNewRow because it has no caption. Having no rich editor either, it
        // keeps its fixed height in AdjustCardRowHeights.
        auto* row = new QWidget(ContNewMembPan);
        row->setObjectName(QStringLiteral("CardMembRow"));
        row->setProperty("CardRow", true);
        row->setFixedHeight(minHeight);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(PaneScaled(10), 0, PaneScaled(10), PaneScaled(6));
        const QString account = GetAccountName(contact->DB(), contact->idAccount(), itContact);
        // Account "Home" with group "Friends" reads "Home: Friends"; an account named like
        // language string 237 is left out.
        auto* label = new QLabel(account == GetLangStr(237) ? names : account + QStringLiteral(": ") + names, row);
        label->setObjectName(QStringLiteral("CardMembLabel"));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setContentsMargins(0, 0, PaneScaled(28) - PaneScaled(23), 0);
        label->setEnabled(!readOnly);
        auto* button = new QToolButton(row);
        button->setObjectName(QStringLiteral("CardMembBtn"));
        button->setText(QStringLiteral("..."));
        button->setFixedWidth(PaneScaled(23));
        button->setEnabled(!readOnly);
        // Hands over to the window's own membership button, so both places run the same action.
        connect(button, &QToolButton::clicked, this, [this] { MembershBtn->click(); });
        layout->addWidget(label, 1);
        layout->addWidget(button);
        ContNewMembPan->layout()->addWidget(row);
    }

    // Notes: filled without its exit and change events.
    ContNewNotesPan->setVisible(true);
    {
        // OnExit is a plain callback that a signal blocker does not stop. It is taken off by hand,
        // so that CardNotesExit cannot run in the middle of the load, and is put back below.
        ContNewNotesTEF->OnExit = nullptr;
        const QSignalBlocker block(ContNewNotesTEF->RichViewEdit());
        ContNewNotesTEF->SetTextHint(GetLangStr(2125));
        ContNewNotesTEF->ImmediateJump = true;
        ContNewNotesTEF->SetTextToFind(words);
        ContNewNotesTEF->SetText(contact->GetNotesHTML());
        ContNewNotesTEF->RichViewEdit()->setReadOnly(readOnly);
        ContNewNotesTEF->RichViewEdit()->document()->setModified(false);
    }
    ContNewNotesTEF->OnExit = [this](TTagEditFrame*) { CardNotesExit(); };
    // Each section last in its column, in the card's order.
    for (QWidget* section : {ContNewNamesPan, ContNewPhonesPan, ContNewInternetPan, ContNewAddressesPan, ContNewAdditPan,
                             ContNewMembPan, ContNewNotesPan})
        if (!section->isHidden()) CardStackLast(section->parentWidget() ? section->parentWidget() : ContNewCol1Pan, section);
}

// ---- Columns and row heights ----------------------------------------------------------------------

void TContactsForm::DistributeCardSections() {
    // Decides between one and two columns and puts each shown section in its column. Order is
    // kept: a number of sections counted from the end move to the second column. Notes are left
    // out of the count because they close the last column in use.
    std::vector<QWidget*> sections;
    for (QWidget* section :
         {ContNewNamesPan, ContNewPhonesPan, ContNewInternetPan, ContNewAddressesPan, ContNewAdditPan, ContNewMembPan})
        if (!section->isHidden()) sections.push_back(section);
    // The width of the whole box, not of its viewport: a scroll bar that comes or goes must not
    // switch the number of columns.
    const int W = ContNewSB->width();
    // Strictly greater, as in the test in ArrangeCard. If the two differed at the limit, each pass
    // would distribute again.
    FContNewWide = W > PaneScaled(800);
    int second = 0;
    if (FContNewWide) {
        ContNewCol2Pan->setFixedWidth(W / 2);
        ContNewCol2Pan->show();
        // The size hints below follow the fixed row heights, so the rows must be measured first.
        AdjustCardRowHeights();
        std::vector<int> heights;
        for (QWidget* section : sections) heights.push_back(section->sizeHint().height());
        second = SecondColumnCount(heights, int(heights.size()) - 1, PaneScaled(134), ContNewSB->height());
    }
    // Five sections with second = 2 put the first three in column one and the last two in column
    // two.
    const int firstCount = int(sections.size()) - second;
    for (int i = 0; i < int(sections.size()); ++i) CardStackLast(i < firstCount ? ContNewCol1Pan : ContNewCol2Pan, sections[size_t(i)]);
    // Stacked after the other sections, so that it ends up below them.
    CardStackLast(FContNewWide ? ContNewCol2Pan : ContNewCol1Pan, ContNewNotesPan);
    ContNewCol2Pan->setVisible(FContNewWide);
    // Lifts the fixed width set for the two-column layout.
    if (!FContNewWide) ContNewCol2Pan->setMinimumWidth(0), ContNewCol2Pan->setMaximumWidth(QWIDGETSIZE_MAX);
    // Repeated because sections may have changed column, where their texts can wrap at another
    // width.
    AdjustCardRowHeights();
}

// Fits the rows of rich text fields to their content, either a single Row or, when Row is null,
// the rows of both columns. Hidden rows and sections are passed over, and fixed heights are
// written so that the column layouts follow.
void TContactsForm::AdjustCardRowHeights(QWidget* Row) {
    TContact* contact = GetCurrentItem();
    if (!contact) return;
    const TContactFieldList& fields = contact->GetList().Fields();
    const int minHeight = CardRowMinHeight();
    for (QWidget* column : {ContNewCol1Pan, ContNewCol2Pan}) {
        for (QWidget* section : column->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // isHidden asks for the section's own flag, so the measuring also works while the box
            // around it is not shown.
            if (section->isHidden()) continue;
            for (QWidget* row : CardSectionRows(section)) {
                if (row->isHidden() || (Row && row != Row)) continue;
                const TContactField* field = fields.FindField(PaneRowTag(row));
                TTagEditFrame* rich = CardRichEditor(row);
                if (!field || field->GetFieldType() != ftText || !rich) continue;
                QTextEdit* editor = rich->RichViewEdit();
                QTextDocument* document = editor->document();
                // The width left for text after the caption and the frame's margins. Before the
                // first layout it can be zero or less, and then the document keeps its old width.
                const int width = row->width() - CardRowChild(row, 0)->width() - rich->contentsMargins().left() -
                                  rich->contentsMargins().right();
                if (width > 0) document->setTextWidth(width);
                const int margin = int(document->documentMargin());
                // The height of the text alone, without the document's margin above and below.
                const int content = int(std::ceil(document->size().height())) - 2 * margin;
                int height = minHeight;
                // Text that fits keeps the minimum; beyond it there is room for at least two
                // lines. With minimum 25, document margin 4, text height 16 and a top margin of 2,
                // content 20 stays at 25, content 24 gives 2 + max(36, 43) = 45, and content 40
                // gives 2 + max(52, 43) = 54.
                if (content + 2 > minHeight)
                    height = rich->contentsMargins().top() + rich->contentsMargins().bottom() +
                             std::max(content + 2 * margin + PaneScaled(2) + 2, 2 * (CardTextHeight(row) + margin) + 3);
                // Written just when it differs, to spare needless layout work.
                if (row->height() != height || row->minimumHeight() != height) row->setFixedHeight(height);
            }
        }
    }
}

// ---- The arrangement pass ---------------------------------------------------------------------------

void TContactsForm::PostCardArrange() {
    // Merges requests. During a pass the wish is only noted, and the pass posts it at its end;
    // otherwise one event waits in the queue at a time, however many callers ask before
    // ArrangeCard clears FContNewPosted.
    if (FContNewArranging) {
        FContNewAgain = true;
        return;
    }
    if (FContNewPosted) return;
    FContNewPosted = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_CONT_ARRANGE)));
}

namespace {

// The inner panel as wide as the scroll box's client, its columns laid out.
void CardRealign(QScrollArea* Box, QWidget* Inner) {
    // Activating the layouts applies them at once; otherwise the widths read next would still be
    // the old ones.
    Inner->resize(Box->viewport()->width(), std::max(Inner->height(), 1));
    if (Inner->layout()) Inner->layout()->activate();
    for (QWidget* column : Inner->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (column->layout()) column->layout()->activate();
}

} // namespace

// The deferred layout pass. It compares the box's widths with those of the last pass and does the
// least that is needed: distribute the sections, measure all rows, or measure one pending row. The
// notes are sized each time, because they take what the other sections leave.
void TContactsForm::ArrangeCard() {
    // Cleared ahead of the early returns; if it stayed set, PostCardArrange would never post
    // again.
    FContNewPosted = false;
    // No layout while the timer runs. RedrawTimerTimer stops it and asks for a new pass, so the
    // request is not lost.
    if (RedrawTimer->isActive()) return;
    if (!(LayoutMode() == 3 && ActiveDetailPage() == AllNewTS && ContNewSB->isVisible())) {
        // The card is not on screen. Width -1 matches no real width, so the next pass with the
        // card visible does the full work.
        FContNewHidden = true;
        FContNewWidth = -1;
        FContNewRow = nullptr;
        UnfreezeCard();
        return;
    }
    // Taken and cleared before the work, so that a row reported during the pass is kept for the
    // next one.
    QWidget* pending = FContNewRow;
    FContNewRow = nullptr;
    FContNewAgain = false;
    FContNewHidden = false;
    FContNewArranging = true;
    // Thaws while FContNewArranging is still set: a request raised by UnfreezeCard is then noted
    // in FContNewAgain and posted in the last step, together with those from the pass itself.
    TPaneFinally done([this] {
        UnfreezeCard();
        FContNewArranging = false;
        if (FContNewAgain) PostCardArrange();
    });
    const int W = ContNewSB->width();
    const int CW = ContNewSB->viewport()->width();
    bool changed = W != FContNewWidth || CW != FContNewClient;
    if (changed || FContNewSplit || pending) FreezeCard();
    if (changed) CardRealign(ContNewSB, ContNewSBPan);
    // Beyond a new fill, the sections are distributed again when the width crosses the limit. With
    // the limit at 800, going from 780 to 820 does so, and going from 820 to 900 does not.
    if (FContNewSplit || (PaneScaled(800) < W) != FContNewWide) {
        FContNewSplit = false;
        DistributeCardSections();
        changed = true;
    } else if (changed) {
        // Same number of columns but a new width: the second column keeps half of it, and the
        // texts wrap anew.
        if (ContNewCol2Pan->isVisible()) ContNewCol2Pan->setFixedWidth(W / 2);
        AdjustCardRowHeights();
    } else if (pending) {
        AdjustCardRowHeights(pending);
    }
    SizeCardNotes();
    // Sizing the notes can make the outer scroll bar appear or vanish, which changes the width
    // that rows and texts were measured for. The correction is made once and not in a loop, so two
    // states cannot alternate forever.
    if (ContNewSB->viewport()->width() != CW) {
        // A scroll bar came or went.
        FreezeCard();
        CardRealign(ContNewSB, ContNewSBPan);
        AdjustCardRowHeights();
        SizeCardNotes();
        changed = true;
    }
    // The fixed widths of these edits depend on the row's width, so they are worked out again
    // after the rows have settled.
    if (changed) {
        for (QWidget* row : CardSectionRows(ContNewPhonesPan))
            if (auto* edit = qobject_cast<QLineEdit*>(CardRowChild(row, 1))) CardPhoneEditChange(edit);
        for (QWidget* row : CardSectionRows(ContNewAddressesPan))
            if (auto* edit = qobject_cast<QLineEdit*>(CardRowChild(row, 1))) CardAddressEditChange(edit);
    }
    // The state the next pass compares with. The client width is read again because a scroll bar
    // may have changed it.
    FContNewWidth = W;
    FContNewClient = ContNewSB->viewport()->width();
}

// Gives the notes either the height left in their column, where they scroll by themselves, or
// their full height, where the outer box scrolls the whole card. The inner panel's height is set
// to match, so that the two do not scroll at once.
void TContactsForm::SizeCardNotes() {
    QWidget* column = ContNewNotesPan->parentWidget();
    QWidget* other = column == ContNewCol1Pan ? ContNewCol2Pan : ContNewCol1Pan;
    int sum = 0, otherSum = 0;
    for (QWidget* w : column->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != ContNewNotesPan && !w->isHidden()) sum += w->sizeHint().height();
    // A hidden second column must not count, whatever sections it still holds.
    if (!other->isHidden())
        for (QWidget* w : other->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!w->isHidden()) otherSum += w->sizeHint().height();
    QTextEdit* editor = ContNewNotesTEF->RichViewEdit();
    QTextDocument* document = editor->document();
    const int docHeight = int(std::ceil(document->size().height()));
    const QWidget* heading = CardRowChild(ContNewNotesPan, 0);
    const int headingBottom = ContNewNotesPan->layout()->contentsMargins().top() +
                              (heading && heading != ContNewNotesTEF ? heading->sizeHint().height() : 0);
    // The height that shows the notes whole: with 20 for the heading, a document of 100 and all
    // margins zero, it is 20 + 100 + 2 = 122.
    const int need = headingBottom + ContNewNotesTEF->contentsMargins().top() + docHeight +
                     ContNewNotesTEF->contentsMargins().bottom() + ContNewNotesPan->layout()->contentsMargins().bottom() + 2;
    const int available = ContNewSB->viewport()->height();
    auto* columnLayout = CardColumnLayout(column);
    const int scrollPos = editor->verticalScrollBar()->value();
    if (CardNotesFit(sum, otherSum, PaneScaled(134), need, available)) {
        ContNewSBPan->resize(ContNewSB->viewport()->width(), available);
        // Undoes the fixed height the other branch may have left; with it in place, the stretch
        // factor could not work.
        ContNewNotesPan->setMinimumHeight(0);
        ContNewNotesPan->setMaximumHeight(QWIDGETSIZE_MAX);
        columnLayout->setStretchFactor(ContNewNotesPan, 1);
        const bool bar = docHeight + 2 > editor->viewport()->height();
        editor->setVerticalScrollBarPolicy(bar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        editor->verticalScrollBar()->setEnabled(bar);
    } else {
        columnLayout->setStretchFactor(ContNewNotesPan, 0);
        ContNewNotesPan->setFixedHeight(need);
        // The taller column decides: sections of 300 with notes of 200 against another column of
        // 450 give 500.
        ContNewSBPan->resize(ContNewSB->viewport()->width(), std::max(sum + need, otherSum));
        editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Changing heights and bar policies can move the text, so the reader's position is put back.
    editor->verticalScrollBar()->setValue(scrollPos);
    CardRealign(ContNewSB, ContNewSBPan);
    // Lets CardNotesChange tell a real change of height from this pass's own result.
    FLastNotesHeight = docHeight;
}

// ---- Redrawing --------------------------------------------------------------------------------------

void TContactsForm::FreezeCard() {
    // A flag and not a counter: freezing twice is harmless, and one UnfreezeCard ends it.
    if (FContNewFrozen) return;
    ContNewSBPan->setUpdatesEnabled(false);
    FContNewFrozen = true;
}

void TContactsForm::UnfreezeCard() {
    // Thaws the header and the card, each under its own flag. The tag strip is brought up to date
    // first, while a frozen header still does not paint.
    if (FContNewHdrResized) {
        FContNewHdrResized = false;
        UpdateTagsStrip();
    }
    if (FContNewHdrFrozen) {
        FContNewHdrFrozen = false;
        // In Qt, a child whose updates were switched off by its own call does not come back with
        // its parent, so each one is switched on here.
        for (QWidget* child : ContNewPnl->findChildren<QWidget*>())
            if (!child->updatesEnabled()) child->setUpdatesEnabled(true);
        ContNewPnl->setUpdatesEnabled(true);
        ContNewPnl->update();
    }
    if (FContNewFrozen) {
        FContNewFrozen = false;
        ContNewSBPan->setUpdatesEnabled(true);
        ContNewSBPan->update();
    }
}

// Hides the bar and remembers its position for ShowCardScrollBar. The flag keeps a second call
// from overwriting the saved position.
void TContactsForm::HideCardScrollBar() {
    QScrollBar* bar = ContNewSB->verticalScrollBar();
    if (FContNewBarHidden || !bar->isVisible() || !ContNewSB->isVisible()) return;
    FContNewBarHidden = true;
    FContNewBarPos = bar->value();
    ContNewSB->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The policy goes back before the value, and without an earlier hide nothing happens.
void TContactsForm::ShowCardScrollBar() {
    if (!FContNewBarHidden) return;
    FContNewBarHidden = false;
    ContNewSB->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ContNewSB->verticalScrollBar()->setValue(FContNewBarPos);
}

// The timer must be stopped first, because ArrangeCard returns at once while it is active.
void TContactsForm::RedrawTimerTimer() {
    RedrawTimer->stop();
    ShowCardScrollBar();
    PostCardArrange();
}

// ---- Editing in the card ----------------------------------------------------------------------------

namespace {

// The card's contact when it is the one the card shows.
TContact* CardContactOf(TContactsForm& Form) {
    // An edit can lose the focus after the selection has moved on. If the card shows contact 5 and
    // the current one is 8, this gives null and the callers drop the change instead of writing it
    // into contact 8.
    TContact* contact = Form.GetCurrentItem();
    return contact && contact->idItem() == TContactsForm::LastShownContactID ? contact : nullptr;
}

} // namespace

// Stores a line edit when it is left. An unchanged text ends early, so moving through the fields
// writes nothing. A failed store is reported and leaves the list row and the header as they are.
void TContactsForm::CardEditExit(QLineEdit* Sender) {
    TContact* contact = CardContactOf(*this);
    if (FUpdatingContact || !contact || !Sender) return;
    const qint32 id = PaneRowTag(Sender);
    // A date edit has already put its value into the contact through CardDateEditChange, so for it
    // just the store below remains.
    if (!dynamic_cast<TMaskedDateEdit*>(Sender)) {
        if (contact->GetFieldByID(id) == Sender->text()) return;
        contact->SetFieldByID(id, Sender->text());
    }
    if (!contact->Modified()) return;
    try {
        contact->Store(false);
    } catch (const std::exception& e) {
        WriteFailed(e);
        return;
    }
    // The contact may have no row in the list, which gives a negative number; then just the header
    // is refreshed.
    if (const int node = FContactsModel->RowOfID(contact->idItem()); node >= 0) FContactsModel->RowChanged(node);
    RefreshCardHeader(contact);
}

namespace {

// Catches the exception here, so that it does not escape into the Qt signal that called the
// handler.
void CardStore(TContactsForm& Form, TContact& Contact) {
    try {
        Contact.Store(false);
    } catch (const std::exception& e) {
        Form.WriteFailed(e);
    }
}

} // namespace

void TContactsForm::CardComboChange(QComboBox* Sender) {
    TContact* contact = CardContactOf(*this);
    if (FUpdatingContact || !contact) return;
    contact->SetFieldByID(PaneRowTag(Sender), Sender->currentText());
    CardStore(*this, *contact);
}

void TContactsForm::CardCheckBoxClick(QCheckBox* Sender) {
    TContact* contact = CardContactOf(*this);
    if (FUpdatingContact || !contact) return;
    // The tag is read from the row. A checked box is stored as the first item of language string
    // 27, a cleared one as an empty text.
    contact->SetFieldByID(PaneRowTag(Sender->parentWidget()), Sender->isChecked() ? GetLangStrItem(27, 0) : QString());
    CardStore(*this, *contact);
}

// Switches by the text shown: with the values Yes and No, "Yes" becomes "No", and anything else
// becomes "Yes". A read-only contact has a disabled label, so its clicks end here.
void TContactsForm::CardYesNoClick(QLabel* Sender) {
    TContact* contact = CardContactOf(*this);
    if (FUpdatingContact || !contact || !Sender->isEnabled()) return;
    const TContactField* field = contact->GetList().Fields().FindField(PaneRowTag(Sender));
    if (!field) return;
    const QString first = field->Values().value(0);
    Sender->setText(Sender->text() != first ? first : field->Values().value(1));
    contact->SetFieldByIDHTML(field->idField(), Sender->text());
    CardStore(*this, *contact);
}

void TContactsForm::CardCheckListClick(QToolButton* Sender) {
    TContact* contact = CardContactOf(*this);
    if (!contact) return;
    const TContactField* field = contact->GetList().Fields().FindField(PaneRowTag(Sender));
    auto* label = Sender->parentWidget()->findChild<QLabel*>(QStringLiteral("CheckListLabel"));
    if (!field || !label) return;
    // The dialog starts from the text on the label and changes this copy; label and contact are
    // touched after it is confirmed.
    QString checked = label->text();
    const QString items = field->Values().join(u',');
    if (!ShowCheckListDialog(this, field->GetName(), items, checked)) return;
    label->setText(checked);
    contact->SetFieldByID(field->idField(), checked);
    CardStore(*this, *contact);
}

// Each change of the text goes to the calendar frame and, converted to a date and back, into the
// contact's field in memory. That makes the contact modified, which CardEditExit looks for when
// the edit is left.
void TContactsForm::CardDateEditChange(QLineEdit* Sender) {
    TContact* contact = CardContactOf(*this);
    if (FUpdatingContact || !contact) return;
    auto* frame = FindChildOfKind<TDateFieldFrame>(Sender->parentWidget());
    if (frame) frame->SetTextDate(Sender->text());
    // Stored when the edit is left.
    contact->SetFieldByIDHTML(PaneRowTag(Sender), ContactDateToStr(StrToContactDate(Sender->text())));
}

// The way back from the calendar to the edit. Like typing, it changes the field in memory and does
// not call Store itself.
void TContactsForm::CardDateFrameChange(TDateFieldFrame& Sender) {
    TContact* contact = CardContactOf(*this);
    if (FUpdatingContact || !contact) return;
    const QString text = ContactDateToStr(Sender.Date());
    if (auto* edit = qobject_cast<QLineEdit*>(CardRowChild(Sender.parentWidget(), 1))) {
        // Without the blocker the new text would run CardDateEditChange, which sets the frame's
        // date again.
        const QSignalBlocker block(edit);
        edit->setText(text);
    }
    contact->SetFieldByIDHTML(PaneRowTag(Sender.parentWidget()), text);
}

// Writes the notes when they are left, if the user changed them. Clearing the modified mark at the
// end keeps a second exit from storing the same text again.
void TContactsForm::CardNotesExit() {
    TContact* contact = CardContactOf(*this);
    QTextDocument* document = ContNewNotesTEF->RichViewEdit()->document();
    if (!contact || !document->isModified()) return;
    FContNewNotesFocused = false;
    contact->SetNotesHTML(ContNewNotesTEF->GetText());
    CardStore(*this, *contact);
    document->setModified(false);
}

// Typing within a line leaves the height as it is and costs no layout pass; a line added or
// removed asks for one.
void TContactsForm::CardNotesChange() {
    const int height = int(std::ceil(ContNewNotesTEF->RichViewEdit()->document()->size().height()));
    if (height == FLastNotesHeight) return;
    FLastNotesHeight = height;
    PostCardArrange();
}

// Stores the field if its text differs from the contact's, then loads a text field anew from the
// contact and has its row measured, even when nothing was changed.
void TContactsForm::CardRichFieldExit(TTagEditFrame* Sender) {
    TContact* contact = CardContactOf(*this);
    if (FUpdatingContact || !contact || !Sender) return;
    const qint32 id = PaneRowTag(Sender);
    const TContactField* field = contact->GetList().Fields().FindField(id);
    if (!field) return;
    const QString text = Sender->GetText();
    if (text != contact->GetFieldByIDHTML(id)) {
        contact->SetFieldByIDHTML(id, text);
        try {
            contact->Store(false);
        } catch (const std::exception& e) {
            WriteFailed(e);
            return;
        }
        if (const int node = FContactsModel->RowOfID(contact->idItem()); node >= 0) FContactsModel->RowChanged(node);
        RefreshCardHeader(contact);
    }
    if (field->GetFieldType() == ftText) {
        Sender->SetText(contact->GetFieldByIDHTML(id));
        Sender->RichViewEdit()->setReadOnly(contact->GetReadOnly());
        Sender->RichViewEdit()->document()->setModified(false);
        // There is room for one pending row. If another row is already waiting, width -1 makes the
        // next pass measure all rows, so the earlier one is not forgotten.
        if (FContNewRow && FContNewRow != Sender->parentWidget()) FContNewWidth = -1;
        FContNewRow = Sender->parentWidget();
        PostCardArrange();
    }
}

void TContactsForm::CardRichFieldEnter(TTagEditFrame* Sender) {
    if (!Sender) return;
    Sender->RichViewEditEnter();
    QTextEdit* editor = Sender->RichViewEdit();
    const int margin = int(editor->document()->documentMargin());
    // A notes field up to about two lines high stops wrapping while it is edited, so a long line
    // runs sideways instead of down out of sight. With text height 16 and margin 4 the limit is
    // (16 + 4) * 2 + 2 = 42.
    if (Sender->IsNotesTEF && Sender->height() <= (CardTextHeight(Sender) + margin) * 2 + 2 &&
        editor->lineWrapMode() != QTextEdit::NoWrap)
        editor->setLineWrapMode(QTextEdit::NoWrap);
}

// Shows the dial button when there is a number and makes the edit as wide as its text, so that the
// button follows right after it.
void TContactsForm::CardPhoneEditChange(QLineEdit* Sender) {
    QWidget* row = Sender ? Sender->parentWidget() : nullptr;
    if (!row) return;
    QWidget* dial = CardRowChild(row, 2);
    if (dial) dial->setVisible(!Sender->text().trimmed().isEmpty());
    const int button = dial && !dial->isHidden() ? dial->width() : 0;
    // A row of 400 with the edit at 140 and a button of 20 leaves 400 - 140 - 20 - 15 = 225. A
    // text of 90 with 16 for padding and margins gets 106; one of 300 is held at 225.
    const int room = row->width() - Sender->x() - button - PaneScaled(15);
    // A row that is not laid out yet can give a negative room, hence the lower bound of 1.
    Sender->setFixedWidth(std::max(1, std::min(Sender->fontMetrics().horizontalAdvance(Sender->text()) + PaneScaled(8) +
                                                   Sender->contentsMargins().left() + Sender->contentsMargins().right(),
                                               room)));
}

// Whichever line of a block changed, the work is done for the whole block: its first shown row
// gets the map button and a width to suit its text, the others fill their rows.
void TContactsForm::CardAddressEditChange(QLineEdit* Sender) {
    QWidget* row = Sender ? Sender->parentWidget() : nullptr;
    if (!row) return;
    const int block = PaneRowTag(row);
    QWidget* head = nullptr;
    for (QWidget* r : CardSectionRows(ContNewAddressesPan))
        if (PaneRowTag(r) == block && !r->isHidden()) {
            head = r;
            break;
        }
    if (!head) return;
    QWidget* map = CardRowChild(head, 2);
    auto* edit = qobject_cast<TEdit*>(CardRowChild(head, 1));
    if (!map || !edit) return;
    // The joined lines must hold more than commas and blanks; a block whose text is just " , "
    // shows no button.
    map->setVisible(!GetEditTexts(ContNewAddressesPan, block).isEmpty() &&
                    !GetEditTexts(ContNewAddressesPan, block).remove(u',').trimmed().isEmpty());
    const int extra = PaneScaled(8) + edit->contentsMargins().left() + edit->contentsMargins().right();
    // Counts the button if it is shown, so its visibility has to be settled first.
    const int room = head->width() - edit->x() - (map->isHidden() ? 0 : map->width()) - PaneScaled(15);
    // The hint must stay readable, so its width is the floor, even beyond the room. With 22 extra,
    // a text of 90, a hint of 120 and a room of 200, the result is max(142, min(112, 200)) = 142.
    const int wanted = std::max(edit->fontMetrics().horizontalAdvance(edit->Placeholder()) + extra,
                                std::min(edit->fontMetrics().horizontalAdvance(edit->text()) + extra, room));
    edit->setFixedWidth(std::max(1, wanted));
    // The block's other lines fill their rows.
    for (QWidget* r : CardSectionRows(ContNewAddressesPan))
        if (r != head && PaneRowTag(r) == block)
            if (auto* other = qobject_cast<QLineEdit*>(CardRowChild(r, 1)))
                other->setFixedWidth(std::max(1, r->width() - other->x() - PaneScaled(10)));
}
