// The figures around the message list: the unread counts of the accounts
// and the folder tree, the status line with the messages in view, unread or
// selected, the search box's result label, and the group button's caption.
#include "mail/window/MailFrm.h"

#include "mail/window/MessageListModel.h"

#include "core/platform/FormatText.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "core/utils/ShellServices.h"
#include "ui/shell/MainWindow.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>

// An idFolder of 0 means every account; otherwise only accounts that contain the folder count
// again. The status line follows only when a folder is selected and it is the one concerned, or
// idFolder is 0.
void TMailForm::UpdateUnreadCounts(qint64 idFolder) {
    if (!FFolderView) return;
    for (qsizetype i = 0; i < FFolderView->FAccounts.Count(); ++i) {
        TMailAccount* account = FFolderView->FAccounts.Get(i);
        if (idFolder == 0 || account->FindFolder(idFolder)) account->UpdateUnreadCount(idFolder);
    }
    FoldersVT->viewport()->update();
    TMailFolder* selected = GetSelectedFolder();
    if (selected && (idFolder == 0 || selected->idItem() == idFolder)) UpdateStatusLine();
}

void TMailForm::UpdateStatusLine() {
    const int inView = GetMessageRowCount();
    if (!FFindFilling && FindLbl) SetFindResultLabel(FindLbl, FindCB->text(), inView, FLoading);
    // Red marks a finished search with no result: never during loading or filling, and never for a
    // blank search text.
    const bool red = !FLoading && !FFindFilling && FListModel->Root()->Children.empty() &&
                     !FindCB->text().trimmed().isEmpty();
    QPalette p = FindCB->palette();
    // The normal colour comes from the form, since the box's own palette may still hold the red of
    // the last call.
    p.setColor(QPalette::Text, red ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    FindCB->setPalette(p);
    int unread = 0;
    // Rows are counted, not loaded messages, so those hidden by the filter are left out.
    FListModel->ForEach([&](TMsgRow* R) {
        if (TMessage* m = MessageOf(R))
            if (m->Unread()) ++unread;
    });
    const int selected = MessagesVT->selectionModel() ? int(MessagesVT->selectionModel()->selectedRows().size()) : 0;
    QString text;
    if (Settings::Statusbar::ItemsInViewShow.Get()) text = Format(GetLangStr(244), {inView});
    // Unread and selected share one place. With both settings on, one selected message shows the
    // unread count, three show the selected count.
    if (Settings::Statusbar::UnreadInViewShow.Get() && (!Settings::Statusbar::SelectedInViewShow.Get() || selected <= 1))
        text += QStringLiteral("      ") + GetLangStrItem(8563, 3) + QStringLiteral(": ") + QString::number(unread);
    else if (Settings::Statusbar::SelectedInViewShow.Get() && selected > 1)
        text += QStringLiteral("      ") + GetLangStr(1725) + QStringLiteral(": ") + QString::number(selected);
    // Trimming removes the leading gap when the first part is switched off.
    FStatusText = text.trimmed();
    if (auto* main = ShellMainWindow())
        if (QLabel* panel = main->StatusPanel(1)) {
            panel->setText(FStatusText);
            main->StatusBar1Resize(nullptr);
        }
}

void TMailForm::UpdateGroupByCaption() {
    if (!GroupByBtn || !FView) return;
    // 0, -1 and -2 have fixed captions; other values are fields, named by the view.
    const int group = FView->GroupBy();
    QString caption;
    if (group == 0) caption = GetLangStr(2505);
    else if (group == -2) caption = GetLangStr(899);
    else if (group == -1) caption = GetLangStr(3714);
    else caption = FView->GetFieldName(group);
    GroupByBtn->setText(caption);
}
