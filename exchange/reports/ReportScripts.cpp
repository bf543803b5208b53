/*
 * Binds the event names a report's objects carry to C++ procedures that place, color, show or hide
 * those objects. The base constructor registers the shared procedures, then each derived
 * constructor adds its own. A name registered twice keeps the later procedure, so shared
 * procedures that run others by name reach the derived version. Row values are read from the
 * report through the script's data set name, so the script needs its report first: without one,
 * Row gives an invalid value and Place does nothing.
 */
#include "exchange/reports/ReportScripts.h"

#include "core/utils/Colors.h"
#include "core/utils/DateTime.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportComponents.h"
#include "exchange/reports/ReportLayout.h"

#include <QVariant>

namespace {

// The low byte is red and the third byte is blue: 0x0000FF gives red (255, 0, 0). Bits above the
// third byte are ignored.
QColor ScriptBgr(qint64 Color) {
    return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

// The first line of a text and what follows it.
QString ScriptFirstLine(const QString& Text) {
    // A text without a line break comes back unchanged. A cut line is also trimmed, which takes
    // off a carriage return left before the break.
    const qsizetype br = Text.indexOf(QLatin1Char('\n'));
    return br < 0 ? Text : Text.left(br).trimmed();
}

// Shifts the left edge and narrows by the same amount, so the right edge stays put: left 0 and
// width 200 at level 2 become 24 and 176. It adds to the position it finds, so callers place the
// object first.
void ScriptIndent(TfrxComponent& Sender, int Level) {
    Sender.Left += 12.0 * Level;
    Sender.Width -= 12.0 * Level;
}

} // namespace

void TReportScript::Run(const QString& Name, TfrxComponent& Sender) const {
    if (Name.isEmpty()) return;
    const auto it = FProcs.find(Name);
    if (it != FProcs.end()) it->second(Sender);
}

TRowScript::TRowScript(const QString& DataSet) : FDataSet(DataSet) {
    Register(QStringLiteral("OnAfterData"), [this](TfrxComponent& Sender) { Place(Sender); });
    Register(QStringLiteral("HeaderOnAfterCalcHeight"), [](TfrxComponent& Sender) {
        // The kind has to be checked before the static cast to a band.
        if (Sender.Kind() != TfrxComponentKind::Band) return;
        auto& band = static_cast<TfrxBand&>(Sender);
        for (const auto& view : band.Objects)
            if (view->Kind() == TfrxComponentKind::Picture) view->Height = band.Height;
    });
    Register(QStringLiteral("TablePictureOnAfterData"), [this](TfrxComponent& Sender) {
        Place(Sender);
        Sender.Left += 1;
        Sender.Width -= 1;
    });
    Register(QStringLiteral("SubjectOnAfterData2"), [this](TfrxComponent& Sender) {
        // Only the to-do script has TextMemOnAfterData, and that procedure ends in OnAfterData,
        // which places the object. For other scripts Run does nothing and the next line places it,
        // so placement comes before the indent either way.
        Run(QStringLiteral("TextMemOnAfterData"), Sender);
        if (!Has(QStringLiteral("TextMemOnAfterData"))) Place(Sender);
        if (FDataSet == QLatin1String("ToDos")) ScriptIndent(Sender, Row(QStringLiteral("Level")).toInt());
        if (Sender.Kind() == TfrxComponentKind::Memo)
            static_cast<TfrxMemoView&>(Sender).Text = Row(QStringLiteral("Subject")).toString();
    });
    Register(QStringLiteral("SubjectOnAfterData"), [this](TfrxComponent& Sender) {
        Run(QStringLiteral("TextMemOnAfterData"), Sender);
        if (!Has(QStringLiteral("TextMemOnAfterData"))) Place(Sender);
        if (FDataSet == QLatin1String("ToDos")) ScriptIndent(Sender, Row(QStringLiteral("Level")).toInt());
        if (Sender.Kind() != TfrxComponentKind::Memo) return;
        const QString subject = Row(QStringLiteral("Subject")).toString();
        const QString text = Row(QStringLiteral("Text")).toString();
        QString value = subject;
        // Subject "Call" and text "at noon" give "Call<br><i>at noon</i>". A subject without text
        // keeps all its lines, and a text without a subject prints alone and not in italics.
        if (!subject.isEmpty() && !text.isEmpty())
            value = ScriptFirstLine(subject) + QStringLiteral("<br><i>") + text + QStringLiteral("</i>");
        else if (!text.isEmpty())
            value = ScriptFirstLine(subject) + text;
        static_cast<TfrxMemoView&>(Sender).Text = value;
    });
    Register(QStringLiteral("BackgroundOnAfterData"), [this](TfrxComponent& Sender) {
        // The fill has to be set before OnAfterData runs, because FrameRule picks the frame sides
        // by whether the fill is valid.
        if (auto* view = dynamic_cast<TfrxView*>(&Sender))
            view->FillColor = ScriptBgr(Row(QStringLiteral("BackgroundColor")).toLongLong());
        Run(QStringLiteral("OnAfterData"), Sender);
    });
    Register(QStringLiteral("PictureOnAfterData"), [this](TfrxComponent& Sender) {
        Place(Sender);
        Sender.Left += 1;
        if (FDataSet == QLatin1String("Tasks")) Sender.Width -= 1;
        if (auto* view = dynamic_cast<TfrxView*>(&Sender)) {
            const QVariant bg = Row(QStringLiteral("BackgroundColor"));
            // A row without a background value leaves the fill the view already has.
            if (bg.isValid()) view->FillColor = ScriptBgr(bg.toLongLong());
        }
    });
}

QVariant TRowScript::Row(const QString& Field) const {
    return Report() ? Report()->FieldValue(FDataSet, Field) : QVariant();
}

void TRowScript::Place(TfrxComponent& Sender) const {
    if (Report()) ApplyPlacementTags(Sender, Report()->PrintableWidth(), Report()->PrintableHeight());
}

TTasksScript::TTasksScript() : TRowScript(QStringLiteral("Tasks")) {
    Register(QStringLiteral("CategoryOnAfterData"), [this](TfrxComponent& Sender) {
        const qint64 color = Row(QStringLiteral("Category.Color")).toLongLong();
        if (auto* view = dynamic_cast<TfrxView*>(&Sender)) view->FillColor = ScriptBgr(color);
        Place(Sender);
        // Comes after Place, so that placement cannot give the width back to a row without a
        // color.
        if (TColor(color) == clWindow) Sender.Width = 0;
    });
}

TToDosScript::TToDosScript() : TRowScript(QStringLiteral("ToDos")) {
    // Takes the place of the shared OnAfterData, so BackgroundOnAfterData also ends in the frame
    // rule for to-dos.
    Register(QStringLiteral("OnAfterData"), [this](TfrxComponent& Sender) {
        Place(Sender);
        FrameRule(Sender);
    });
    Register(QStringLiteral("TextMemOnAfterData"), [this](TfrxComponent& Sender) { TextMemOnAfterData(Sender); });
    // A note page's check boxes sit in the middle of their lines.
    Register(QStringLiteral("NoteTextOnBeforePrint"), [this](TfrxComponent& Sender) {
        // The function gets an untyped pointer made from a TfrxRichView pointer, so the receiver
        // must cast it back to that same type.
        if (Sender.Kind() != TfrxComponentKind::Rich || !Report() || !Report()->OnUserFunction) return;
        Report()->OnUserFunction(QStringLiteral("CheckForCheckboxes"),
                                 {QVariant::fromValue<void*>(static_cast<TfrxRichView*>(&Sender))});
    });
    Register(QStringLiteral("SubjectOnAfterData3"), [this](TfrxComponent& Sender) {
        Run(QStringLiteral("OnAfterData"), Sender);
        ScriptIndent(Sender, Row(QStringLiteral("Level")).toInt());
    });
    Register(QStringLiteral("DueDateSectionOnBeforePrint"), [this](TfrxComponent& Sender) {
        // A section that holds no to-dos is hidden together with its title.
        Sender.Visible = Report() && Report()->FieldValue(QStringLiteral("DueDateSections"), QStringLiteral("Count")).toInt() > 0;
    });
    Register(QStringLiteral("ToDosOnBeforePrint"), [this](TfrxComponent& Sender) {
        Sender.Visible = Row(QStringLiteral("Visible")).toBool();
    });
    Register(QStringLiteral("DueDateLineOnBeforePrint"), [this](TfrxComponent& Sender) {
        // The separating line is shown only above a to-do that has no parent in the same section.
        Sender.Visible = Row(QStringLiteral("Level")).toInt() == 0;
    });
    Register(QStringLiteral("CategoryOnAfterData"), [this](TfrxComponent& Sender) {
        if (auto* view = dynamic_cast<TfrxView*>(&Sender)) view->FillColor = ScriptBgr(Row(QStringLiteral("Category.Color")).toLongLong());
        TextMemOnAfterData(Sender);
    });
}

// A filled memo gets lines above and below. An unfilled one gets only the upper line, and a child
// row loses that too. The left and right sides are left alone.
void TToDosScript::FrameRule(TfrxComponent& Sender) const {
    if (Sender.Kind() != TfrxComponentKind::Memo) return;
    auto& memo = static_cast<TfrxMemoView&>(Sender);
    if (memo.FillColor.isValid()) {
        memo.Frame.Top = memo.Frame.Bottom = true;
    } else {
        memo.Frame.Bottom = false;
        memo.Frame.Top = true;
        if (Row(QStringLiteral("HasParent")).toBool()) memo.Frame.Top = false;
    }
}

void TToDosScript::TextMemOnAfterData(TfrxComponent& Sender) const {
    if (Sender.Kind() == TfrxComponentKind::Memo) {
        auto& memo = static_cast<TfrxMemoView&>(Sender);
        // Both marks are reset first, so that a memo cannot carry the strikeout or color of the
        // row before.
        memo.Font.setStrikeOut(false);
        memo.FontColor = Qt::black;
        if (Row(QStringLiteral("Completion")).toString() == QLatin1String("100%")) {
            memo.FontColor = Qt::gray;
            memo.Font.setStrikeOut(Row(QStringLiteral("DontStrike")).toInt() != 1);
        } else {
            const double et = Row(QStringLiteral("ET")).toDouble();
            const double now = TDateTime::Now().Value();
            // A serial date without a fraction has no time of day: 45000 is bare, 45000.5 is noon.
            // An ET of 0 means there is no end and is not marked.
            const bool bare = et == double(qint64(et));
            if (et != 0 && ((bare && et + 1 < now) || (!bare && et < now)))
                memo.FontColor = Qt::red;
        }
    }
    // Runs for objects of other kinds as well, since placement depends on it.
    Run(QStringLiteral("OnAfterData"), Sender);
}
