// The contacts window's letters bar: one column of flat letter buttons per
// chosen alphabet left of the contact list; a click moves the focus to the
// first contact whose sort value begins with that letter or a later one.
// The alphabets come from the "Letters" lines of the language files.
#include "modules/contacts/ContactsForm.h"

#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/contacts/ContactsList.h"

#include <QAction>
#include <QCollator>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QTextStream>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

namespace {

const QString PlainLatin = QStringLiteral("abcdefghijklmnopqrstuvwxyz");

// Lays the bar out whenever its panel changes size.
class TResizeHook : public QObject {
public:
    TResizeHook(QWidget* Target, std::function<void()> OnResize) : QObject(Target), FOnResize(std::move(OnResize)) {
        Target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Resize) FOnResize();
        return false;
    }

private:
    std::function<void()> FOnResize;
};

// The value of the first "Letters=" line of a language file, any section.
QString LettersOfFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed().compare(QLatin1String("Letters"), Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

int LetterLang(const QObject* Button) {
    return Button->property("LetterLang").toInt();
}

} // namespace

int TContactsForm::LettersRowHeight() {
    return ScaleByDPI(22);
}

void TContactsForm::BuildLettersBar() {
    LettersLangPM = new QMenu(this);
    LettersLangPM->setObjectName(QStringLiteral("LettersLangPM"));
    connect(LettersLangBtn, &QToolButton::clicked, this, [this] { LettersLangBtnClick(); });
    ViewLettersAction = CommandAction("ViewLetters", 205, [this] { ViewLettersExecute(); });
    ViewLettersAction->setCheckable(true);
    new TResizeHook(BtnPan, [this] { BtnPanResize(); });
}

void TContactsForm::BuildAlphabetList() {
    FLettersList.clear();
    FLettersLangIndex.clear();
    const int english = FindLanguageByID(9);
    for (int i = 0; i < int(LanguageList.size()); ++i) {
        const QString letters = LettersOfFile(LanguageList[size_t(i)].FileName);
        if (letters.isEmpty()) continue;
        // Other languages of the plain Latin alphabet give way to English.
        if (i == english || (english >= 0 && letters != PlainLatin)) {
            FLettersList << letters;
            FLettersLangIndex.push_back(i);
        }
    }
    FLettersBuilt = true;
}

QStringList TContactsForm::LetterCaptions(const QString& Alphabet, int Count) {
    QStringList captions;
    const int length = int(Alphabet.size());
    if (Count <= 0 || length == 0) return captions;
    if (Count >= length) {
        for (const QChar c : Alphabet) captions << QString(c);
        return captions;
    }
    int from = 0;
    for (int r = 1; r <= Count; ++r) {
        const int to = int(std::nearbyint(double(length) / Count * r)); // halves to even
        const QString group = Alphabet.mid(from, std::max(to - from, 1));
        captions << (group.size() > 2 ? group.left(1) + u'-' + group.right(1) : group);
        from = std::max(to, from + 1);
    }
    return captions;
}

QList<QToolButton*> TContactsForm::LetterButtons() const {
    QList<QToolButton*> buttons;
    for (QObject* child : BtnPan->children())
        if (auto* b = qobject_cast<QToolButton*>(child); b && b->property("LetterButton").toBool()) buttons << b;
    return buttons;
}

void TContactsForm::BtnPanResize() {
    if (FLettBtnWidth <= 0) return;
    // The alphabets and the shown ones, once.
    if (!FLettersBuilt) {
        BuildAlphabetList();
        FContLettersLangs = std::make_unique<QStringList>(
            QString(Settings::Contacts::LettersLangs).split(u',', Qt::SkipEmptyParts));
        for (qsizetype i = FContLettersLangs->size() - 1; i >= 0; --i) {
            bool ok = false;
            const int id = (*FContLettersLangs)[i].trimmed().toInt(&ok);
            bool listed = false;
            for (const int index : FLettersLangIndex) listed = listed || (ok && LanguageList[size_t(index)].LanguageID == id);
            if (!listed) FContLettersLangs->removeAt(i);
        }
        if (FContLettersLangs->isEmpty() && CurrentLanguage >= 0 && CurrentLanguage < int(LanguageList.size()))
            *FContLettersLangs << QString::number(LanguageList[size_t(CurrentLanguage)].LanguageID);
        BtnPan->setFixedWidth(int(FContLettersLangs->size()) * LettersPitch());
    }
    // The buttons of alphabets no longer shown go.
    for (QToolButton* b : LetterButtons())
        if (LetterLang(b) != 0 && !FContLettersLangs->contains(QString::number(LetterLang(b)))) delete b;
    // The buttons keep their distance to the right edge.
    for (QToolButton* b : LetterButtons()) b->move(BtnPan->width() - b->property("RightGap").toInt(), b->y());
    // Each shown alphabet gets its column of buttons.
    if (BtnPan->width() > 0)
        for (size_t i = 0; i < FLettersLangIndex.size(); ++i) {
            const int id = LanguageList[FLettersLangIndex[i]].LanguageID;
            const int column = int(FContLettersLangs->indexOf(QString::number(id)));
            if (column >= 0) LayoutLetterColumn(BtnPan, FLettersList[qsizetype(i)], id, column);
        }
    // The language button stays above the letter buttons.
    LettersLangBtn->raise();
}

void TContactsForm::LayoutLetterColumn(QWidget* Panel, const QString& Alphabet, int LanguageID, int Column) {
    const int h = LettersRowHeight();
    const int w = FLettBtnWidth;
    const int cw = Panel->contentsRect().width();
    // Row 0 is the "123" button's.
    const int rows = (Panel->contentsRect().height() - FLettBtnBottom - 8) / h;
    const int count = std::min(rows - 1, int(Alphabet.size()));
    // Laid out already.
    int found = 0, lastColumn = -1;
    for (QToolButton* b : LetterButtons())
        if (LetterLang(b) == LanguageID) {
            ++found;
            lastColumn = (cw - b->x()) / (w + 3);
        }
    if (found == std::max(count, 0) && lastColumn == Column) return;
    // The column's old buttons go before it is laid out again.
    for (QToolButton* b : LetterButtons())
        if (LetterLang(b) == LanguageID) delete b;
    const auto button = [&](const QString& Caption, int Lang, int X, int Y) {
        auto* b = new QToolButton(Panel);
        b->setProperty("LetterButton", true);
        b->setProperty("LetterLang", Lang);
        b->setProperty("RightGap", cw - X);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setText(QLocale().toUpper(Caption));
        b->setProperty("Caption", Caption);
        b->setGeometry(X, Y, w, h);
        connect(b, &QToolButton::clicked, this, [this, b] { LetterButtonClick(b); });
        b->show();
        return b;
    };
    // The "123" button above the rightmost column.
    if (LetterButtons().isEmpty()) button(QStringLiteral("123"), 0, cw - w - 2, 3);
    // One button per letter group, from the top of the column down.
    const QStringList captions = LetterCaptions(Alphabet, count);
    for (int r = 1; r <= captions.size(); ++r)
        button(captions[r - 1], LanguageID, cw - (w + 3) * (Column + 1) + 1, h * r + 3);
}

void TContactsForm::LetterButtonClick(QToolButton* Sender) {
    StoreCardGridRow(-1);
    const QString caption = Sender->property("Caption").toString();
    if (caption.isEmpty()) return;
    const QString key = caption.left(1);
    const qint32 sort = FContView->SortField();
    if (PeopleLayout() && std::abs(sort) == 93) return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<int> rows;
    for (int r = 0; r < FContactsModel->NodeCount(); ++r)
        if (FContactsModel->MarkAt(r) == 0 && FContactsModel->ContactAt(r)) rows << r;
    const auto below = [&](int Row) {
        const QString value = FContactsModel->ContactAt(Row)->GetFieldByID(std::abs(sort)).trimmed();
        return collator.compare(value.left(1), key) < 0;
    };
    int target = -1;
    if (!rows.isEmpty()) {
        if (sort > 0) {
            target = rows.last();
            for (const int r : rows)
                if (!below(r)) {
                    target = r;
                    break;
                }
        } else {
            target = rows.first();
            for (qsizetype i = rows.size() - 1; i >= 0; --i)
                if (!below(rows[i])) {
                    target = rows[i];
                    break;
                }
        }
    }
    ContactsVT->selectionModel()->clearSelection();
    ContactsVT->setFocus();
    if (target < 0) return;
    const QModelIndex node = FContactsModel->index(target, 0);
    ContactsVT->scrollTo(node, QAbstractItemView::PositionAtCenter);
    ContactsVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TContactsForm::LettersLangBtnClick() {
    LettersLangPM->clear();
    for (size_t i = 0; i < FLettersLangIndex.size(); ++i) {
        const TLanguageInfo& language = LanguageList[FLettersLangIndex[i]];
        QAction* a = LettersLangPM->addAction(language.Name);
        a->setCheckable(true);
        a->setChecked(FContLettersLangs && FContLettersLangs->contains(QString::number(language.LanguageID)));
        connect(a, &QAction::triggered, this, [this, i](bool Checked) { LettersLangMIClick(int(i), Checked); });
    }
    LettersLangPM->popup(LettersLangBtn->mapToGlobal(LettersLangBtn->rect().bottomLeft()));
}

void TContactsForm::LettersLangMIClick(int Index, bool Checked) {
    if (Index < 0 || Index >= int(FLettersLangIndex.size()) || !FContLettersLangs) return;
    const QString id = QString::number(LanguageList[FLettersLangIndex[size_t(Index)]].LanguageID);
    if (Checked) *FContLettersLangs << id;
    else FContLettersLangs->removeAll(id);
    BtnPan->setFixedWidth(int(FContLettersLangs->size()) * LettersPitch());
    BtnPanResize();
}

void TContactsForm::ViewLettersExecute() {
    if (BtnPan->width() > 0) Settings::Contacts::ShowLetters = !Settings::Contacts::ShowLetters;
    else BtnPan->setFixedWidth(LettersPitch());
    Splitter3->setVisible(Settings::Contacts::ShowLetters);
    BtnPan->setVisible(Settings::Contacts::ShowLetters);
    ViewLettersUpdate();
}

bool TContactsForm::ViewLettersUpdate() {
    const bool checked = Settings::Contacts::ShowLetters && BtnPan->width() > 0;
    ViewLettersAction->setChecked(checked);
    return checked;
}
