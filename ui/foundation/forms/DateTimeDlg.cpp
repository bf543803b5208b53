#include "ui/foundation/forms/DateTimeDlg.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/platform/FormatText.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/CheckListDlg.h"
#include "ui/foundation/widgets/Edits.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

namespace {

constexpr int DateTimeDlgCaptionText = 2507;
constexpr int DateTimeDlgFormatsText = 3651;
constexpr int DateTimeDlgCustomText = 3652;
constexpr int DateTimeDlgHintText = 3655;
constexpr int DateTimeDlgSetDefaultText = 65;
constexpr int DateTimeDlgResetText = 57;
constexpr int DateTimeDlgNoShortCutText = 899;
constexpr int DateTimeDlgDefaultText = 6429;
// The insert-date-time commands whose shortcuts the hint names.
constexpr int DateTimeDlgInsertAction = 199;
constexpr int DateTimeDlgInsertWithDialogAction = 198;
const QString DateTimeDlgSetting = QStringLiteral("NotesDTFormats");

QString DateTimeDlgSuffix() {
    return QStringLiteral(" (") + GetLangStr(DateTimeDlgDefaultText) + u')';
}

QString DateTimeDlgShortCutName(int Action) {
    const TShortCut shortCut = GetShortCut(Action, true);
    const QString name = ShortCutToKeySequence(shortCut).toString(QKeySequence::NativeText);
    return name.isEmpty() ? GetLangStr(DateTimeDlgNoShortCutText) : name;
}

// An unusable format previews as nothing rather than as FormatDateTime's
// fallback for an empty picture.
QString DateTimeDlgApply(const QString& Format, TDateTime Moment) {
    if (Format.trimmed().isEmpty()) return {};
    return FormatDateTime(Format, Moment);
}

QString DateTimeDlgEncode(const QStringList& Items) {
    QStringList out;
    for (const QString& item : Items) {
        if (item.contains(u',') || item.contains(u'"'))
            out << u'"' + QString(item).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        else
            out << item;
    }
    return out.join(u',');
}

} // namespace

QStringList ReadDateTimeFormats(TDB& DB) {
    const QString text = ReadParam2(DB, DateTimeDlgSetting, 0);
    if (text.isEmpty()) return {};
    return SplitStrictCommaText(text);
}

void WriteDateTimeFormats(TDB& DB, const QStringList& Formats) {
    WriteParam2(DB, DateTimeDlgSetting, DateTimeDlgEncode(Formats), 0);
}

QStringList TDateTimeDialog::DefaultFormats() {
    return {QStringLiteral("t"),          QStringLiteral("ddddd"),    QStringLiteral("dddddd"),
            QStringLiteral("dd.mm.yy"),   QStringLiteral("yyyy-mm-dd"), QStringLiteral("d-mmm-yy"),
            QStringLiteral("dd/mm/yyyy"), QStringLiteral("mm/dd/yy"),  QStringLiteral("m/d/yyyy"),
            QStringLiteral("mmmm yy"),    QStringLiteral("mmm-yy"),    QStringLiteral("c"),
            QStringLiteral("yyyy/mm/dd hh:mm")};
}

TDateTimeDialog::TDateTimeDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("DateTimeDialog"));
    SetTag(this, -DateTimeDlgCaptionText);
    resize(ScaleByDPI(346), ScaleByDPI(341));
    const int m = ScaleByDPI(8);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -DateTimeDlgFormatsText);
    Label1->setGeometry(m, m, ScaleByDPI(330), ScaleByDPI(16));
    FormatsLB = new QListWidget(this);
    FormatsLB->setObjectName(QStringLiteral("FormatsLB"));
    FormatsLB->setGeometry(m, ScaleByDPI(26), ScaleByDPI(330), ScaleByDPI(190));
    FormatsLB->setContextMenuPolicy(Qt::CustomContextMenu);
    ResetPM = new QMenu(this);
    ResetMI = ResetPM->addAction(QString());
    ResetMI->setObjectName(QStringLiteral("ResetMI"));
    SetTag(ResetMI, -DateTimeDlgResetText);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -DateTimeDlgCustomText);
    Label2->setGeometry(m, ScaleByDPI(228), ScaleByDPI(80), ScaleByDPI(16));
    CustomEd = new TEdit(this);
    CustomEd->setObjectName(QStringLiteral("CustomEd"));
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    Label3->setTextFormat(Qt::PlainText);
    Label3->setGeometry(m, ScaleByDPI(254), ScaleByDPI(330), ScaleByDPI(44));
    SetDefaultBtn = new QPushButton(this);
    SetDefaultBtn->setObjectName(QStringLiteral("SetDefaultBtn"));
    SetTag(SetDefaultBtn, -DateTimeDlgSetDefaultText);
    SetDefaultBtn->setGeometry(m, ScaleByDPI(307), ScaleByDPI(120), ScaleByDPI(26));
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    SetTag(OKBtn, -10);
    OKBtn->setDefault(true);
    OKBtn->setGeometry(ScaleByDPI(172), ScaleByDPI(307), ScaleByDPI(80), ScaleByDPI(26));
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetTag(CancelBtn, -11);
    CancelBtn->setGeometry(ScaleByDPI(258), ScaleByDPI(307), ScaleByDPI(80), ScaleByDPI(26));

    connect(FormatsLB, &QListWidget::currentRowChanged, this, [this] { FormatsLBClick(); });
    connect(FormatsLB, &QListWidget::itemDoubleClicked, this, [this] { done(mrOk); });
    connect(FormatsLB, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { ResetPM->popup(FormatsLB->viewport()->mapToGlobal(At)); });
    connect(ResetMI, &QAction::triggered, this, [this] { ResetMIClick(); });
    connect(CustomEd, &QLineEdit::textChanged, this, [this] {
        if (!FInCustomEdChange) CustomEdChange();
    });
    connect(SetDefaultBtn, &QPushButton::clicked, this, [this] { SetDefaultBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TDateTimeDialog::FormShow() {
    // Kept above the editor (a sticky note may be topmost itself).
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    FNow = TDateTime::Now();
    LocalizeComponent(this);
    Label3->setText(LabelText(Format(GetLangStr(DateTimeDlgHintText),
                                     {DateTimeDlgShortCutName(DateTimeDlgInsertAction),
                                      DateTimeDlgShortCutName(DateTimeDlgInsertWithDialogAction)})));
    const int left = Label2->x() + Label2->sizeHint().width() + ScaleByDPI(7);
    CustomEd->setGeometry(left, ScaleByDPI(225), FormatsLB->geometry().right() + 1 - left, ScaleByDPI(22));
    FFormats.clear();
    if (TDatabase* db = MainDatabase()) FFormats = ReadDateTimeFormats(*db);
    if (FFormats.isEmpty()) FFormats = DefaultFormats();
    RefreshList();
}

QString TDateTimeDialog::EntryText(int Index) const {
    QString text = DateTimeDlgApply(FFormats.value(Index), FNow);
    if (Index == FDefaultIndex) text += DateTimeDlgSuffix();
    return text;
}

void TDateTimeDialog::RefreshList() {
    const auto fs = FormatSettings();
    for (QString& format : FFormats) {
        if (format == QStringLiteral("t"))
            format = fs->ShortTimeFormat;
        else if (format == QStringLiteral("tt"))
            format = fs->LongTimeFormat;
        else if (format == QStringLiteral("ddddd"))
            format = fs->ShortDateFormat;
        else if (format == QStringLiteral("dddddd"))
            format = QString(fs->LongDateFormat).replace(u'/', u'.');
        else if (format == QStringLiteral("c"))
            format = fs->ShortDateFormat + u' ' + fs->LongTimeFormat;
    }
    const QSignalBlocker blocker(FormatsLB);
    FormatsLB->clear();
    const int last = int(FFormats.size()) - 1;
    FDefaultIndex = qMin(UIValues::Formats::LastDateTimeFormat.Get(), last);
    if (FDefaultIndex < -1) FDefaultIndex = -1;
    for (int i = 0; i <= last; ++i)
        FormatsLB->addItem(EntryText(i));
    FormatsLB->setCurrentRow(FDefaultIndex);
    FormatsLBClick();
}

QString TDateTimeDialog::SelectedFormat() const {
    const int index = FormatsLB->currentRow();
    return index >= 0 ? FFormats.value(index) : QString();
}

void TDateTimeDialog::FormatsLBClick() {
    FInCustomEdChange = true;
    const int index = FormatsLB->currentRow();
    CustomEd->setText(index >= 0 ? FormatToDisplay(FFormats.value(index)) : QString());
    FInCustomEdChange = false;
}

void TDateTimeDialog::CustomEdChange() {
    const int index = FormatsLB->currentRow();
    if (index < 0 || index >= FFormats.size()) return;
    const QString text = CustomEd->text();
    FFormats[index] = text.trimmed().isEmpty() ? QString() : FormatFromDisplay(text);
    FormatsLB->item(index)->setText(EntryText(index));
}

void TDateTimeDialog::SetDefaultBtnClick() {
    const int last = int(FFormats.size()) - 1;
    UIValues::Formats::LastDateTimeFormat = qBound(-1, FormatsLB->currentRow(), last);
    RefreshList();
}

void TDateTimeDialog::ResetMIClick() {
    FFormats = DefaultFormats();
    RefreshList();
}

QString GetDateTimeText(QWidget* Owner, bool ShowDialog) {
    TDateTimeDialog dialog(Owner);
    dialog.FormShow();
    if (ShowDialog && dialog.ShowParentModal() != mrOk) return {};
    const QString format = dialog.SelectedFormat();
    const QString result = DateTimeDlgApply(format, dialog.Now());
    QStringList formats = dialog.Formats();
    for (qsizetype i = formats.size() - 1; i >= 0; --i)
        if (formats[i].trimmed().isEmpty()) formats.removeAt(i);
    if (TDatabase* db = MainDatabase()) WriteDateTimeFormats(*db, formats);
    return result;
}

QString FormatToDisplay(const QString& Format) {
    const auto fs = FormatSettings();
    QString out;
    bool quoted = false;
    qsizetype lastHourOrMinute = -100;
    for (qsizetype i = 0; i < Format.size();) {
        const QChar c = Format[i];
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted) {
            out += c;
            ++i;
            continue;
        }
        const QChar lc = c.toLower();
        const auto startsWith = [&](const char* Code) {
            return QStringView(Format).mid(i).startsWith(QLatin1String(Code), Qt::CaseInsensitive);
        };
        switch (lc.unicode()) {
        case u'a':
            if (startsWith("am/pm")) {
                out += QStringLiteral("tt");
                i += 5;
            } else if (startsWith("ampm")) {
                out += QStringLiteral("tt");
                i += 4;
            } else if (startsWith("a/p")) {
                out += u't';
                i += 3;
            } else if (startsWith("ap")) {
                out += u't';
                i += 2;
            } else {
                out += u'a';
                ++i;
            }
            continue;
        case u'h':
            out += u'h';
            lastHourOrMinute = i;
            break;
        case u'n':
            out += u'm';
            lastHourOrMinute = i;
            break;
        case u'm':
            if (i - lastHourOrMinute == 1 || i - lastHourOrMinute == 2) {
                out += u'm';
                lastHourOrMinute = i;
            } else {
                out += u'M';
            }
            break;
        case u'/':
            out += fs->DateSeparator;
            break;
        case u':':
            out += fs->TimeSeparator;
            break;
        case u'd':
        case u's':
        case u'y':
            out += lc;
            break;
        default:
            out += c;
        }
        ++i;
    }
    return out;
}

QString FormatFromDisplay(const QString& Text) {
    static const QString codes = QStringLiteral("Mdhmsty");
    QString out;
    bool open = false;
    for (qsizetype i = 0; i < Text.size();) {
        const QChar c = Text[i];
        if (!codes.contains(c)) {
            if (!open) {
                out += u'\'';
                open = true;
            }
            out += c;
            ++i;
            continue;
        }
        if (open) {
            out += u'\'';
            open = false;
        }
        if (c == u't') {
            if (i + 1 < Text.size() && Text[i + 1] == u't') {
                out += QStringLiteral("ampm");
                i += 2;
            } else {
                out += QStringLiteral("a/p");
                ++i;
            }
            continue;
        }
        if (c == u'M')
            out += u'm';
        else if (c == u'm')
            out += u'n';
        else
            out += c;
        ++i;
    }
    return out;
}
