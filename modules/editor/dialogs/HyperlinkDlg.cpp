#include "modules/editor/dialogs/HyperlinkDlg.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/URLDetection.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

TSelectItemLinksHook& HyperlinkDlgPicker() {
    static TSelectItemLinksHook Hook;
    return Hook;
}

// A comma text with strict delimiters: items between commas, an item in
// double quotes may hold commas and doubled quotes.
QStringList HyperlinkDlgSplitCommaText(const QString& Text) {
    QStringList Items;
    if (Text.isEmpty()) return Items;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    while (true) {
        QString Item;
        if (i < n && Text[i] == u'"') {
            ++i;
            while (i < n) {
                if (Text[i] == u'"') {
                    if (i + 1 < n && Text[i + 1] == u'"') {
                        Item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                Item += Text[i++];
            }
            while (i < n && Text[i] != u',')
                Item += Text[i++];
        } else {
            while (i < n && Text[i] != u',')
                Item += Text[i++];
        }
        Items << Item;
        if (i >= n) break;
        ++i; // the comma
    }
    return Items;
}

QWidget* HyperlinkDlgPage(QStackedWidget* Pages, const char* Name, QLabel*& Label, int LabelTag,
                          QLineEdit*& Edit, const char* EditName, QPushButton*& Button,
                          const char* ButtonName, int ButtonTag) {
    auto* Page = new QWidget(Pages);
    Page->setObjectName(QString::fromLatin1(Name));
    auto* L = new QGridLayout(Page);
    L->setContentsMargins(0, 0, 0, 0);
    Label = new QLabel(Page);
    SetTag(Label, LabelTag);
    Edit = new QLineEdit(Page);
    Edit->setObjectName(QString::fromLatin1(EditName));
    Label->setBuddy(Edit);
    Button = new QPushButton(Page);
    Button->setObjectName(QString::fromLatin1(ButtonName));
    Button->setAutoDefault(false);
    SetTag(Button, ButtonTag);
    L->addWidget(Label, 0, 0, 1, 2);
    L->addWidget(Edit, 1, 0);
    L->addWidget(Button, 1, 1);
    L->setRowStretch(2, 1);
    Pages->addWidget(Page);
    return Page;
}

} // namespace

void SetSelectItemLinksHook(TSelectItemLinksHook Hook) {
    HyperlinkDlgPicker() = std::move(Hook);
}
bool HasSelectItemLinksHook() {
    return bool(HyperlinkDlgPicker());
}

int THyperlinkDialog::RememberedPage = 0;
std::function<QString()> THyperlinkDialog::ProgramFolder;

THyperlinkDialog::THyperlinkDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("HyperlinkDialog"));
    SetTag(this, -572);
    auto* Main = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -573);
    Main->addWidget(Label1);
    auto* Kinds = new QHBoxLayout;
    auto Radio = [this, Kinds](const char* Name, int Tag) {
        auto* R = new QRadioButton(this);
        R->setObjectName(QString::fromLatin1(Name));
        SetTag(R, Tag);
        Kinds->addWidget(R);
        connect(R, &QRadioButton::toggled, this, [this](bool On) {
            if (On) RBClick();
        });
        return R;
    };
    ItemRB = Radio("ItemRB", -576);
    InternetRB = Radio("InternetRB", -575);
    FileRB = Radio("FileRB", -588);
    Kinds->addStretch(1);
    Main->addLayout(Kinds);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -571);
    TextEd = new QLineEdit(this);
    TextEd->setObjectName(QStringLiteral("TextEd"));
    Label2->setBuddy(TextEd);
    TextEd->installEventFilter(this);
    Main->addWidget(Label2);
    Main->addWidget(TextEd);

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    ItemTS = HyperlinkDlgPage(PageControl1, "ItemTS", Label3, -577, ItemLinkEd, "ItemLinkEd", BrowseBtn,
                              "BrowseBtn", -40);
    InternetTS = HyperlinkDlgPage(PageControl1, "InternetTS", Label4, -578, IntLinkEd, "IntLinkEd", TestBtn,
                                  "TestBtn", -580);
    FileTS = HyperlinkDlgPage(PageControl1, "FileTS", Label5, -589, FileNameEd, "FileNameEd", FileBrowseBtn,
                              "FileBrowseBtn", -40);
    IntLinkEd->setText(QStringLiteral("https://"));
    Main->addWidget(PageControl1);

    Label6 = new QLabel(this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setWordWrap(true);
    Main->addWidget(Label6);
    AddOKCancelRow(this, Main, OKBtn, CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    for (QLineEdit* E : {TextEd, ItemLinkEd, IntLinkEd, FileNameEd})
        connect(E, &QLineEdit::textChanged, this, [this] { TextChange(); });
    connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
    connect(TestBtn, &QPushButton::clicked, this, [this] { TestBtnClick(); });
    connect(FileBrowseBtn, &QPushButton::clicked, this, [this] { FileBrowseBtnClick(); });
    BrowseBtn->setEnabled(HasSelectItemLinksHook());

    // The form checks the item kind.
    const QSignalBlocker Block(ItemRB);
    ItemRB->setChecked(true);
    LocalizeComponent(this);
    TextEd->setFocus();
}

QString THyperlinkDialog::CurrentTarget() const {
    switch (PageControl1->currentIndex()) {
    case 0:
        return ItemLinkEd->text();
    case 1:
        return IntLinkEd->text();
    default:
        return FileNameEd->text();
    }
}

void THyperlinkDialog::RBClick() {
    PageControl1->setCurrentIndex(ItemRB->isChecked() ? 0 : InternetRB->isChecked() ? 1 : 2);
    QString Note = GetLangStr(585);
    if (ItemRB->isChecked()) Note += QStringLiteral("\n ") + GetLangStr(586);
    Label6->setText(LabelText(Note));
    if (!TextEd->text().isEmpty()) FocusLinkField();
}

void THyperlinkDialog::FocusLinkField() {
    // After the click that chose the kind has been handled, the keyboard
    // goes on to the page's link field.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QLineEdit* E = PageControl1->currentIndex() == 0   ? ItemLinkEd
                           : PageControl1->currentIndex() == 1 ? IntLinkEd
                                                               : FileNameEd;
            if (isVisible()) E->setFocus();
        },
        Qt::QueuedConnection);
}

void THyperlinkDialog::TextChange() {
    const QString Target = CurrentTarget();
    if (TextEd->text() == FOldTarget && TextEd->text() != Target) {
        FOldTarget = Target;
        TextEd->setText(Target); // comes back here once with nothing to do
        return;
    }
    FOldTarget = Target;
}

bool THyperlinkDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == TextEd && Event->type() == QEvent::KeyPress && !TextEd->isReadOnly()) FChangeText = false;
    return TParentModalForm::eventFilter(Watched, Event);
}

void THyperlinkDialog::SetLocked(bool Locked) {
    for (QLineEdit* E : {TextEd, ItemLinkEd}) {
        E->setReadOnly(Locked);
        QPalette P = E->palette();
        P.setColor(QPalette::Base,
                   Locked ? palette().color(QPalette::Button) : palette().color(QPalette::Base));
        E->setPalette(P);
    }
    InternetRB->setEnabled(!Locked);
    FileRB->setEnabled(!Locked);
}

void THyperlinkDialog::BrowseBtnClick() {
    if (!HyperlinkDlgPicker()) return;
    QString Titles, Links;
    if (!HyperlinkDlgPicker()(this, ItemLinkEd->text(), 10, Titles, Links)) return;
    SetLocked(false);
    Links = Links.trimmed();
    Links.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (Links.contains(u'\n')) {
        FChangeText = true;
        SetLocked(true);
        Links.replace(u'\n', QStringLiteral(", "));
    }
    if (FChangeText) {
        FCommaText = Titles;
        TextEd->setText(HyperlinkDlgSplitCommaText(Titles).join(QStringLiteral(", ")));
    }
    ItemLinkEd->setText(Links);
}

void THyperlinkDialog::TestBtnClick() {
    OpenLink(IntLinkEd->text());
}

QString THyperlinkDialog::FileLinkFor(const QString& FileName) {
    QString Name = FileName;
    const QFileInfo Info(Name);
    if (!Info.isFile()) {
        // Not a file: its folder, with the separator at the end.
        Name = Info.absolutePath();
        if (!Name.endsWith(u'/')) Name += u'/';
        return Name;
    }
    const QString Program = ProgramFolder ? ProgramFolder() : QCoreApplication::applicationDirPath();
    // Case matters on Linux file systems: folders are compared exactly.
    if (QDir::cleanPath(Info.absolutePath()) == QDir::cleanPath(Program)) return Info.fileName();
    return Info.absoluteFilePath();
}

void THyperlinkDialog::FileBrowseBtnClick() {
    QString Name = FileNameEd->text().isEmpty() ? GetLangStr(2325) : FileNameEd->text();
    if (!ExecuteOpenDialog(this, Name, QString(), QString())) return;
    FileNameEd->setText(FileLinkFor(Name));
}

void THyperlinkDialog::Prepare(const QString& Text, const QString& Target, bool OnlyInternet) {
    if (RememberedPage == 1)
        InternetRB->setChecked(true);
    else if (RememberedPage == 2)
        FileRB->setChecked(true);
    TextEd->setText(Text);
    RBClick();
    FChangeText = Text.isEmpty();
    if (!Target.isEmpty()) {
        if (!IsURL(Target, false)) {
            FileNameEd->setText(Target);
            FileRB->setChecked(true);
        } else if (IsItemLink(Target)) {
            ItemLinkEd->setText(Target);
            ItemRB->setChecked(true);
        } else {
            IntLinkEd->setText(Target);
            InternetRB->setChecked(true);
        }
    }
    TextChange();
    FileRB->setEnabled(!OnlyInternet);
    ItemRB->setEnabled(!OnlyInternet);
    if (OnlyInternet) InternetRB->setChecked(true);
}

void THyperlinkDialog::GetResult(QString& Text, QString& Target) const {
    // Links typed with a comma but never picked have no titles: the text
    // field's wording is kept rather than an empty link text.
    Text = ItemRB->isChecked() && ItemLinkEd->text().contains(u',') && !FCommaText.isEmpty() ? FCommaText
                                                                                             : TextEd->text();
    Target = CurrentTarget();
    const QString Normal = NormalizeURL(Target, false);
    if (!Normal.isEmpty()) Target = Normal;
    Target.remove(u'"');
}

bool ExecuteHyperlinkDialog(QWidget* Owner, QString& Text, QString& Target, bool OnlyInternet) {
    THyperlinkDialog D(Owner);
    D.Prepare(Text, Target, OnlyInternet);
    if (D.ShowParentModal() != mrOk) return false;
    D.GetResult(Text, Target);
    THyperlinkDialog::RememberedPage = D.PageControl1->currentIndex();
    return true;
}
