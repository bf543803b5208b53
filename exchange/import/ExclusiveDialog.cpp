/*
 * Compares an event being imported with a list of busy events and settles what happens when they
 * overlap. CheckExclusiveConflicts marks the overlapping entries, then uses an "all" answer given
 * earlier or asks through TExclusiveDialog. If the answer is to import, the marked events lose
 * their exclusive state in the database and leave the busy list, so later items checked against
 * that list no longer meet them. The result should be passed in again for the next item, which is
 * how an "all" answer lasts.
 */
#include "exchange/import/ExclusiveDialog.h"

#include "core/db/DB.h"
#include "core/items/RepeatInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/TaskWrites.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

namespace {

// Overlap without touching ends; an all-day item overlaps only all-day busy time.
bool ExclusiveOverlaps(const TTask& Item, const TTask& Busy, double Start, double End) {
    // Works one way only: an all-day busy event does block an item with a time.
    if (Item.AllDay() && !Busy.AllDay()) return false;
    // Busy from 9 to 10 does not conflict with 10 to 11, as the end must lie beyond the start.
    return Busy.EndTime().Value() > Start && Busy.StartTime().Value() < End;
}

} // namespace

int CheckExclusiveConflicts(TDB& DB, TTask& Item, TTaskList& Busy, int Answer) {
    std::vector<bool> conflicts(size_t(Busy.Count()), false);
    bool any = false;
    const double start = Item.StartTime().Value();
    const double end = Item.EndTime().Value();
    // A nonzero parent is handled as a series: every repeat date is tested, not just the item's
    // own time.
    if (Item.idParent() != 0) {
        const double duration = end - start;
        const double timeOfDay = start - std::floor(start);
        for (const TDateTime d : Item.RepeatInfo().Dates()) {
            // The date gives the day and the item its time. With a start of 45000.375 (9:00), the
            // date 45007 is tested from 45007.375.
            const double s = std::floor(d.Value()) + timeOfDay;
            for (qsizetype b = 0; b < Busy.Count(); ++b) {
                const TTask& busy = *Busy.Get(b);
                // Entries of the same series do not conflict with each other, and one already
                // marked needs no second test.
                if (conflicts[size_t(b)] || busy.idParent() == Item.idParent()) continue;
                if (ExclusiveOverlaps(Item, busy, s, s + duration)) conflicts[size_t(b)] = any = true;
            }
        }
    } else {
        for (qsizetype b = 0; b < Busy.Count(); ++b) {
            const TTask& busy = *Busy.Get(b);
            if (busy.idItem() == Item.idItem()) continue;
            if (ExclusiveOverlaps(Item, busy, start, end)) conflicts[size_t(b)] = any = true;
        }
    }
    if (!any) return eaNoConflict;
    // A single skip or import holds for one item only, so just the two "all" answers suppress the
    // question.
    if (Answer != eaSkipAll && Answer != eaImportAll) {
        QStringList lines;
        for (qsizetype b = 0; b < Busy.Count(); ++b) {
            if (!conflicts[size_t(b)]) continue;
            TTask& busy = *Busy.Get(b);
            lines << FormatPeriodShort(busy.StartTime(), busy.EndTime()) + QStringLiteral("  ") + busy.Title();
        }
        Answer = TExclusiveDialog::Ask(Item.Title(), lines);
    }
    if (Answer == eaImport || Answer == eaImportAll) {
        QList<qint64> ids;
        // Runs backwards because a deletion moves the later entries down; the lower indexes still
        // match their marks.
        for (qsizetype b = Busy.Count() - 1; b >= 0; --b) {
            if (!conflicts[size_t(b)]) continue;
            ids << Busy.Get(b)->idItem();
            Busy.Delete(b);
        }
        SetEventsExclusive(DB, ids, false);
    }
    return Answer;
}

TExclusiveDialog::TExclusiveDialog(QWidget* Parent) : QDialog(Parent) {
    auto* layout = new QVBoxLayout(this);
    TaskLab = new QLabel(this);
    TaskLab->setWordWrap(true);
    TasksLB = new QListWidget(this);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    SetTag(Label1, -2702);
    layout->addWidget(TaskLab);
    layout->addWidget(TasksLB);
    layout->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    const auto button = [&](QPushButton*& Button, int Text, int Answer) {
        Button = new QPushButton(this);
        SetTag(Button, -Text);
        buttons->addWidget(Button);
        // Cancel passes 0 and gets no answer handler; it is connected to reject instead.
        if (Answer != 0) connect(Button, &QPushButton::clicked, this, [this, Answer] { BtnClick(Answer); });
    };
    button(SkipBtn, 2703, eaSkip);
    button(SkipAllBtn, 2704, eaSkipAll);
    button(ImportBtn, 2705, eaImport);
    button(ImportAllBtn, 2706, eaImportAll);
    button(CancelBtn, 11, 0);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    LocalizeComponent(this);
    // Taken after localizing, since the texts affect the size hint; 520 x 300 is the least.
    setFixedSize(sizeHint().expandedTo(QSize(520, 300)));
}

void TExclusiveDialog::BtnClick(int Answer) {
    // Stored before accept, because Ask reads it once exec returns.
    BtnResult = Answer;
    accept();
}

int TExclusiveDialog::Ask(const QString& Title, const QStringList& Lines) {
    TExclusiveDialog dialog(QApplication::activeWindow());
    dialog.TaskLab->setText(LabelText(GetLangStr(2701)).replace(QLatin1String("%s"), Title));
    dialog.TasksLB->addItems(Lines);
    // Closing the window counts as rejected too, so it gives eaCancel like the button.
    return dialog.exec() == QDialog::Accepted ? dialog.BtnResult : int(eaCancel);
}
