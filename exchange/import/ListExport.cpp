/*
 * Turns the items of a view into delimited text, an HTML page, or rich or plain text. The view's
 * visible fields decide what is written and in which order; most values come from its
 * GetFieldText, while dates, pictures and icons get their own handling. The Export functions build
 * their text in memory and save it last, so a cancelled run writes no main file. Images of an HTML
 * page are written earlier, while the page is built, into the page's folder. ContactCardHTML and
 * EventTableHTML only append to the caller's text and leave saving to the caller.
 */
#include "exchange/import/ListExport.h"

#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/VexaItemList.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/platform/richtext/RVText.h"
#include "core/items/View.h"
#include "core/settings/Folders.h"
#include "core/utils/FileUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "core/utils/Status.h"
#include "core/utils/TagsList.h"
#include "core/utils/URLDetection.h"
#include "core/platform/VexaError.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

const QString CRLF = QStringLiteral("\r\n");
// The grid lines of the to-do and event tables are real cells and rows, one pixel wide or high and
// filled black.
const QString BlackCell = QStringLiteral("<td width=1 bgcolor=#000000></td>");
const QString BlackLine = QStringLiteral("<tr><td height=1 colspan=15 bgcolor=#000000></td></tr>");

// Head (a byte-order mark, say) and Data as one whole file.
void SaveWhole(const QByteArray& Data, const QString& FileName, const QByteArray& Head = QByteArray()) {
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // at any step leaves an earlier file of that name unchanged. An empty Head writes zero bytes
    // and passes the size check.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(Head) != Head.size() || file.write(Data) != Data.size() ||
        !file.commit())
        throw EVexaError(QStringLiteral("Cannot write \"%1\": %2").arg(FileName, file.errorString()));
}

const QByteArray UTF8BOM("\xEF\xBB\xBF");

// Gives an absolute folder even for a relative page name, so images land beside the page.
QString FolderOf(const QString& HTMLFileName) { return QFileInfo(HTMLFileName).absolutePath(); }

// Exactly 100 counts as done; a negative completion, which the tables show as an empty cell, does
// not.
bool IsCompleted(TBaseTask& Task) { return Task.Completion() == 100; }

} // namespace

QString HTMLEscape(const QString& Text) { return Text.toHtmlEscaped(); }

// Makes a link only for the four schemes listed; a value with another scheme, or one NormalizeURL
// gives nothing for, becomes plain escaped text. The link target is the normalized address, while
// the visible text stays as it was entered. Both are escaped, since a quote in the target would
// otherwise end the href attribute.
QString HTMLLinkValue(const QString& Value) {
    const QString target = NormalizeURL(Value, false);
    if (!target.isEmpty()) {
        const QString scheme = QUrl(target).scheme().toLower();
        if (scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"vexa")
            return QStringLiteral("<a href=\"%1\">%2</a>").arg(HTMLEscape(target), HTMLEscape(Value));
    }
    return HTMLEscape(Value);
}

QString HTMLRichText(const QString& Text) { return NormalizeTagText(Text, true); }

// Saves the image beside the page and returns a tag that names it without a folder, so page and
// images can be moved together. The suffix of Name selects the encoder: "x.jpg" is written as
// JPEG. The src value stands without quotes, so Name must not contain spaces.
QString WriteImageTag(const QImage& Graphic, const QString& Name, const QString& HTMLFileName) {
    const QString path = QDir(FolderOf(HTMLFileName)).filePath(Name);
    QByteArray data;
    {
        // Encoding goes to memory first, so an encoder error leaves no partial file. The inner
        // scope ends writer and buffer before the bytes are used.
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, QFileInfo(Name).suffix().toLower().toLatin1());
        if (!writer.write(Graphic))
            throw EVexaError(QStringLiteral("Cannot write \"%1\": %2").arg(path, writer.errorString()));
    }
    SaveWhole(data, path);
    return QStringLiteral("<img src=%1 width=%2 height=%3>").arg(Name).arg(Graphic.width()).arg(Graphic.height());
}

// List is held to 1 to 3 when the image list is chosen, so 5 would use the third. The file name
// comes from the arguments: list 2 with index 18 gives "img0218.bmp". Every row that shows the
// same icon therefore refers to one file, which is simply written again on each call.
QString ListImageTag(int List, int Index, const QString& HTMLFileName) {
    static const TMainImageList lists[] = {TMainImageList::Export8IL, TMainImageList::Export12IL,
                                           TMainImageList::Table14IL};
    static const int sides[] = {8, 12, 14};
    const int at = qBound(1, List, 3) - 1;
    QImage image;
    if (const TImageList* images = MainImageList(lists[at])) image = images->Image(Index);
    if (image.isNull()) {
        // Without the main window's lists (or for an index they lack) a
        // transparent icon keeps the page's layout.
        image = QImage(sides[at], sides[at], QImage::Format_ARGB32);
        image.fill(Qt::transparent);
    }
    const QString name = QString::asprintf("img%.2d%d.bmp", List, Index);
    return WriteImageTag(image.convertToFormat(QImage::Format_RGB32), name, HTMLFileName);
}

void SaveHTMLLines(const QStringList& Lines, const QString& FileName) {
    SaveWhole(Lines.join(CRLF).toUtf8(), FileName, UTF8BOM);
}

// --- Delimited text -----------------------------------------------------------------------------

QChar ListSeparatorOfLocale() { return FormatSettings()->DecimalSeparator == u',' ? u';' : u','; }

namespace {

// A value, after the separator that ends the one before: no line ends
// with a separator (that would read as one more, empty column).
void AppendCSVValue(QString& Line, const QString& Value, QChar Separator, bool First) {
    if (!First) Line += Separator;
    bool quote = false;
    // Quotes are used only when the value holds a quote, the separator or a line break. Inside
    // them each quote is doubled, so a"b is written as "a""b", and a line break stays part of the
    // value instead of ending the record.
    for (QChar c : Value)
        if (c == u'"' || c == Separator || c == u'\r' || c == u'\n') {
            quote = true;
            break;
        }
    if (quote) {
        Line += u'"';
        for (QChar c : Value) {
            if (c == u'"') Line += u'"';
            Line += c;
        }
        Line += u'"';
    } else {
        Line += Value;
    }
}

// Keeps the order of the view's field list. Except leaves out one field that the caller handles
// itself.
std::vector<qint32> VisibleColumns(TView& View, qint32 Except = -1) {
    std::vector<qint32> columns;
    TFieldList& fields = View.Fields();
    for (qsizetype i = 0; i < fields.Count(); ++i)
        if (fields.Get(i)->Visible() && fields.Get(i)->idField() != Except) columns.push_back(fields.Get(i)->idField());
    return columns;
}

// The field's own name comes first; the view's general name serves an id missing from its field
// list.
QString ColumnCaption(TView& View, qint32 idField) {
    if (TField* f = View.Fields().FindField(idField)) return f->Name();
    return View.GetFieldName(idField);
}

// Start, end and due of events and to-dos in delimited text: ISO 8601 with
// the time, whatever the locale, which the CSV import reads back as written
// (an all-day event's end is the stored end, the day after its last day).
std::optional<QString> CSVTaskDateText(TVexaItem& Item, qint32 idField) {
    // Two kinds of empty result matter here: nullopt means "not a date handled here", and the
    // caller falls back to GetFieldText, while an empty string means the date is not set, and the
    // cell stays empty.
    auto* task = dynamic_cast<TBaseTask*>(&Item);
    if (!task) return std::nullopt;
    const bool toDo = task->OwnKind() == itToDo;
    TDateTime value;
    switch (idField) {
    case 204: case 304: value = task->StartTime(); break;
    case 205: value = task->EndTime(); break;
    // The cast to TToDo holds only because OwnKind was checked. For an item of another kind, the
    // same field takes the end time.
    case 305: value = toDo ? static_cast<TToDo*>(task)->GetDueDate() : task->EndTime(); break;
    default: return std::nullopt;
    }
    if (value.IsEmpty()) return QString();
    // In this pattern nn stands for the minutes, as mm is the month. Seconds are not written.
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), value);
}

} // namespace

// A street field in a built-in block named "Business" gets the caption "Business Street". Trimming
// removes the leading space when the block has no name. Other fields keep the name the contact
// view uses.
QString ContactCSVCaption(TContactList& List, qint32 idField) {
    const TContactField* f = List.Fields().FindField(idField);
    // The parts of the built-in address blocks are named alike ("Street"):
    // the block's name tells them apart.
    if (f && f->GetFieldType() == ftAddress && f->GetidParent() < 1000)
        return (f->GetAddressName() + u' ' + f->GetName()).trimmed();
    return ContactViewFieldName(List, idField);
}

// Writes one record per item with the same columns in each, and the header, unless NoHeader is
// set, uses those columns too. Returns the number of items, and throws EVexaError when the file
// can't be written.
int ExportViewCSV(TView& View, TVexaItemList& Items, const QString& FileName, bool NoHeader) {
    const QChar sep = ListSeparatorOfLocale();
    const std::vector<qint32> columns = VisibleColumns(View);
    auto* todoView = dynamic_cast<TToDoView*>(&View);
    // The path column needs every ancestor: one list of all to-dos, loaded once.
    std::unique_ptr<TToDoList> allToDos;
    if (todoView && std::find(columns.begin(), columns.end(), 398) != columns.end()) {
        allToDos = std::make_unique<TToDoList>(View.DB());
        allToDos->LoadAll();
    }
    QString text;
    // A rough guess of twelve characters per value, to save repeated growth of the string; longer
    // text still fits.
    text.reserve(int(Items.Count()) * int(columns.size()) * 12 + 256);
    auto* contactView = dynamic_cast<TContactView*>(&View);
    if (!NoHeader) {
        bool first = true;
        for (qint32 id : columns) {
            // Contacts: the field's own name, which the import maps back.
            AppendCSVValue(text, contactView ? ContactCSVCaption(contactView->Contacts(), id) : ColumnCaption(View, id), sep,
                           first);
            first = false;
        }
        text += CRLF;
    }
    for (qsizetype i = 0; i < Items.Count(); ++i) {
        TVexaItem* item = Items.Get(i);
        bool first = true;
        for (qint32 id : columns) {
            TVexaItem* source = item;
            // Items may be only part of the to-dos, so the path is read from the same to-do in the
            // full list. If it isn't found there, the item at hand is used.
            if (id == 398 && allToDos)
                if (TVexaItem* same = allToDos->FindItem(item->idItem())) source = same;
            // Contacts skip the date handling entirely, and their fields go straight to
            // GetFieldText.
            const std::optional<QString> date = contactView ? std::nullopt : CSVTaskDateText(*source, id);
            AppendCSVValue(text, date ? *date : View.GetFieldText(*source, id, true), sep, first);
            first = false;
        }
        text += CRLF;
    }
    SaveWhole(text.toUtf8(), FileName, UTF8BOM);
    return int(Items.Count());
}

// --- Contact cards ------------------------------------------------------------------------------

namespace {

const QString CardHead = QStringLiteral(
    "<!DOCTYPE html>\r\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">");

} // namespace

// Appends one card, two to a table row. An even Index opens a row, closing the one before unless
// Index is 0. With three cards, 0 and 1 share a row and 2 starts the next, which stays open: the
// caller must add the last "</tr>". Cards must therefore be added in order from 0.
void ContactCardHTML(TView& View, TVexaItemList& Items, int Index, const QString& HTMLFileName, QString& Lines) {
    TVexaItem* item = Items.Get(Index);
    if (Index % 2 == 0) {
        if (Index != 0) Lines += QStringLiteral("</tr>") + CRLF;
        Lines += QStringLiteral("<tr>") + CRLF;
    }
    Lines += QStringLiteral("<td width=50%><table border=0 cellspacing=1 cellpadding=5 width=100% bgcolor=#ACA899>"
                            "<tr><td><table border=0 cellspacing=1 cellpadding=2 width=100%>") +
             CRLF + QStringLiteral("<tr><th colspan=3>%1</th></tr>").arg(HTMLEscape(item->Subject())) + CRLF;
    for (qint32 id : VisibleColumns(View)) {
        if (id == 1 || id == 2 || id == 80) continue;
        if (id == 98) {
            auto* contact = dynamic_cast<TContact*>(item);
            if (!contact || !contact->HasPicture()) continue;
            TPicture* picture = contact->GetPicture();
            if (!picture || !picture->HasGraphic()) continue;
            // The page gets a JPEG of a PNG picture; the contact's own picture
            // stays as it is, so a later store cannot write the copy back.
            QImage graphic = picture->Image();
            QByteArray format = picture->Format().toLower();
            if (format == "png") {
                // JPEG has no transparency, so the picture is first painted on white. The painter
                // is a temporary that ends with its statement, before the result is copied.
                QImage flat(graphic.size(), QImage::Format_RGB32);
                flat.fill(Qt::white);
                QPainter(&flat).drawImage(0, 0, graphic);
                graphic = flat;
                format = "jpg";
            } else if (format == "jpeg") {
                format = "jpg";
            } else if (format.isEmpty()) {
                // WriteImageTag picks the encoder by suffix, so a picture of unknown format still
                // needs one.
                format = "png";
            }
            // A random name may meet an earlier file of the folder: the first
            // free name of its kind.
            const QString wanted = QDir(FolderOf(HTMLFileName))
                                       .filePath(QStringLiteral("img%1.%2")
                                                     .arg(QString::number(quint32(RandomInt31()), 16),
                                                          QString::fromLatin1(format)));
            // Only the bare name is kept, because WriteImageTag adds the page's folder again.
            const QString name = QFileInfo(UniqueFileName(wanted)).fileName();
            Lines += QStringLiteral("<tr><td colspan=3>%1</td></tr>").arg(WriteImageTag(graphic, name, HTMLFileName)) +
                     CRLF;
            continue;
        }
        const QString value = View.GetFieldText(*item, id, true);
        if (value.isEmpty()) continue;
        const QString caption = HTMLEscape(ColumnCaption(View, id));
        // The notes go into a text area, which keeps their line breaks; other values may become
        // links instead.
        if (id == 99)
            Lines += QStringLiteral("<tr><td width=35%>%1:</td><td width=1%></td><td width=64%><textarea cols=31 rows=5 "
                                    "style=\"font-family:Verdana,Arial,Helvetica,sans-serif;font-size:10px\">%2"
                                    "</textarea></td></tr>")
                         .arg(caption, HTMLEscape(value)) +
                     CRLF;
        else
            Lines += QStringLiteral("<tr><td width=35%>%1:</td><td width=1%></td><td width=64%>%2</td></tr>")
                         .arg(caption, HTMLLinkValue(value)) +
                     CRLF;
    }
    Lines += QStringLiteral("</table></td>") + CRLF + QStringLiteral("</tr></table></td>");
}

// Groups, if a view of them is given, come before the contacts on the same page. Progress and the
// returned count cover the contacts only. The page is saved after the last card, so a cancel
// returns -1 without writing it.
int ExportContactsHTML(TContactView& ContactView, TGroupView* GroupView, const QString& FileName) {
    SetStatusText(GetLangStr(1020));
    TVexaItemList& contacts = *ContactView.GetDataList();
    const qsizetype total = contacts.Count();
    QString page = CardHead + CRLF +
                   QStringLiteral("<title>%1</title>").arg(HTMLEscape(ProgramTitle + u' ' + GetLangStr(124))) + CRLF +
                   QStringLiteral("<style type=\"text/css\">") + CRLF +
                   QStringLiteral("th {font-family:Verdana,Arial,Helvetica,sans-serif;font-size:11px;font-weight:bold;"
                                  "background:#ECE9D8;text-align:left}") +
                   CRLF +
                   QStringLiteral("td {font-family:Verdana,Arial,Helvetica,sans-serif;font-size:11px;vertical-align:top;"
                                  "background:#FFFFFF}") +
                   CRLF + QStringLiteral("</style></head><body>") + CRLF +
                   QStringLiteral("<table border=0 cellspacing=0 cellpadding=10 width=650>") + CRLF;
    if (GroupView) {
        TVexaItemList& groups = *GroupView->GetDataList();
        for (qsizetype i = 0; i < groups.Count(); ++i) ContactCardHTML(*GroupView, groups, int(i), FileName, page);
        // Closes the last group row, since the first contact has index 0 again and ContactCardHTML
        // then opens a row without closing one.
        if (groups.Count() > 0) page += QStringLiteral("</tr>") + CRLF;
    }
    for (qsizetype i = 0; i < total; ++i) {
        ContactCardHTML(ContactView, contacts, int(i), FileName, page);
        SetStatusPos(int(i + 1), int(total));
        if (StatusCancelled()) return -1;
    }
    if (total > 0) page += QStringLiteral("</tr>") + CRLF;
    page += QStringLiteral("</table></body></html>");
    SaveHTMLLines(QStringList{page}, FileName);
    return int(total);
}

// --- Contacts as rich or plain text -------------------------------------------------------------

int ExportContactsRichText(TContactView& ContactView, TGroupView* GroupView, const QString& FileName) {
    // Both output formats come from one document built here, and the file name decides at the end
    // which is written. Returns the number of contacts, or -1 when cancelled.
    SetStatusText(GetLangStr(1020));
    TVexaItemList& contacts = *ContactView.GetDataList();
    const qsizetype total = contacts.Count();
    // A fresh style: text style 1 black, paragraph style 0 hanging (left 16,
    // first line -16), paragraph style 1 continuing at the left indent.
    TRVContent document;
    TFontInfo black;
    black.Color = QColor(0, 0, 0);
    document.Style.TextStyles.resize(1);
    document.Style.TextStyles.push_back(black);
    document.Style.ParaStyles.resize(1);
    document.Style.ParaStyles[0].LeftIndent = 16;
    document.Style.ParaStyles[0].FirstIndent = -16;
    TParaInfo following;
    following.LeftIndent = 16;
    document.Style.ParaStyles.push_back(following);
    auto paragraph = [&](int ParaNo, const QString& Text) {
        TRVBlockData block;
        block.Para.ParaNo = ParaNo;
        TRVItemData item;
        item.StyleNo = 1;
        item.Text = Text;
        block.Para.Items.push_back(item);
        document.Body.push_back(std::move(block));
    };
    // Adds the visible, non-empty fields of each item as paragraphs. Counted is set for the
    // contacts alone, so groups neither move the progress nor check for a cancel. A false result
    // means cancelled.
    auto appendItems = [&](TView& View, TVexaItemList& Items, bool Counted) {
        for (qsizetype i = 0; i < Items.Count(); ++i) {
            TVexaItem* item = Items.Get(i);
            for (qint32 id : VisibleColumns(View)) {
                if (id == 98) {
                    auto* contact = dynamic_cast<TContact*>(item);
                    if (!contact || !contact->HasPicture()) continue;
                    TPicture* picture = contact->GetPicture();
                    if (!picture || !picture->HasGraphic()) continue;
                    TRVItemData pictureItem;
                    // A picture that can't be turned into a document item is left out, and the
                    // export goes on.
                    if (!RVPictureItem(RVNormalizePictureData(picture->FileData()), pictureItem)) continue;
                    TRVBlockData block;
                    block.Para.Items.push_back(pictureItem);
                    document.Body.push_back(std::move(block));
                    continue;
                }
                const QString value = View.GetFieldText(*item, id, true);
                if (value.isEmpty()) continue;
                const QString caption = ColumnCaption(View, id) + QStringLiteral(": ");
                if (id == 99) {
                    // The pair \r\n is tried first so that it counts as one break, not two. Notes
                    // "a\r\nb" give a hanging paragraph with the caption and "a", then a
                    // continuing one with "b" at the same indent.
                    const QStringList lines = value.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
                    for (int k = 0; k < lines.size(); ++k) paragraph(k == 0 ? 0 : 1, k == 0 ? caption + lines[k] : lines[k]);
                } else {
                    paragraph(0, caption + value);
                }
            }
            // An empty paragraph sets each item apart from the next.
            paragraph(0, QString());
            if (Counted) {
                SetStatusPos(int(i + 1), int(total));
                if (StatusCancelled()) return false;
            }
        }
        return true;
    };
    if (GroupView && !appendItems(*GroupView, *GroupView->GetDataList(), false)) return -1;
    if (!appendItems(ContactView, contacts, true)) return -1;
    // RTF only for exactly ".rtf"; any other name is UTF-16 text.
    if (QFileInfo(FileName).fileName().endsWith(QStringLiteral(".rtf"), Qt::CaseSensitive)) {
        SaveWhole(RVSaveRtf(document), FileName);
    } else {
        const QString plain = RVSaveText(document);
        // The mark FF FE announces little-endian UTF-16, so the low byte of each unit goes first:
        // "A" becomes 41 00. A character outside the basic plane is already two units in the
        // string and needs no special step.
        QByteArray data("\xFF\xFE");
        for (QChar c : plain) {
            data.append(char(c.unicode() & 0xFF));
            data.append(char(c.unicode() >> 8));
        }
        SaveWhole(data, FileName);
    }
    return int(total);
}

// --- To-do and event tables ---------------------------------------------------------------------

namespace {

// Ends inside the open style block, without a line break, so more rules can follow before
// TableStyleRest closes it.
QString TableHead(const QString& Title) {
    return CardHead + CRLF + QStringLiteral("<title>%1</title>").arg(HTMLEscape(Title)) + CRLF +
           QStringLiteral("<style type=\"text/css\">") + CRLF +
           QStringLiteral("BODY {margin:5px 5px;font-family:Verdana;font-size:13px;text-align:left}");
}

// Starts with the line break TableHead leaves out, then finishes the styles and head and opens the
// table with its top line.
QString TableStyleRest() {
    return CRLF + QStringLiteral("p {font-size:1px;text-align:center;margin:0px 1px}") + CRLF +
           QStringLiteral("table.main {background:#000000}") + CRLF +
           QStringLiteral("table.main th {background:#ECE9D8;text-align:center;font-size:12px;height:20px}") + CRLF +
           QStringLiteral("table.main td {font-size:11px}") + CRLF + QStringLiteral("</style></head><body>") + CRLF +
           QStringLiteral("<table cellspacing=0 cellpadding=0 width=100% border=0 class=main>") + CRLF + BlackLine +
           CRLF;
}

// Black cells stand between the cells and at both ends, so three captions give four vertical
// lines.
QString FramedHeader(const QStringList& Cells) {
    QString row;
    for (int i = 0; i < Cells.size(); ++i) {
        if (i > 0) row += BlackCell + CRLF;
        row += Cells[i] + CRLF;
    }
    return QStringLiteral("<tr>") + BlackCell + CRLF + row + BlackCell + CRLF + QStringLiteral("</tr>") + CRLF;
}

// The colour keeps red in its lowest byte, the reverse of HTML order: 0xFF8040 gives r=40, g=80,
// b=FF and is written as #4080ff. An empty result, for no category or no colour, tells the caller
// to keep its blank cell.
QString CategorySquare(TBaseTask& Task) {
    const qint32 color = Task.Category().Color();
    if (Task.Category().idCategory() == 0 || color == CategoryNoColor) return QString();
    const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    return QString::asprintf("<td valign=top><div style=\"border: 1px solid black; background-color: #%.2x%.2x%.2x; "
                             "width: 13px; height: 13px; margin-left: 2px\"></div></td>",
                             r, g, b);
}

// One row of the to-do (ToDo true) or event table.
QString TaskRowHTML(TView& View, TBaseTask& Task, int H, bool TreeMode, bool ToDo, const QString& HTMLFileName) {
    // To-do and event fields share their last two digits, so after subtracting the base one chain
    // of tests serves both: 306 and 206 both become 6, the title.
    const int base = ToDo ? 300 : 200;
    const QString F = IsCompleted(Task) ? QStringLiteral("<font color=#808080><strike>%1</strike></font>")
                                        : QStringLiteral("%1");
    // The notes never get a cell of their own; they stand under the title unless the view hides
    // the notes field. A view without such a field counts as showing them.
    const bool notesHidden = [&] {
        TField* notes = View.Fields().FindField(base + 99);
        return notes && !notes->Visible();
    }();
    QString cells;
    bool first = true;
    for (qint32 id : VisibleColumns(View, base + 99)) {
        if (!first) cells += BlackCell + CRLF;
        first = false;
        // The blank cell stays when a property has nothing to show, so each row keeps its full
        // number of columns.
        QString C = QStringLiteral("<td></td>");
        const int local = id - base;
        auto icon = [&](int List, int Index) {
            return QStringLiteral("<td valign=top>%1</td>").arg(ListImageTag(List, Index, HTMLFileName));
        };
        if (local == 1 && !ToDo) {
            // The event table can also hold to-dos, and this icon marks them.
            if (Task.OwnKind() == itToDo) C = icon(2, 18);
        } else if (local == 2) {
            if (Task.Priority() != 0) C = icon(2, PriorityImageIndex(Task.Priority()));
        } else if (local == 3) {
            const QString square = CategorySquare(Task);
            if (!square.isEmpty()) C = square;
        } else if (local == 6) {
            const QString description = notesHidden ? QString() : QStringLiteral("<br>") + HTMLRichText(Task.TextHTML());
            C = QStringLiteral("<td>%1</td>")
                    .arg(F.arg(QStringLiteral("<b>") + HTMLRichText(Task.TitleHTML()) + QStringLiteral("</b>") +
                               description));
        } else if (local == 7) {
            if (Task.Completion() >= 0)
                C = QStringLiteral("<td valign=top align=right>%1</td>").arg(F.arg(QString::number(Task.Completion()) + u'%'));
        } else if (local == 9) {
            if (!Task.GetAttachmentNames().isEmpty()) C = icon(2, 5);
        } else if (local == 10) {
            if (Task.Access() == 0) C = icon(2, 14);
        } else if (local == 16) {
            if (Task.Reminder().Time().Value() != 0) C = icon(2, 19);
        } else if (local == 17) {
            if (ToDo) {
                if (static_cast<TToDo&>(Task).IsRepeating()) C = icon(3, 8);
            } else if (auto* event = dynamic_cast<TTask*>(&Task)) {
                if (event->Repeating() == 1) C = icon(3, 8);
                else if (event->Repeating() != 0) C = icon(2, 20);
            }
        } else {
            const QString text = View.GetFieldText(Task, id, false);
            if (!text.isEmpty()) C = QStringLiteral("<td valign=top>%1</td>").arg(F.arg(HTMLEscape(text)));
        }
        int W = 100;
        // Subtasks are indented by narrowing the right-aligned inner table, 6 percent per level:
        // level 2 gets 88. From level 15 on the width stays at 10, so deep levels never reach zero
        // or less.
        if (ToDo && local == 6 && TreeMode) W = std::max(10, 100 - 6 * Task.GetLevel());
        const QString height = ToDo ? QStringLiteral(" height=%1%").arg(H) : QString();
        cells += QStringLiteral("<td valign=top bgcolor=#ffffff><table cellspacing=1 cellpadding=2 width=%1% border=0%2 "
                                "align=right>")
                     .arg(W)
                     .arg(height) +
                 CRLF + QStringLiteral("<tr>%1</tr></table></td>").arg(C) + CRLF;
    }
    QString row = QStringLiteral("<tr>") + BlackCell + CRLF + cells + BlackCell + CRLF + QStringLiteral("</tr>") + CRLF;
    // An event closes its row with a line at once. For to-dos the caller draws it, so a parent and
    // its subtasks stay in one frame.
    if (!ToDo) row += BlackLine;
    return row;
}

// State of one to-do export. Remaining holds the to-dos not yet written, in list order, and Page
// grows as they leave it. View and HTMLFileName are references and must outlive the run.
struct TToDoTableRun {
    TToDoView& View;
    const QString& HTMLFileName;
    bool TreeMode;
    std::vector<TVexaItem*> Remaining;
    QString Page;

    // Returns a copy, which matters to Rows: it erases from Remaining while it walks the children.
    std::vector<TVexaItem*> Children(TVexaItem* Parent) const {
        std::vector<TVexaItem*> children;
        for (TVexaItem* i : Remaining)
            if (i->GetParent() == Parent) children.push_back(i);
        return children;
    }
    // Follows the parent chain of each remaining to-do, so grandchildren and deeper levels count
    // too. Parent itself does not.
    int Descendants(TVexaItem* Parent) const {
        int n = 0;
        for (TVexaItem* i : Remaining)
            for (TVexaItem* p = i->GetParent(); p; p = p->GetParent())
                if (p == Parent) {
                    ++n;
                    break;
                }
        return n;
    }
    // Writes a to-do and, in tree mode, its subtasks below it, depth first and all with the same
    // H. Each call removes its own to-do from Remaining, which is what lets the loop in
    // ExportToDosHTML come to an end.
    void Rows(TVexaItem* ToDo, int H) {
        Page += TaskRowHTML(View, *static_cast<TBaseTask*>(ToDo), H, TreeMode, true, HTMLFileName);
        if (TreeMode)
            for (TVexaItem* child : Children(ToDo)) Rows(child, H);
        Remaining.erase(std::remove(Remaining.begin(), Remaining.end(), ToDo), Remaining.end());
    }
};

} // namespace

// Writes the to-dos as one table, flat or as trees by the view mode. Returns the number of rows
// after completed ones are hidden, or -1 on a cancel, in which case the page is not saved.
int ExportToDosHTML(TToDoView& View, const QString& FileName) {
    SetStatusText(GetLangStr(1023));
    TToDoList& list = View.ToDos();
    TToDoTableRun run{View, FileName, View.ViewMode() != 0, {}, {}};
    for (qsizetype i = 0; i < list.Count(); ++i) run.Remaining.push_back(list.Get(i));
    if (View.HideCompleted())
        for (qsizetype i = qsizetype(run.Remaining.size()) - 1; i >= 0; --i) {
            // In tree mode a completed to-do stays while it has a remaining child. Going backwards
            // handles children listed after their parent first, so a fully completed branch goes
            // leaf by leaf, while one open leaf keeps all its ancestors. Erasing from the end also
            // leaves the lower indexes valid.
            auto* todo = static_cast<TBaseTask*>(run.Remaining[size_t(i)]);
            if (IsCompleted(*todo) && (!run.TreeMode || run.Children(todo).empty()))
                run.Remaining.erase(run.Remaining.begin() + i);
        }
    const int total = int(run.Remaining.size());
    QStringList header;
    // TaskRowHTML leaves out the same notes field, so captions and cells line up; both must change
    // together.
    for (qint32 id : VisibleColumns(View, 399)) {
        // Icon columns derive the image index from the field id: 302 and 303 give 1 and 2 here,
        // and 309 and 310 give 6 and 7 below.
        if (id == 302 || id == 303) header << QStringLiteral("<th width=18>%1</th>").arg(ListImageTag(2, id - 301, FileName));
        else if (id == 304 || id == 305 || (id >= 312 && id <= 315))
            header << QStringLiteral("<th width=120>%1</th>").arg(HTMLEscape(ColumnCaption(View, id)));
        else if (id == 307) header << QStringLiteral("<th width=55>%1</th>").arg(HTMLEscape(GetLangStr(1913)));
        else if (id == 308) header << QStringLiteral("<th width=90>%1</th>").arg(HTMLEscape(GetLangStr(1917)));
        else if (id == 309 || id == 310)
            header << QStringLiteral("<th width=18>%1</th>").arg(ListImageTag(2, id - 303, FileName));
        else if (id == 316 || id == 317)
            header << QStringLiteral("<th width=18>%1</th>").arg(ListImageTag(2, id - 295, FileName));
        else if (id == 318) header << QStringLiteral("<th width=40>%1</th>").arg(HTMLEscape(ColumnCaption(View, id)));
        else header << QStringLiteral("<th>%1</th>").arg(HTMLEscape(ColumnCaption(View, id)));
    }
    run.Page = TableHead(ProgramTitle + u' ' + GetLangStr(122)) + TableStyleRest() + FramedHeader(header) + BlackLine + CRLF;
    while (!run.Remaining.empty()) {
        // The first remaining to-do starts a group. Parents must come before their subtasks in the
        // list, or a subtask would start a group of its own.
        TVexaItem* todo = run.Remaining.front();
        // Shares the height among the rows of the group: three descendants make four rows of 25
        // percent, two make three of 33. A flat list gives each row 100.
        const int H = 100 / ((run.TreeMode ? run.Descendants(todo) : 0) + 1);
        run.Rows(todo, H);
        run.Page += BlackLine + CRLF;
        SetStatusPos(total - int(run.Remaining.size()), total);
        if (StatusCancelled()) return -1;
    }
    run.Page += QStringLiteral("</table></body></html>");
    SaveHTMLLines(QStringList{run.Page}, FileName);
    return total;
}

// Appends the event table to Lines, which must already hold a page head with its style block still
// open, as TableHead leaves it. The end of the page is added here, but saving is left to the
// caller.
void EventTableHTML(TTaskView& View, QStringList& Lines, const QString& HTMLFileName) {
    QStringList header;
    for (qint32 id : VisibleColumns(View)) {
        if (id >= 201 && id <= 203) header << QStringLiteral("<th width=18>%1</th>").arg(ListImageTag(2, id - 201, HTMLFileName));
        else if (id == 204 || id == 205 || (id >= 212 && id <= 215))
            header << QStringLiteral("<th width=120>%1</th>").arg(HTMLEscape(ColumnCaption(View, id)));
        else if (id == 207) header << QStringLiteral("<th width=55>%1</th>").arg(HTMLEscape(GetLangStr(1913)));
        else if (id == 209 || id == 210)
            header << QStringLiteral("<th width=18>%1</th>").arg(ListImageTag(2, id - 203, HTMLFileName));
        else if (id == 216 || id == 217)
            header << QStringLiteral("<th width=18>%1</th>").arg(ListImageTag(2, id - 195, HTMLFileName));
        else header << QStringLiteral("<th>%1</th>").arg(HTMLEscape(ColumnCaption(View, id)));
    }
    // Drops the leading line break of TableStyleRest, two characters, because joining the list
    // with CRLF puts one there anyway.
    Lines << TableStyleRest().mid(2) + FramedHeader(header) + BlackLine;
    TTaskList& tasks = View.Tasks();
    const qsizetype count = tasks.Count();
    for (qsizetype i = 0; i < count; ++i) {
        Lines << TaskRowHTML(View, *tasks.Get(i), 100, false, false, HTMLFileName);
        SetStatusPos(int(i + 1), int(count));
        // A cancel ends the rows early, but the closing tags still follow, so Lines holds a
        // complete page with the rows written so far.
        if (StatusCancelled()) break;
    }
    Lines << QStringLiteral("</table></body></html>");
}
