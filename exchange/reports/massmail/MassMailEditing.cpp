#include "exchange/reports/massmail/MassMailEditing.h"

#include "core/utils/HTMLText.h"
#include "ui/foundation/EmojiDialog.h"

#include <QColor>
#include <QFileInfo>
#include <QStringList>
#include <cmath>

QString MassMailTableHTML(int Rows, int Cols, int Width, bool Percent) {
    if (Rows <= 0 || Cols <= 0) return QString();
    const QString unit = Percent ? QStringLiteral("%") : QString();
    const QString cell = QStringLiteral("<td width=%1%2></td>").arg(Width / Cols).arg(unit);
    QString row = QStringLiteral("<tr>");
    for (int c = 0; c < Cols; ++c) row += cell;
    row += QStringLiteral("</tr>");
    return QStringLiteral("<table border=1 cellspacing=0 cellpadding=2 width=%1%2>%3</table>")
        .arg(Width)
        .arg(unit, row.repeated(Rows));
}

bool IsMassMailPictureFile(const QString& Path) {
    static const QStringList Extensions = {
        QStringLiteral("bmp"), QStringLiteral("dib"), QStringLiteral("wmf"),  QStringLiteral("art"),
        QStringLiteral("ico"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
        QStringLiteral("jfif"), QStringLiteral("png"), QStringLiteral("gif")};
    const QString name = QFileInfo(Path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && Extensions.contains(name.mid(dot + 1).toLower());
}

QString MassMailSymbolHTML(const QString& FontName, int Code) {
    return QStringLiteral("<font face=\"%1\">&#%2;</font>").arg(FontName.toHtmlEscaped()).arg(Code);
}

QString MassMailEmojiHTML(const QString& EntryName) {
    const char32_t code = TEmojiDialog::CodePointOfName(EntryName);
    if (code == 0) return QString();
    return QStringLiteral("<font face=\"Segoe UI Emoji\">&#%1;</font>").arg(quint32(code));
}

QSize ProportionalPictureSize(QSize Current, QSize Natural) {
    if (Natural.width() <= 0 || Natural.height() <= 0 || Current.width() <= 0 || Current.height() <= 0)
        return Current;
    const double f = std::sqrt(double(Current.width()) * Current.height()) /
                     std::sqrt(double(Natural.width()) * Natural.height());
    return QSize(int(std::lround(Natural.width() * f)), int(std::lround(Natural.height() * f)));
}

QString MassMailEditorBody(const QString& Text, bool PlainTextMode, const QString& MailFontCSS,
                           const QColor& WindowText) {
    QString html = PlainTextToHTML(Text);
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    // Editors hand over lone line feeds too; they are line breaks as well.
    html.replace(u'\n', QLatin1String("<br>"));
    html.replace(u'\r', QLatin1String("<br>"));
    if (!PlainTextMode) return QStringLiteral("<body bgcolor=\"white\">") + MailFontDivHTML(MailFontCSS, html) +
                               QStringLiteral("</body>");
    const QString color = QString::asprintf("#%.2x%.2x%.2x", WindowText.red(), WindowText.green(), WindowText.blue());
    return QStringLiteral("<body bgcolor=\"window\"><div style=\"FONT-SIZE:small;FONT-FAMILY:'Courier New';COLOR:") +
           color + QStringLiteral("\">") + html + QStringLiteral("</div></body>");
}

bool IsEmptiedMassMailBody(const QString& BodyHTML) {
    return BodyHTML.toLower() == QLatin1String("<div>&nbsp;</div>");
}

QString MailFontDivHTML(const QString& MailFontCSS, const QString& Inner) {
    return QStringLiteral("<div style=\"") + MailFontCSS.toHtmlEscaped() + QStringLiteral("\">") + Inner +
           QStringLiteral("</div>");
}
