// The customized-view bar above the task tree: whether the view differs
// from the plain one, what is active (each part a link that clears it),
// and the bar's close and pin buttons.
#include "modules/todo/ToDosFrm.h"

#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "ui/shell/MainForm.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <exception>

namespace {

unsigned ToDoModuleBit() {
    return 1u << unsigned(miToDo);
}

QString BarLink(const QString& Target, int Text) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(Target, GetLangStr(Text).toHtmlEscaped());
}

} // namespace

bool TToDosForm::ViewIsCustomized() {
    if (!FView) return false;
    return (FFilters && !FFilters->isEmpty()) || (FView->HideCompleted() && FilterType() != 3) ||
           !FView->ShowCategories().isEmpty() || HidePrivateInModule[miToDo] || FView->TemplateID() > 0 ||
           !FTagsFiltered.isEmpty();
}

void TToDosForm::UpdateCustomizedPnl() {
    if (!FView || !CustomizedPnl) return;
    const bool pinned = Settings::Options::CustomViewBarForced.Get() & ToDoModuleBit();
    // The applied view: -1 customized but not saved, 0 plain.
    const bool customized = ViewIsCustomized();
    if (customized && FView->TemplateID() == 0) FView->SetTemplateID(-1);
    else if (!customized) FView->SetTemplateID(0);
    // The bar shows while customised or pinned, unless the user closed it.
    const bool hidden = Settings::Options::HideCustomViewBar.Get() & ToDoModuleBit();
    const bool show = (FPreventCustomizedHide && CustomizedPnl->isVisible()) || (!hidden && (pinned || customized));
    CustomizedPnl->setVisible(show);
    // What is active, each part a link.
    QStringList parts;
    if (FFilters && !FFilters->isEmpty()) parts << BarLink(QStringLiteral("filtered"), 2010);
    if (!FView->ShowCategories().isEmpty()) parts << BarLink(QStringLiteral("categories"), 2005);
    if (!FTagsFiltered.isEmpty()) parts << BarLink(QStringLiteral("tags"), 2034);
    if (HidePrivateInModule[miToDo]) parts << BarLink(QStringLiteral("private"), 2006);
    if (FView->HideCompleted() && FilterType() != 3) parts << BarLink(QStringLiteral("completed"), 2007);
    QString text = GetLangStr(2004).toHtmlEscaped();
    if (!parts.isEmpty()) text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    CustomizedLbl->setText(text);
}

void TToDosForm::InstallCustomizedBar() {
    CustomizedLbl->setTextFormat(Qt::RichText);
    CustomizedLbl->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(CustomizedLbl, &QLabel::linkActivated, this,
            [this](const QString& Link) { CustomizedLblURLClick(Link, QCursor::pos()); });
    CustomizedClearMI = CustomizedPM->addAction(GetLangStr(1162));
    CustomizedClearFilterMI = CustomizedPM->addAction(GetLangStr(1162));
    CustomizedShowMI = CustomizedPM->addAction(GetLangStr(2006));
    CustomizedComplMI = CustomizedPM->addAction(GetLangStr(1928));
    connect(CustomizedClearMI, &QAction::triggered, this, [this] {
        // Categories: cleared and stored; tags: cleared.
        if (FCustomizedLink == u"categories") {
            FView->SetShowCategories({});
            FView->Store();
        } else {
            FTagsFiltered.clear();
        }
        LoadToDos(false, QString());
    });
    connect(CustomizedClearFilterMI, &QAction::triggered, this, [this] {
        try {
            FSavedFilters->Clear();
            FSavedFilters->Load(ttToDosFilter);
            FSavedFilters->DeleteAllTemplates();
        } catch (const std::exception& E) {
            ShowError(QString::fromUtf8(E.what()));
        }
        if (FFilters) FFilters->clear();
        LoadToDos(false, QString());
    });
    connect(CustomizedShowMI, &QAction::triggered, this, [this] {
        if (auto* main = dynamic_cast<TMainForm*>(MainForm())) {
            main->ShowPrivateExecute();
        } else {
            HidePrivateInModule[miToDo] = false;
        }
        LoadToDos(false, QString());
    });
    connect(CustomizedComplMI, &QAction::triggered, this, [this] { HideComplMIClick(); });
}

void TToDosForm::CustomizedLblURLClick(const QString& Link, const QPoint& GlobalPos) {
    FCustomizedLink = Link;
    CustomizedClearMI->setVisible(Link == u"categories" || Link == u"tags");
    CustomizedClearFilterMI->setVisible(Link == u"filtered");
    CustomizedShowMI->setVisible(Link == u"private");
    CustomizedComplMI->setVisible(Link == u"completed");
    CustomizedPM->popup(GlobalPos);
}

void TToDosForm::CustHideBtnClick() {
    Settings::Options::HideCustomViewBar = Settings::Options::HideCustomViewBar.Get() | ToDoModuleBit();
    Settings::Options::CustomViewBarForced = Settings::Options::CustomViewBarForced.Get() & ~ToDoModuleBit();
    CustomizedPnl->hide();
}

void TToDosForm::CustomizedPinBtnClick() {
    Settings::Options::CustomViewBarForced = Settings::Options::CustomViewBarForced.Get() ^ ToDoModuleBit();
    UpdateCustomizedPnl();
}
