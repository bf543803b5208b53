// The letters strip: the offered alphabets, one column of buttons per shown
// language, a click jumping to the first entry at that letter, the language
// menu and the command that shows or hides the strip.
#include "modules/passwords/PassLetters.h"

#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/passwords/PassEntriesList.h"
#include "modules/passwords/PassFrm.h"
#include "ui/foundation/SystemColors.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <cmath>

// ---- The strip of the passwords window ------------------------------------------------------

namespace {

// Together with the button width of 27 this makes a column 30 wide, the unit in which the strip's
// width, the button positions and the splitter are all reckoned.
constexpr int PassLettColumnGap = 3;

} // namespace

void TPasswordsForm::BuildLettersStrip() {
    FLettBtnWidth = 27;
    // Room kept free at the bottom for the language button, 18 high, and one pixel more;
    // BuildLetterButtons subtracts it before it counts rows.
    FLettBtnBottom = 18 + 1;
    LettersLangBtn = new QToolButton(BtnPan);
    LettersLangBtn->setObjectName(QStringLiteral("LettersLangBtn"));
    LettersLangBtn->setAutoRaise(true);
    LettersLangBtn->setArrowType(Qt::DownArrow);
    LettersLangBtn->setFixedSize(FLettBtnWidth, 18);
    LettersLangPM = new QMenu(this);
    LettersLangPM->setObjectName(QStringLiteral("LettersLangPM"));
    connect(LettersLangBtn, &QToolButton::clicked, this, [this] { LettersLangBtnClick(); });
    BtnPan->installEventFilter(this);
    // The action must already exist as a direct child of the form, since it is used at once
    // without a check.
    ViewLettersAction = findChild<QAction*>(QStringLiteral("ViewLetters"), Qt::FindDirectChildrenOnly);
    // Its caption, as in the contacts: the menu bar's View menu shows it too.
    ViewLettersAction->setText(GetLangStr(205));
    SetTag(ViewLettersAction, -205);
    ViewLettersAction->setCheckable(true);
    connect(ViewLettersAction, &QAction::triggered, this, [this] { ViewLettersExecute(); });
}

void TPasswordsForm::BtnPanResize() {
    if (!FLettersLoaded) {
        // Set before the width changes below, so that a resize leading back here does not load the
        // languages a second time.
        FLettersLoaded = true;
        FLettersList = OfferedAlphabets();
        FPassLettersLangs.clear();
        // The saved order becomes the column order. Identifiers without an offered alphabet and
        // repeated ones are dropped; if nothing is left, the program's own language is shown.
        for (const QString& id : Settings::Passwords::LettersLangs.Get().split(u',', Qt::SkipEmptyParts))
            for (const TPassLetterSet& set : std::as_const(FLettersList))
                if (QString::number(set.LanguageID) == id.trimmed() && !FPassLettersLangs.contains(id.trimmed()))
                    FPassLettersLangs << id.trimmed();
        if (FPassLettersLangs.isEmpty() && CurrentLanguage >= 0 && CurrentLanguage < int(LanguageList.size()))
            FPassLettersLangs << QString::number(LanguageList[size_t(CurrentLanguage)].LanguageID);
        SetLettersWidth();
    }
    // Columns of languages no longer shown go.
    for (QToolButton* b : BtnPan->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (b == LettersLangBtn || b->property("LanguageID").isNull()) continue;
        // The 123 button carries the identifier of the language it was made with, but it serves
        // all columns and so outlives that language.
        if (b->text() != u"123" && !FPassLettersLangs.contains(b->property("LanguageID").toString())) delete b;
    }
    // A width of 1 is what SetLettersWidth gives a strip without languages, so there is no room
    // for buttons.
    if (BtnPan->width() > 1)
        for (int k = 0; k < FPassLettersLangs.size(); ++k)
            for (const TPassLetterSet& set : std::as_const(FLettersList))
                if (QString::number(set.LanguageID) == FPassLettersLangs[k]) {
                    BuildLetterButtons(set.Letters, set.LanguageID, k);
                    break;
                }
    LettersLangBtn->move(BtnPan->width() - LettersLangBtn->width() - 2, BtnPan->height() - LettersLangBtn->height() - 2);
}

void TPasswordsForm::SetLettersWidth() {
    const int width = std::max(1, int(FPassLettersLangs.size()) * (FLettBtnWidth + PassLettColumnGap));
    BtnPan->setFixedWidth(width);
}

void TPasswordsForm::BuildLetterButtons(const QString& Letters, qint32 LanguageID, int Column) {
    const int height = ScaleByDPI(22);
    const int rows = (BtnPan->height() - FLettBtnBottom - 8) / height;
    // One row goes to the 123 button. At a row height of 22, a panel 400 high has (400 - 19 - 8) /
    // 22 = 16 rows, which leaves 15 for letters; an alphabet of 26 then shares those 15 buttons.
    const int n = std::min(rows - 1, int(Letters.size()));
    const QString id = QString::number(LanguageID);
    QList<QToolButton*> mine;
    bool anyButton = false;
    for (QToolButton* b : BtnPan->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (b == LettersLangBtn) continue;
        anyButton = true;
        if (b->property("LanguageID").toString() == id && b->property("Column").toInt() == Column) mine << b;
    }
    // Button positions are measured from the top, so a new panel height matters only when it
    // changes how many fit. With the number unchanged the existing buttons stay, which spares a
    // rebuild at each step of a resize.
    if (int(mine.size()) == std::max(0, n)) return;
    qDeleteAll(mine);
    // Columns count from the right edge: in a strip of two, 60 wide, column 0 starts at 31 and
    // column 1 at 1.
    const int left = BtnPan->width() - (FLettBtnWidth + PassLettColumnGap) * (Column + 1) + 1;
    const auto button = [&](const QString& caption, int top) {
        auto* b = new QToolButton(BtnPan);
        b->setText(caption.toUpper());
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setProperty("LanguageID", id);
        b->setProperty("Column", Column);
        b->setGeometry(left, top, FLettBtnWidth, height);
        QFont f = b->font();
        f.setPixelSize(ScaleByDPI(9));
        b->setFont(f);
        connect(b, &QToolButton::clicked, this, [this, b] { LetterBtnClick(b->text()); });
        b->show();
        return b;
    };
    // Made only when the strip has no button yet, whichever column comes first. Column -1 keeps it
    // out of the count of a column's own buttons, and so from being deleted with them.
    if (!anyButton) button(QStringLiteral("123"), 3)->setProperty("Column", -1);
    if (n <= 0) return;
    const QStringList captions = LetterGroupCaptions(Letters, n);
    for (int i = 0; i < captions.size(); ++i) button(captions[i], height * (i + 1) + 3);
}

void TPasswordsForm::LetterBtnClick(const QString& Caption) {
    if (Caption.isEmpty()) return;
    const QString letter = Caption == u"123" ? QStringLiteral("1") : Caption.left(1);
    const qint32 sort = FPassView->SortField();
    const qint32 field = sort != 0 ? std::abs(sort) : 801;
    // Compares first characters only, without regard to case. A row without an entry yields an
    // empty text, which sorts below the letter and is passed over.
    const auto below = [&](int row) {
        TPassEntry* e = FEntriesModel->EntryAt(row);
        const QString value = e ? FPassView->GetFieldText(*e, field, false).left(1) : QString();
        return QString::localeAwareCompare(value.toLower(), letter.toLower()) < 0;
    };
    // More nodes than entries means that row 0 is no entry, so the search starts at row 1.
    const int first = GetEntryCount() < FEntriesModel->NodeCount() ? 1 : 0;
    const int last = FEntriesModel->NodeCount() - 1;
    if (last < first) return;
    int row = -1;
    // Ascending lists are searched from the top, others from the bottom, in both cases until the
    // first row that is not below the letter. With apple, cherry and pear, B lands on cherry in
    // either direction. If all rows are below the letter, the search ends on the last one it can
    // reach.
    if (sort > 0) {
        row = first;
        while (row < last && below(row)) ++row;
    } else {
        row = last;
        while (row > first && below(row)) --row;
    }
    const QModelIndex node = FEntriesModel->index(row, 0);
    PassEntriesVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    PassEntriesVT->scrollTo(node, QAbstractItemView::PositionAtCenter);
    PassEntriesVT->setFocus();
}

// The menu is filled anew at each click, so its check marks follow FPassLettersLangs. Names are
// looked up by the position Language, while the choice is kept by LanguageID; the two numbers are
// not interchangeable.
void TPasswordsForm::LettersLangBtnClick() {
    LettersLangPM->clear();
    for (const TPassLetterSet& set : std::as_const(FLettersList)) {
        QAction* a = LettersLangPM->addAction(LanguageList[size_t(set.Language)].Name);
        a->setCheckable(true);
        const QString id = QString::number(set.LanguageID);
        a->setChecked(FPassLettersLangs.contains(id));
        connect(a, &QAction::triggered, this, [this, id] { LettersLangMIClick(id); });
    }
    LettersLangPM->popup(LettersLangBtn->mapToGlobal(QPoint(0, LettersLangBtn->height())));
}

void TPasswordsForm::LettersLangMIClick(const QString& LanguageID) {
    if (FPassLettersLangs.contains(LanguageID)) FPassLettersLangs.removeAll(LanguageID);
    else FPassLettersLangs << LanguageID;
    RebuildLetters();
}

void TPasswordsForm::RebuildLetters() {
    // The columns are placed anew from the right edge.
    for (QToolButton* b : BtnPan->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (b != LettersLangBtn) delete b;
    // The width must be set before the buttons are made, because their left edges are computed
    // from it.
    SetLettersWidth();
    BtnPanResize();
}

void TPasswordsForm::Splitter3Moved(int Width) {
    // Rounds to whole columns: with three shown, a width of 50 gives 1.67, hence 2, and the last
    // language goes. Each call removes one language at most, and a width that rounds to 0 changes
    // nothing. With none shown, a width from 15 to 44 opens the first column.
    const int columns = int(std::lround(double(Width) / (FLettBtnWidth + PassLettColumnGap)));
    if (columns > 0 && columns < FPassLettersLangs.size()) {
        FPassLettersLangs.removeLast();
        RebuildLetters();
    } else if (columns == 1 && FPassLettersLangs.isEmpty() && !FLettersList.isEmpty()) {
        // English, or the first offered alphabet without it.
        QString id = QString::number(FLettersList.first().LanguageID);
        for (const TPassLetterSet& set : std::as_const(FLettersList))
            if (set.LanguageID == 9) id = QStringLiteral("9");
        LettersLangMIClick(id);
    }
}

void TPasswordsForm::ViewLettersExecute() {
    // A strip without languages is 1 wide and shows nothing even when switched on. The command
    // then makes room for one column and leaves the setting as it is; otherwise it flips the
    // setting.
    if (BtnPan->width() > 1) Settings::Passwords::ShowLetters = !Settings::Passwords::ShowLetters;
    else BtnPan->setFixedWidth(FLettBtnWidth + PassLettColumnGap);
    BtnPan->setVisible(Settings::Passwords::ShowLetters);
    ViewLettersUpdate();
}

void TPasswordsForm::ViewLettersUpdate() {
    ViewLettersAction->setChecked(Settings::Passwords::ShowLetters && BtnPan->width() > 1);
}

void TPasswordsForm::StoreLettersLangs() {
    // Before the first BtnPanResize the list is still empty, and storing it would wipe the saved
    // choice.
    if (FLettersLoaded) Settings::Passwords::LettersLangs = FPassLettersLangs.join(u',');
}
