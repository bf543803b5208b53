/*
 * Runs an editable place box that switches between the normal list of stored locations and a
 * suggestion list. FSavedLocations is the switch: while suggestions show it holds the normal rows,
 * otherwise it is empty. A keystroke enters LocationCBChange, which shows history matches at once
 * or starts LocationTimer for an online request answered in LocationSuggestionsReceived.
 * LocationCBCloseUp puts the normal rows back and leaves the chosen text to LocBugTimer. The
 * normal rows must be saved before suggestion rows replace them.
 */
#include "modules/calendar/weather/LocationField.h"

#include "core/db/ItemServices.h"
#include "core/items/CalendarRoutines.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/web/WebFunctions.h"
#include "modules/calendar/weather/GPComboBox.h"
#include "modules/calendar/weather/Places.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Empty rows under the typed text while an online request is pending, so the waiting list has 1 +
// 6 = 7 rows.
constexpr int LocationWaitingRows = 6;
constexpr int LocationLogoHeight = 16;

QString LocationNewSession() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// An empty text would give one empty row, not an empty list, so callers test for emptiness first.
QStringList LocationLines(const QString& Text) {
    return Text.split(QStringLiteral("\r\n"));
}

// The plain string-list editor: one row per line.
bool LocationEditRows(QWidget* Owner, QStringList& Items, int& ItemIndex) {
    // Cancelling returns false with Items and ItemIndex untouched.
    QDialog dialog(Owner);
    dialog.setWindowTitle(GetLangStr(2013));
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QPlainTextEdit(&dialog);
    edit->setPlainText(Items.join(u'\n'));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    QStringList rows;
    for (const QString& line : edit->toPlainText().split(u'\n'))
        if (!line.trimmed().isEmpty()) rows << line.trimmed();
    Items = rows;
    // This editor picks no row, so the caller gets an index that selects nothing.
    ItemIndex = -1;
    return true;
}

} // namespace

// The function is returned by reference, so assigning to it replaces how links are opened for all
// fields at once.
std::function<void(const QString&)>& TLocationField::OpenLinkHook() {
    static std::function<void(const QString&)> open = [](const QString& URL) { OpenLink(URL); };
    return open;
}

TLocationField::TLocationField(QWidget* Window, TGPComboBox* Box, QToolButton* Button, std::function<void()> Change)
    : QObject(Window), LocationCB(Box), LocationBtn(Button), FWindow(Window), FChange(std::move(Change)) {
    LocationCB->setEditable(true);
    // The box's built-in completion would compete with the suggestion list for the typed text.
    LocationCB->setCompleter(nullptr);
    LocationCB->setMaxVisibleItems(10);
    // Pressing Enter must not add a row, because the rows are later stored as the location
    // history.
    LocationCB->setInsertPolicy(QComboBox::NoInsert);
    LocationTimer = new QTimer(this);
    LocationTimer->setObjectName(QStringLiteral("LocationTimer"));
    LocationTimer->setInterval(200);
    // The timer repeats, so LocationTimerTimer has to stop it before sending the request.
    LocationTimer->setSingleShot(false);
    LocBugTimer = new QTimer(this);
    LocBugTimer->setObjectName(QStringLiteral("LocBugTimer"));
    LocBugTimer->setInterval(10);
    connect(LocationTimer, &QTimer::timeout, this, [this] { LocationTimerTimer(); });
    connect(LocBugTimer, &QTimer::timeout, this, [this] { LocBugTimerTimer(); });
    // The user's edits only: the field's own text changes run no lookup.
    connect(LocationCB->lineEdit(), &QLineEdit::textEdited, this, [this] { LocationCBChange(); });
    connect(LocationCB, &QComboBox::activated, this, [this] {
        // A list closed by the field's own code is not a choice of the user and must not mark the
        // location as changed.
        if (FLocRedrop) return;
        if (FChange) FChange();
        FLocationChanged = true;
        UpdateButton();
    });
    LocationCB->OnCloseUp = [this](int Chosen) { LocationCBCloseUp(Chosen); };
    LocationCB->OnDropDown = [this] { LocationCBDropDown(); };
    LocationCB->OnMeasureItem = [this](int Index, int& Height) { LocationCBMeasureItem(Index, Height); };
    LocationCB->OnDrawItem = [this](QPainter& Canvas, int Index, const QRect& Rect, bool Selected) {
        LocationCBDrawItem(Canvas, Index, Rect, Selected);
    };
    // The map button is optional; each use of it is guarded the same way.
    if (LocationBtn) {
        // The field takes the button over: an editor's own click handling goes.
        disconnect(LocationBtn, &QToolButton::clicked, nullptr, nullptr);
        connect(LocationBtn, &QToolButton::clicked, this, [this] { LocationBtnClick(); });
    }
    LanguageChanged();
}

void TLocationField::LanguageChanged() {
    LocationCB->lineEdit()->setPlaceholderText(GetLangStr(1938));
    LocationCB->setToolTip(GetLangStr(11938));
    if (LocationBtn) LocationBtn->setToolTip(GetLangStr(11975));
}

// Blank text, spaces included, disables the map button. Code that sets the edit's text itself
// calls this afterwards, since textEdited reports typing only.
void TLocationField::UpdateButton() {
    if (LocationBtn) LocationBtn->setEnabled(!LocationCB->currentText().trimmed().isEmpty());
}

void TLocationField::FirstShow(TDB* DB, const QString& Location) {
    // Kept for EditLocationList, which stores the list without waiting for the item to be saved. A
    // null DB is accepted and leaves the list empty.
    FDB = DB;
    FGoogleSessionID = LocationNewSession();
    QStringList rows;
    if (DB) {
        const QString stored = ReadParam2(*DB, QStringLiteral("Locations"), 0).trimmed();
        if (!stored.isEmpty()) {
            for (const QString& line : stored.split(QRegularExpression(QStringLiteral("\r\n|\n"))))
                rows << line;
        } else {
            LoadRecentLocations(*DB, rows);
        }
    }
    {
        const QSignalBlocker block(LocationCB);
        LocationCB->clear();
        LocationCB->addItems(rows);
        // Adding rows to an empty box selects the first one, and clearing the selection also
        // clears the edit. The item's location therefore has to be set last.
        LocationCB->setCurrentIndex(-1);
        LocationCB->setEditText(Location);
    }
    // Filling the field is no edit; without this reset, ItemSaved could store the list for an item
    // nobody changed.
    FLocationChanged = false;
    UpdateButton();
}

void TLocationField::ItemSaved(TDB* DB) {
    if (!DB || !FLocationChanged) return;
    const QString text = LocationCB->currentText();
    // While suggestions show, the box holds suggestion rows, so the history has to come from the
    // saved copy.
    QStringList rows = SuggestionsShown() ? SavedNormalList() : LocationCB->Rows();
    // The list-editing entry is a row of the box after a drop-down but is no location, so it must
    // not reach the database.
    rows.removeAll(GetLangStr(2012));
    if (!text.trimmed().isEmpty() && !rows.contains(text)) rows.prepend(text);
    StoreRecentLocations(*DB, rows);
}

QStringList TLocationField::SavedNormalList() const {
    if (FSavedLocations.isEmpty() || FSavedLocations == QLatin1String(" ")) return {};
    return LocationLines(FSavedLocations);
}

// An empty list is saved as a single space, because an empty FSavedLocations would make
// SuggestionsShown report the normal state.
void TLocationField::SaveNormalList(const QStringList& Rows) {
    FSavedLocations = Rows.isEmpty() ? QStringLiteral(" ") : Rows.join(QStringLiteral("\r\n"));
}

void TLocationField::ShowRows(const QStringList& Rows) {
    LocationCB->SetRows(Rows);
}

// With no selected characters SelStart is the caret position, so the caret is placed there instead
// of selecting.
void TLocationField::RestoreSelection(int SelStart, int SelLength) {
    QLineEdit* edit = LocationCB->lineEdit();
    const QSignalBlocker block(edit);
    if (SelLength > 0) edit->setSelection(SelStart, SelLength);
    else edit->setCursorPosition(SelStart);
}

void TLocationField::CloseLocationList(const QString& Text, int SelStart, int SelLength) {
    // Tells LocationCBCloseUp and the change handlers that the code closes the list, so no new
    // session token is made and no change is reported.
    FLocRedrop = true;
    if (LocationCB->DroppedDown()) LocationCB->hidePopup();
    else if (SuggestionsShown()) LocationCBCloseUp(-1);
    {
        const QSignalBlocker block(LocationCB->lineEdit());
        LocationCB->lineEdit()->setText(Text);
    }
    RestoreSelection(SelStart, SelLength);
    FLocRedrop = false;
    // The close-up step may have started LocBugTimer; with FLocText empty its tick leaves the text
    // and caret alone.
    FLocText.clear();
}

void TLocationField::LocationCBChange() {
    if (FLocRedrop) return;
    if (FChange) FChange();
    FLocationChanged = true;
    UpdateButton();
    QLineEdit* edit = LocationCB->lineEdit();
    const QString text = edit->text();
    // Deleting the last character ends the suggestions and drops a pending lookup. Text of spaces
    // alone goes on to the next test and returns there.
    if (SuggestionsShown() && text.isEmpty()) {
        FLocRedrop = true;
        if (LocationCB->DroppedDown()) LocationCB->hidePopup();
        else LocationCBCloseUp(-1);
        FLocRedrop = false;
        FLocText.clear();
        LocationTimer->stop();
        return;
    }
    if (text.trimmed().isEmpty()) return;
    if (LocationCB->Rows().contains(text)) return;
    // Caret and selection are read now because replacing the rows and opening the popup can
    // disturb them; RestoreSelection puts them back.
    const int selStart = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int selLength = edit->hasSelectedText() ? int(edit->selectedText().size()) : 0;
    const QStringList history = SuggestionsShown() ? SavedNormalList() : LocationCB->Rows();
    const QString historyText = history.join(QStringLiteral("\r\n"));
    // Mode 1 shows history matches, mode 2 asks online, and mode 0 shows no suggestions.
    const int mode = LocationLookupMode(text, historyText);
    // An open list is closed first when it is a history list or is about to become one. That can
    // restore the normal rows, which is why SuggestionsShown is asked again further down.
    if (SuggestionsShown() && (FLocManageItem || mode == 1) && LocationCB->DroppedDown())
        CloseLocationList(text, selStart, selLength);
    if (mode == 2) {
        FLocManageItem = false;
        FLocGoogleFrom = 0;
        FLastRowMarked = false;
        // Must come before ShowRows, or the waiting rows would be saved as the history. If
        // suggestions already show, the earlier copy is kept.
        if (!SuggestionsShown()) SaveNormalList(LocationCB->Rows());
        QStringList rows{text};
        for (int i = 0; i < LocationWaitingRows; ++i)
            rows << QString();
        ShowRows(rows);
        LocationCB->showPopup();
        LocationCB->SetHighlightedRow(0);
        RestoreSelection(selStart, selLength);
        LocationTimer->stop();
        // Restarting the interval delays the request until typing pauses: keystrokes at 0, 150 and
        // 300 ms lead to one lookup at about 500 ms.
        LocationTimer->start();
        return;
    }
    // A lookup still waiting from an earlier mode 2 text is no longer wanted.
    LocationTimer->stop();
    FLocGoogleFrom = 0;
    if (mode == 1) {
        if (!SuggestionsShown()) SaveNormalList(history);
        FLocManageItem = true;
        FLastRowMarked = false;
        // With "be" typed and a history of Berlin, Bern and Paris, the rows are "be", Berlin, Bern
        // and the list-editing entry, which must stay last for LocationCBCloseUp to recognise it.
        QStringList rows{text};
        const QString matches = HistorySuggestions(text, historyText);
        if (!matches.isEmpty()) rows << LocationLines(matches);
        rows << GetLangStr(2012);
        ShowRows(rows);
        LocationCB->Remeasure();
        LocationCB->showPopup();
        LocationCB->SetHighlightedRow(0);
        RestoreSelection(selStart, selLength);
    } else if (SuggestionsShown()) {
        // Reached in mode 0, for example when "Rome" is shortened to "Ro" and no history row
        // starts with it.
        CloseLocationList(text, selStart, selLength);
    }
}

void TLocationField::LocationTimerTimer() {
    LocationTimer->stop();
    QLineEdit* edit = LocationCB->lineEdit();
    // The request thread deletes itself when done, so the returned pointer is not kept. Passing
    // this as receiver means the handler is skipped if the field is gone by then.
    TGooglePlacesAutocompleteThread::Create(
        this, [this](TPlacesRequestThread* Sender) { LocationSuggestionsReceived(Sender); }, FGoogleSessionID,
        edit->text(), edit->cursorPosition(), false);
}

void TLocationField::LocationSuggestionsReceived(TPlacesRequestThread* Sender) {
    auto* request = dynamic_cast<TGooglePlacesAutocompleteThread*>(Sender);
    if (!request) return;
    QLineEdit* edit = LocationCB->lineEdit();
    const QString text = edit->text();
    // An answer counts only for the text it was asked for: a reply to "Rom" is dropped once the
    // edit reads "Rome".
    if (request->FQuery != text || text.isEmpty()) return;
    const int selStart = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int selLength = edit->hasSelectedText() ? int(edit->selectedText().size()) : 0;
    // A failed request and one without matches both arrive as an empty result, and both end the
    // waiting list.
    if (request->FResult.trimmed().isEmpty()) {
        if (SuggestionsShown()) CloseLocationList(text, selStart, selLength);
        return;
    }
    // If the user closed the waiting list, the normal rows are back in the box and need saving
    // again before they are replaced.
    if (!SuggestionsShown()) SaveNormalList(LocationCB->Rows());
    const QString query = request->FQuery.toLower();
    QStringList matches;
    for (const QString& line : SavedNormalList())
        if (line.toLower().startsWith(query)) matches << line.trimmed();
    QString joined = request->FQuery;
    if (!matches.isEmpty()) joined += QStringLiteral("\r\n") + matches.join(QStringLiteral("\r\n"));
    joined += QStringLiteral("\r\n") + request->FResult;
    const QStringList rows = LocationLines(joined.trimmed());
    FLocManageItem = false;
    FLastRowMarked = true;
    // Row 0 is the query and the history matches follow, so with two matches they take rows 1 and
    // 2 and the online rows start at 3.
    FLocGoogleFrom = int(matches.size()) + 1;
    ShowRows(rows);
    LocationCB->Remeasure();
    // The waiting list may have been closed meanwhile; the suggestions show again.
    if (!LocationCB->DroppedDown()) LocationCB->showPopup();
    LocationCB->SetHighlightedRow(0);
    {
        const QSignalBlocker block(edit);
        edit->setText(request->FQuery);
    }
    RestoreSelection(selStart, selLength);
}

// ChosenIndex is -1 when the list closes without a choice. The index refers to the rows as shown,
// so it is evaluated before the normal rows return.
void TLocationField::LocationCBCloseUp(int ChosenIndex) {
    const int count = LocationCB->count();
    if (SuggestionsShown()) {
        const bool manage = FLocManageItem && ChosenIndex == count - 1 && ChosenIndex >= 0;
        // Choosing an online row ends the search session, and the next one needs a new token. With
        // online rows from 3 on, choosing row 4 renews it and row 1 does not.
        if (FLocGoogleFrom > 0 && ChosenIndex >= FLocGoogleFrom && !FLocRedrop) FGoogleSessionID = LocationNewSession();
        FLocManageItem = false;
        FLocGoogleFrom = 0;
        FLastRowMarked = false;
        // The chosen text is read before ShowRows replaces the rows it comes from.
        FLocText = ChosenIndex >= 0 && ChosenIndex < count ? LocationCB->itemText(ChosenIndex)
                                                           : LocationCB->lineEdit()->text();
        const QStringList normal = SavedNormalList();
        // The list is read first, because clearing this string also switches the field back to its
        // normal state.
        FSavedLocations.clear();
        ShowRows(normal);
        if (manage) {
            FLocText.clear();
            EditLocationList();
        } else {
            LocBugTimer->stop();
            // The text is written by LocBugTimerTimer 10 ms later, after the box has finished its
            // own handling of the close.
            LocBugTimer->start();
            if (FLocText.isEmpty()) FLocText = LocationCB->lineEdit()->text();
            UpdateButton();
        }
        return;
    }
    // In the normal state the last row is the list-editing entry if LocationCBDropDown added it.
    // It is removed on closing so that it does not pile up or count as a location.
    if (count > 0 && LocationCB->itemText(count - 1) == GetLangStr(2012)) {
        LocationCB->removeItem(count - 1);
        // The count was taken before the removal: with 4 rows the entry was index 3, and count - 1
        // still gives 3.
        if (ChosenIndex == count - 1) EditLocationList();
    }
}

void TLocationField::LocBugTimerTimer() {
    LocBugTimer->stop();
    if (FLocText.isEmpty()) return;
    QLineEdit* edit = LocationCB->lineEdit();
    {
        const QSignalBlocker block(edit);
        edit->setText(FLocText);
        // The whole text is selected, so the next keystroke replaces it.
        edit->selectAll();
    }
    FLocText.clear();
    UpdateButton();
}

void TLocationField::LocationCBDropDown() {
    if (SuggestionsShown()) {
        // An online list is opened at twice the box's width to fit long addresses; a history list
        // passes 0, as the normal list does.
        LocationCB->SetDropDownWidth(FLocManageItem ? 0 : LocationCB->width() * 2);
    } else {
        const QString text = LocationCB->lineEdit()->text();
        QStringList rows = LocationCB->Rows();
        // Typed text that is not yet a row is offered as the first one. The comparison is exact,
        // including case.
        if (!text.trimmed().isEmpty() && !rows.contains(text)) rows.prepend(text);
        rows << GetLangStr(2012);
        ShowRows(rows);
        LocationCB->Remeasure();
        LocationCB->SetDropDownWidth(0);
    }
    // The pointer takes the list's shape at once.
    LocationCB->unsetCursor();
}

int TLocationField::AttributionRow() const {
    // With 8 rows this is row 7, the last. With 3 rows it is 5, past the end, so no row matches
    // and no band is shown.
    return std::max(LocationCB->count() - 1, 5);
}

void TLocationField::LocationCBMeasureItem(int Index, int& Height) {
    const QFontMetrics fm(FWindow ? FWindow->font() : QApplication::font());
    Height = fm.boundingRect(QStringLiteral("0")).height() + ScaleByDPI(2) + 2;
    // These conditions must agree with those for the band in LocationCBDrawItem, or the extra
    // height and the drawn band would not match. The waiting list is excluded by its empty last
    // row.
    if (SuggestionsShown() && Index == AttributionRow() && Index < LocationCB->count() &&
        !LocationCB->itemText(Index).isEmpty() && !FLocManageItem)
        Height += ScaleByDPI(LocationLogoHeight);
}

void TLocationField::LocationCBDrawItem(QPainter& Canvas, int Index, const QRect& Rect, bool Selected) {
    Canvas.fillRect(Rect, Canvas.brush());
    const QString text = LocationCB->itemText(Index);
    const int logo = ScaleByDPI(LocationLogoHeight);
    const bool band = SuggestionsShown() && Index == LocationCB->count() - 1 && !text.isEmpty() && !FLocManageItem &&
                      Index == AttributionRow();
    QRect textRect = Rect.adjusted(4, 0, 0, band ? -logo : 0);
    Canvas.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (Selected) {
        Canvas.save();
        Canvas.setBrush(Qt::NoBrush);
        Canvas.setPen(LocationCB->palette().color(QPalette::Active, QPalette::Highlight).darker(130));
        // The frame surrounds the text part only; the -4 takes back the text's left indent, and
        // the band below stays unframed.
        Canvas.drawRect(textRect.adjusted(-4, 0, -1, -1));
        Canvas.restore();
    }
    if (!band) return;
    // QRect's bottom is the last pixel inside, hence the + 1: a row from 0 to 33 with a 16 pixel
    // band starts the band at 18.
    const QRect bandRect(Rect.left(), Rect.bottom() + 1 - logo, Rect.width(), logo);
    Canvas.fillRect(bandRect, LocationCB->palette().color(QPalette::Base));
    if (!FLastRowMarked) return;
    // The place search's attribution, right-aligned in the band.
    Canvas.save();
    QFont f = Canvas.font();
    f.setPointSizeF(f.pointSizeF() * 0.8);
    Canvas.setFont(f);
    Canvas.setPen(LocationCB->palette().color(QPalette::PlaceholderText));
    Canvas.drawText(bandRect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                    QStringLiteral("powered by Google"));
    Canvas.restore();
}

void TLocationField::LocationBtnClick() {
    const QString url = MapSearchURL(LocationCB->currentText());
    // An empty address means there is nothing to look up, and an emptied hook is not called.
    if (!url.isEmpty() && OpenLinkHook()) OpenLinkHook()(url);
}

void TLocationField::EditLocationList() {
    {
        const QSignalBlocker block(LocationCB->lineEdit());
        // Choosing the list-editing entry can leave its caption in the edit, where it would pass
        // for a location.
        LocationCB->lineEdit()->clear();
    }
    if (LocationBtn) LocationBtn->setEnabled(false);
    QStringList rows = LocationCB->Rows();
    rows.removeAll(GetLangStr(2012));
    int index = -1;
    if (!LocationEditRows(FWindow, rows, index)) return;
    // The edited list is stored at once, so it survives even if the item itself is never saved.
    if (FDB) StoreRecentLocations(*FDB, rows);
    ShowRows(rows);
    if (index >= 0 && index < rows.size()) {
        LocationCB->setCurrentIndex(index);
        UpdateButton();
    }
    FLocationChanged = true;
}
