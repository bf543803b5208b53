// The note editor's named styles: the style box and the styles submenu,
// applying a style, the program-wide style set file and the import of the
// older style files.

#include "modules/editor/RichEditStyles.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/dialogs/RVStyleDlg.h"

#include "core/settings/Folders.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// Keeps the named styles in three places that must agree: the editor's TRVStyle, the lines of
// StyleCB and the copy in FStyleTemplates that gets saved. LoadStyleTemplates fills them from
// unsaved changes, the JSON set file, or the older binary files joined with built-in defaults. A
// style line carries its template id as item data, and the last two entries of the box are
// commands. FOldStyle remembers the chosen line while a command runs, and ApplyComboStyle puts
// that style on the text. FStylesChanged marks a set that SaveStyleTemplates still has to write.
constexpr int RichEditStylesVersion = 1;
// ReadSet compares this marker exactly, so changing the text would make every set already saved
// unreadable.
const char* const RichEditStylesFormat = "Vexa style set";

// Windows-1252 characters 128 to 159 (0: unassigned, kept as the byte's Latin-1 value).
constexpr char16_t RichEditStylesCp1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes N single-byte characters. Byte 128 takes table entry 0 and becomes 0x20AC; byte 129
// finds a 0 there and stays 129.
QString RichEditStylesAnsi(const uchar* P, int N) {
    QString S;
    S.reserve(N);
    for (int i = 0; i < N; ++i) {
        const uchar B = P[i];
        const char16_t C =
            B >= 128 && B < 160 && RichEditStylesCp1252[B - 128] ? RichEditStylesCp1252[B - 128] : B;
        S.append(QChar(C));
    }
    return S;
}

// The caller must make sure that four bytes are there; the address need not be aligned.
qint32 RichEditStylesI32(const uchar* P) {
    return qFromLittleEndian<qint32>(P);
}

// An invalid QColor stands for "no colour". With NoneAllowed false, clNone and clDefault are
// converted like other values.
QColor RichEditStylesColor(qint32 V, bool NoneAllowed) {
    if (NoneAllowed && (V == clNone || V == clDefault)) return QColor();
    return ToQColor(TColor(V));
}

// A stored zero-terminated UTF-16 name of at most Units units (cut at the field's end).
QString RichEditStylesName(const uchar* P, int Units) {
    // The caller's Units must stay within the record, as a name that fills its field has no
    // closing zero.
    QString S;
    for (int i = 0; i < Units; ++i) {
        const char16_t U = qFromLittleEndian<quint16>(P + 2 * i);
        if (U == 0) break;
        S.append(QChar(U));
    }
    return S;
}

// Written as #AARRGGBB, or as an empty string for an invalid colour, which RichEditStylesColorOf
// turns back into an invalid one.
QString RichEditStylesColorText(const QColor& C) {
    return C.isValid() ? C.name(QColor::HexArgb) : QString();
}
// A missing key also reads as an empty string, so it gives an invalid colour and not the value
// held before.
QColor RichEditStylesColorOf(const QJsonValue& V) {
    const QString S = V.toString();
    return S.isEmpty() ? QColor() : QColor::fromString(S);
}

// The keys must stay the same as in RichEditStylesTextFrom: a key that differs is not reported
// there, the field just falls back.
QJsonObject RichEditStylesTextJson(const TFontInfo& F) {
    QJsonObject O;
    O[QLatin1String("fontName")] = F.FontName;
    O[QLatin1String("sizeHalfPoints")] = F.SizeHalfPoints;
    O[QLatin1String("fontStyle")] = int(F.Style);
    O[QLatin1String("underlineType")] = F.UnderlineType;
    O[QLatin1String("underlineColor")] = RichEditStylesColorText(F.UnderlineColor);
    O[QLatin1String("color")] = RichEditStylesColorText(F.Color);
    O[QLatin1String("backColor")] = RichEditStylesColorText(F.BackColor);
    O[QLatin1String("vShift")] = F.VShift;
    O[QLatin1String("charScale")] = F.CharScale;
    O[QLatin1String("charSpacing")] = F.CharSpacing;
    O[QLatin1String("jump")] = F.Jump;
    O[QLatin1String("protection")] = F.Protection;
    O[QLatin1String("charset")] = F.Charset;
    O[QLatin1String("styleName")] = F.StyleName;
    O[QLatin1String("standard")] = F.Standard;
    O[QLatin1String("nextStyleNo")] = F.NextStyleNo;
    O[QLatin1String("styleTemplateId")] = F.StyleTemplateId;
    return O;
}

// Missing numbers, flags and the font name keep what F already holds, while the three colours and
// the style name are reset.
void RichEditStylesTextFrom(const QJsonObject& O, TFontInfo& F) {
    auto I = [&O](const char* K, int D) { return O.value(QLatin1String(K)).toInt(D); };
    F.FontName = O.value(QLatin1String("fontName")).toString(F.FontName);
    // Sizes are in half points, so 2 to 3276 means 1 to 1638 points, the range ReadOlder allows
    // too.
    F.SizeHalfPoints = std::clamp(I("sizeHalfPoints", F.SizeHalfPoints), 2, 3276);
    // Only the low four bits are kept, as for styles read from the older files and from the
    // settings.
    F.Style = quint8(I("fontStyle", F.Style) & 15);
    F.UnderlineType = I("underlineType", F.UnderlineType);
    F.UnderlineColor = RichEditStylesColorOf(O.value(QLatin1String("underlineColor")));
    F.Color = RichEditStylesColorOf(O.value(QLatin1String("color")));
    F.BackColor = RichEditStylesColorOf(O.value(QLatin1String("backColor")));
    F.VShift = I("vShift", F.VShift);
    F.CharScale = I("charScale", F.CharScale);
    F.CharSpacing = I("charSpacing", F.CharSpacing);
    F.Jump = O.value(QLatin1String("jump")).toBool(F.Jump);
    F.Protection = I("protection", F.Protection);
    F.Charset = I("charset", F.Charset);
    F.StyleName = O.value(QLatin1String("styleName")).toString();
    F.Standard = O.value(QLatin1String("standard")).toBool(F.Standard);
    F.NextStyleNo = I("nextStyleNo", F.NextStyleNo);
    F.StyleTemplateId = I("styleTemplateId", F.StyleTemplateId);
}

// The border goes into a nested object, and the keys must match those in RichEditStylesParaFrom.
QJsonObject RichEditStylesParaJson(const TParaInfo& P) {
    QJsonObject O;
    O[QLatin1String("alignment")] = P.Alignment;
    O[QLatin1String("firstIndent")] = P.FirstIndent;
    O[QLatin1String("leftIndent")] = P.LeftIndent;
    O[QLatin1String("rightIndent")] = P.RightIndent;
    O[QLatin1String("spaceBefore")] = P.SpaceBefore;
    O[QLatin1String("spaceAfter")] = P.SpaceAfter;
    O[QLatin1String("lineSpacing")] = P.LineSpacing;
    O[QLatin1String("lineSpacingType")] = P.LineSpacingType;
    O[QLatin1String("background")] = RichEditStylesColorText(P.Background);
    QJsonObject B;
    B[QLatin1String("style")] = P.Border.Style;
    B[QLatin1String("width")] = P.Border.Width;
    B[QLatin1String("color")] = RichEditStylesColorText(P.Border.Color);
    B[QLatin1String("visibleSides")] = P.Border.VisibleSides;
    B[QLatin1String("padding")] = P.Border.Padding;
    O[QLatin1String("border")] = B;
    O[QLatin1String("biDiMode")] = P.BiDiMode;
    O[QLatin1String("options")] = P.Options;
    O[QLatin1String("protection")] = P.Protection;
    O[QLatin1String("styleName")] = P.StyleName;
    O[QLatin1String("standard")] = P.Standard;
    O[QLatin1String("nextParaNo")] = P.NextParaNo;
    O[QLatin1String("styleTemplateId")] = P.StyleTemplateId;
    return O;
}

// Works as RichEditStylesTextFrom does: missing numbers keep P's values, while colours and the
// style name are reset.
void RichEditStylesParaFrom(const QJsonObject& O, TParaInfo& P) {
    auto I = [&O](const char* K, int D) { return O.value(QLatin1String(K)).toInt(D); };
    P.Alignment = I("alignment", P.Alignment);
    // Values from the file are brought back into the known range, left for the alignment and
    // percent for the line spacing type below.
    if (P.Alignment < rvaLeft || P.Alignment > rvaJustify) P.Alignment = rvaLeft;
    P.FirstIndent = I("firstIndent", P.FirstIndent);
    P.LeftIndent = I("leftIndent", P.LeftIndent);
    P.RightIndent = I("rightIndent", P.RightIndent);
    P.SpaceBefore = I("spaceBefore", P.SpaceBefore);
    P.SpaceAfter = I("spaceAfter", P.SpaceAfter);
    P.LineSpacing = I("lineSpacing", P.LineSpacing);
    P.LineSpacingType = I("lineSpacingType", P.LineSpacingType);
    if (P.LineSpacingType < rvlsPercent || P.LineSpacingType > rvlsLineHeightExact)
        P.LineSpacingType = rvlsPercent;
    P.Background = RichEditStylesColorOf(O.value(QLatin1String("background")));
    // Without a border entry this is an empty object, so the numbers keep P's values and the
    // border colour becomes invalid.
    const QJsonObject B = O.value(QLatin1String("border")).toObject();
    P.Border.Style = B.value(QLatin1String("style")).toInt(P.Border.Style);
    P.Border.Width = B.value(QLatin1String("width")).toInt(P.Border.Width);
    P.Border.Color = RichEditStylesColorOf(B.value(QLatin1String("color")));
    P.Border.VisibleSides = B.value(QLatin1String("visibleSides")).toInt(P.Border.VisibleSides);
    P.Border.Padding = B.value(QLatin1String("padding")).toInt(P.Border.Padding);
    P.BiDiMode = I("biDiMode", P.BiDiMode);
    P.Options = I("options", P.Options);
    P.Protection = I("protection", P.Protection);
    P.StyleName = O.value(QLatin1String("styleName")).toString();
    P.Standard = O.value(QLatin1String("standard")).toBool(P.Standard);
    P.NextParaNo = I("nextParaNo", P.NextParaNo);
    P.StyleTemplateId = I("styleTemplateId", P.StyleTemplateId);
}

// The shortcut recorded for a style name while older files are imported.
quint16 RichEditStylesShortCutOf(const QStringList& List, const QString& Name) {
    // The equals sign belongs to the key, so "Note" does not match the entry "Notes=112". The
    // first match wins, and 0 means no shortcut.
    const QString Key = Name + u'=';
    for (const QString& S : List)
        if (S.startsWith(Key)) return quint16(S.mid(Key.size()).toUInt());
    return 0;
}

// Portable text does not depend on the interface language, so a stored set reads the same after a
// language change.
QString RichEditStylesShortCutText(quint16 ShortCut) {
    return ShortCutToKeySequence(TShortCut(ShortCut)).toString(QKeySequence::PortableText);
}

// Draws the style box's lines through the frame.
class TRichEditStyleDelegate : public QStyledItemDelegate {
public:
    // The frame is the delegate's parent, so Qt deletes the delegate with it and FFrame stays
    // valid during painting.
    TRichEditStyleDelegate(TRichEditFrame* Frame, bool Fonts)
        : QStyledItemDelegate(Frame), FFrame(Frame), FFonts(Fonts) {}
    // Paints the whole line itself without the base class; the background must come first, as the
    // frame's methods only draw on top of it.
    void paint(QPainter* P, const QStyleOptionViewItem& O, const QModelIndex& I) const override {
        // A line under the mouse counts as highlighted just as a selected one does.
        const bool Hi = O.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        if (Hi)
            P->fillRect(O.rect, O.palette.brush(QPalette::Highlight));
        else
            P->fillRect(O.rect, O.palette.brush(QPalette::Base));
        if (FFonts)
            FFrame->FontsCBDrawItem(*P, O.rect, I.row(), Hi);
        else
            FFrame->StyleCBDrawItem(*P, O.rect, I.row(), Hi);
    }
    // The width comes from the base class, but the height is the frame's, the same for both boxes.
    QSize sizeHint(const QStyleOptionViewItem& O, const QModelIndex& I) const override {
        QSize S = QStyledItemDelegate::sizeHint(O, I);
        S.setHeight(FFrame->StyleCBMeasureHeight());
        return S;
    }

private:
    TRichEditFrame* FFrame;
    bool FFonts;
};

} // namespace

// ---- the files ------------------------------------------------------------------------------

namespace RichEditStyles {

// The name that marks the default style in the files and in the set. The box shows the translated
// caption in its place, so code must look for this name and not for the caption.
QString DefaultStyleName() {
    return QStringLiteral("%%default%%");
}
// Marks the sample record in the older files; LoadOlderStyles replaces it with a translated
// caption.
QString SampleStyleName() {
    return QStringLiteral("%%samplestyle%%");
}

// The folder of the ini file goes before SettingsDir. With neither set the result is empty, and
// then the set is not read or written.
QString Folder() {
    if (!IniFileName.isEmpty()) return QFileInfo(IniFileName).absolutePath();
    return SettingsDir.isEmpty() ? QString() : QDir(SettingsDir).absolutePath();
}

// Copies the text properties marked valid in the template and leaves the others as they are in F.
void ApplyTemplate(const TRVStyleTemplate& T, TFontInfo& F) {
    // A mask of 0 means that no choice was recorded and stands for every property, not for none.
    const quint64 M = T.ValidTextProperties ? T.ValidTextProperties : ~quint64(0);
    const TFontInfo& S = T.TextStyle;
    if (M & TextFontName) F.FontName = S.FontName;
    if (M & TextSize) F.SizeHalfPoints = S.SizeHalfPoints;
    // Replaces one style bit. If F is bold and italic and a plain template has just TextBold
    // valid, bold goes and italic stays.
    auto Bit = [&F, &S, M](quint64 Valid, quint8 Style) {
        if (M & Valid) F.Style = quint8((F.Style & ~Style) | (S.Style & Style));
    };
    Bit(TextBold, rvfsBold);
    Bit(TextItalic, rvfsItalic);
    Bit(TextUnderline, rvfsUnderline);
    Bit(TextStrikeOut, rvfsStrikeOut);
    if (M & TextColor) F.Color = S.Color;
    if (M & TextBackColor) F.BackColor = S.BackColor;
    if (M & TextVShift) F.VShift = S.VShift;
    if (M & TextCharScale) F.CharScale = S.CharScale;
    if (M & TextCharSpacing) F.CharSpacing = S.CharSpacing;
    if (M & TextUnderlineType) F.UnderlineType = S.UnderlineType;
    if (M & TextUnderlineColor) F.UnderlineColor = S.UnderlineColor;
    // The link to the template is set whatever the mask holds; a caller that doesn't want it must
    // reset it.
    F.StyleTemplateId = T.Id;
}

// Same rules as for text, with 0 standing for all properties. Borders, options and the text
// direction are not copied.
void ApplyTemplate(const TRVStyleTemplate& T, TParaInfo& P) {
    const quint64 M = T.ValidParaProperties ? T.ValidParaProperties : ~quint64(0);
    const TParaInfo& S = T.ParaStyle;
    if (M & ParaAlignment) P.Alignment = S.Alignment;
    if (M & ParaFirstIndent) P.FirstIndent = S.FirstIndent;
    if (M & ParaLeftIndent) P.LeftIndent = S.LeftIndent;
    if (M & ParaRightIndent) P.RightIndent = S.RightIndent;
    if (M & ParaSpaceBefore) P.SpaceBefore = S.SpaceBefore;
    if (M & ParaSpaceAfter) P.SpaceAfter = S.SpaceAfter;
    if (M & ParaBackground) P.Background = S.Background;
    if (M & ParaLineSpacing) P.LineSpacing = S.LineSpacing;
    if (M & ParaLineSpacingType) P.LineSpacingType = S.LineSpacingType;
    P.StyleTemplateId = T.Id;
}

// Writes the templates in their given order, which ReadSet keeps; the lines of the style box
// follow that order.
QByteArray WriteSet(const std::vector<TRVStyleTemplate>& Templates) {
    QJsonArray List;
    for (const TRVStyleTemplate& T : Templates) {
        QJsonObject O;
        O[QLatin1String("id")] = T.Id;
        O[QLatin1String("name")] = T.Name;
        O[QLatin1String("parentId")] = T.ParentId;
        O[QLatin1String("nextId")] = T.NextId;
        O[QLatin1String("kind")] = T.Kind;
        O[QLatin1String("shortcut")] = T.ShortCut;
        // Decimal text: a JSON number cannot hold every 64-bit set.
        O[QLatin1String("validText")] = QString::number(T.ValidTextProperties);
        O[QLatin1String("validPara")] = QString::number(T.ValidParaProperties);
        O[QLatin1String("text")] = RichEditStylesTextJson(T.TextStyle);
        O[QLatin1String("para")] = RichEditStylesParaJson(T.ParaStyle);
        List.append(O);
    }
    QJsonObject Root;
    Root[QLatin1String("format")] = QLatin1String(RichEditStylesFormat);
    // Must be raised when the format changes in a way that an older reader would misread, as
    // ReadSet refuses higher numbers.
    Root[QLatin1String("version")] = RichEditStylesVersion;
    Root[QLatin1String("templates")] = List;
    return QJsonDocument(Root).toJson(QJsonDocument::Indented);
}

// Checks the marker, the version and the list before reading templates. On failure Templates stays
// untouched and Error, if given, gets the reason.
bool ReadSet(const QByteArray& Data, std::vector<TRVStyleTemplate>& Templates, QString* Error) {
    auto Fail = [Error](const QString& Why) {
        if (Error) *Error = Why;
        return false;
    };
    QJsonParseError PE;
    const QJsonDocument Doc = QJsonDocument::fromJson(Data, &PE);
    if (PE.error != QJsonParseError::NoError || !Doc.isObject())
        return Fail(QStringLiteral("not a style set"));
    const QJsonObject Root = Doc.object();
    if (Root.value(QLatin1String("format")).toString() != QLatin1String(RichEditStylesFormat))
        return Fail(QStringLiteral("not a style set"));
    // A missing or non-numeric version reads as 0 and is refused.
    const int Version = Root.value(QLatin1String("version")).toInt(0);
    if (Version < 1) return Fail(QStringLiteral("no format version"));
    if (Version > RichEditStylesVersion)
        return Fail(QStringLiteral("written by a newer version (%1)").arg(Version));
    const QJsonValue ListV = Root.value(QLatin1String("templates"));
    if (!ListV.isArray()) return Fail(QStringLiteral("no templates"));
    // Collected apart and moved out at the end, so a bad entry halfway cannot leave the caller
    // with part of a set.
    std::vector<TRVStyleTemplate> Out;
    for (const QJsonValue& V : ListV.toArray()) {
        if (!V.isObject()) return Fail(QStringLiteral("a template is not an object"));
        const QJsonObject O = V.toObject();
        TRVStyleTemplate T;
        T.Id = O.value(QLatin1String("id")).toInt(0);
        T.Name = O.value(QLatin1String("name")).toString();
        T.ParentId = O.value(QLatin1String("parentId")).toInt(-1);
        T.NextId = O.value(QLatin1String("nextId")).toInt(-1);
        T.Kind = O.value(QLatin1String("kind")).toInt(0);
        T.ShortCut = O.value(QLatin1String("shortcut")).toString();
        // Missing or unreadable text gives 0, which ApplyTemplate takes as all properties valid.
        T.ValidTextProperties = O.value(QLatin1String("validText")).toString().toULongLong();
        T.ValidParaProperties = O.value(QLatin1String("validPara")).toString().toULongLong();
        RichEditStylesTextFrom(O.value(QLatin1String("text")).toObject(), T.TextStyle);
        RichEditStylesParaFrom(O.value(QLatin1String("para")).toObject(), T.ParaStyle);
        // Entries without a positive id get one above the highest read so far: after ids 1 and 4
        // that is 5.
        if (T.Id <= 0) T.Id = NextTemplateId(Out);
        Out.push_back(std::move(T));
    }
    Templates = std::move(Out);
    return true;
}

// Returns true only after the new file has taken the old one's place.
bool SaveSetFile(const QString& FileName, const std::vector<TRVStyleTemplate>& Templates) {
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    // QSaveFile writes to a temporary file and swaps it in at commit, so a failed write leaves the
    // earlier set as it was.
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly)) return false;
    const QByteArray Data = WriteSet(Templates);
    if (F.write(Data) != Data.size()) {
        F.cancelWriting();
        return false;
    }
    return F.commit();
}

// The step from record to record. Each size ends with the name field: 330 + 257 * 2 = 844, 316 +
// 256 * 2 = 828 and 314 + 257 * 2 = 828.
int OlderRecordSize(TOlderLayout Layout) {
    return Layout == TOlderLayout::Styles3 ? 844 : 828;
}

// Reads fixed-size records by byte offset. Numbers are clamped as they are read, since the files
// carry no marker or checksum to test first.
std::vector<TOlderRecord> ReadOlder(const QByteArray& Data, TOlderLayout Layout) {
    std::vector<TOlderRecord> Out;
    const int Size = OlderRecordSize(Layout);
    const auto* Base = reinterpret_cast<const uchar*>(Data.constData());
    // Only whole records are read: 1700 bytes of the 844-byte layout give two, and the last 12
    // bytes are ignored.
    for (qsizetype At = 0; At + Size <= Data.size(); At += Size) {
        const uchar* R = Base + At;
        TOlderRecord Rec;
        TFontInfo& F = Rec.Text;
        TParaInfo& P = Rec.Para;
        // Byte 0 holds the length and the text starts at 1, so even 255 characters end before the
        // size field at 256.
        F.FontName = RichEditStylesAnsi(R + 1, R[0]);
        // Whole points become half points, 12 turning into 24. Clamping comes before doubling, so
        // a wild value cannot overflow.
        F.SizeHalfPoints = std::clamp(RichEditStylesI32(R + 256), 1, 1638) * 2;
        F.Color = RichEditStylesColor(RichEditStylesI32(R + 260), false);
        F.BackColor = RichEditStylesColor(RichEditStylesI32(R + 264), true);
        F.Charset = R[268];
        F.Style = quint8(R[269] & 15);
        F.VShift = std::clamp(RichEditStylesI32(R + 272), -100, 100);
        F.CharScale = std::clamp(RichEditStylesI32(R + 276), 1, 800);
        F.CharSpacing = std::clamp(RichEditStylesI32(R + 280), -1000, 1000);
        // Only the first-line indent may be negative, so the lower limit is passed in.
        auto Indent = [](qint32 V, int Low) { return std::clamp(int(V), Low, 2000); };
        // The byte is unsigned, so testing the upper end is enough; an unknown value becomes left
        // alignment.
        auto Align = [](uchar V) { return V <= rvaJustify ? int(V) : int(rvaLeft); };
        auto Spacing = [](uchar V) { return V <= rvlsLineHeightExact ? int(V) : int(rvlsPercent); };
        // The offset of the paragraph fields. The Styles3 layout puts eight bytes of underline
        // data first, which moves them from 284 to 292.
        int O = 284;
        if (Layout == TOlderLayout::Styles3) {
            F.UnderlineType = R[284] <= rvutThickDashDotDotted ? R[284] : rvutNormal;
            const qint32 UC = RichEditStylesI32(R + 288);
            F.UnderlineColor = RichEditStylesColor(UC, true);
            O = 292;
        }
        P.FirstIndent = Indent(RichEditStylesI32(R + O), -2000);
        P.LeftIndent = Indent(RichEditStylesI32(R + O + 4), 0);
        P.RightIndent = Indent(RichEditStylesI32(R + O + 8), 0);
        P.SpaceBefore = Indent(RichEditStylesI32(R + O + 12), 0);
        P.SpaceAfter = Indent(RichEditStylesI32(R + O + 16), 0);
        P.Alignment = Align(R[O + 20]);
        P.LineSpacing = std::clamp(RichEditStylesI32(R + O + 24), 0, 2000);
        P.LineSpacingType = Spacing(R[O + 28]);
        // A percentage under 10 would squeeze the lines together, so a stored 0, for instance,
        // becomes 100. Other spacing types may be that small.
        if (P.LineSpacingType == rvlsPercent && P.LineSpacing < 10) P.LineSpacing = 100;
        // From here the layouts differ: Styles3 adds a background colour, and Styles1 has no
        // shortcut, so its name starts where Styles2 keeps one.
        switch (Layout) {
        case TOlderLayout::Styles3:
            P.Background = RichEditStylesColor(RichEditStylesI32(R + 324), true);
            Rec.ShortCut = qFromLittleEndian<quint16>(R + 328);
            Rec.Name = RichEditStylesName(R + 330, 257);
            break;
        case TOlderLayout::Styles2:
            Rec.ShortCut = qFromLittleEndian<quint16>(R + 314);
            Rec.Name = RichEditStylesName(R + 316, 256);
            break;
        case TOlderLayout::Styles1:
            Rec.Name = RichEditStylesName(R + 314, 257);
            break;
        }
        Out.push_back(std::move(Rec));
    }
    return Out;
}

// Builds eight templates with ids from FirstId on, so FirstId 2 uses 2 to 9. Where Names is too
// short the name stays empty.
std::vector<TRVStyleTemplate> DefaultTemplates(const QStringList& Names, int FirstId) {
    // Sizes are given in points and doubled below for the half-point field.
    struct TDef {
        int Size;
        quint8 Style;
        TColor Color; // clNone: the default
        int Align, Left, Right, Before, After;
    };
    constexpr TColor Blue = 16737843, Grey = 0x808080;
    const TDef Defs[8] = {{16, 0, Blue, rvaLeft, 0, 0, 12, 0},
                          {13, 0, Blue, rvaLeft, 0, 0, 2, 0},
                          {28, 0, clNone, rvaLeft, 0, 0, 0, 0},
                          {11, 0, Grey, rvaLeft, 0, 0, 0, 8},
                          {11, rvfsItalic, clNone, rvaLeft, 0, 0, 0, 0},
                          {11, rvfsBold, clNone, rvaLeft, 0, 0, 0, 0},
                          {11, rvfsItalic, Grey, rvaCenter, 40, 40, 10, 8},
                          {11, 0, clNone, rvaLeft, 30, 0, 0, 0}};
    std::vector<TRVStyleTemplate> Out;
    for (int i = 0; i < 8; ++i) {
        const TDef& D = Defs[i];
        TRVStyleTemplate T;
        T.Id = FirstId + i;
        T.Name = i < Names.size() ? Names[i] : QString();
        T.Kind = 0;
        T.ValidTextProperties = ProgramTextProperties;
        T.ValidParaProperties = ProgramParaProperties;
        T.TextStyle.FontName = QStringLiteral("Calibri");
        T.TextStyle.SizeHalfPoints = D.Size * 2;
        T.TextStyle.Style = D.Style;
        // With clNone the colour is left as a new TFontInfo has it.
        if (D.Color != clNone) T.TextStyle.Color = QColor(RedOf(D.Color), GreenOf(D.Color), BlueOf(D.Color));
        T.ParaStyle.Alignment = D.Align;
        T.ParaStyle.LeftIndent = D.Left;
        T.ParaStyle.RightIndent = D.Right;
        T.ParaStyle.SpaceBefore = D.Before;
        T.ParaStyle.SpaceAfter = D.After;
        Out.push_back(std::move(T));
    }
    return Out;
}

// One above the highest id, and 1 for an empty list. Gaps are not filled: ids 1, 2 and 9 give 10.
int NextTemplateId(const std::vector<TRVStyleTemplate>& Templates) {
    int Id = 0;
    for (const TRVStyleTemplate& T : Templates)
        Id = std::max(Id, T.Id);
    return Id + 1;
}

} // namespace RichEditStyles

// ---- the frame's style set ------------------------------------------------------------------

namespace {

// Fills in name, size, style and colour from the settings and leaves the other fields alone. A
// size of 11 points becomes 22 half points.
void RichEditStylesDefaultFont(TFontInfo& F) {
    F.FontName = Settings::NotesDefFont::Name.Get();
    F.SizeHalfPoints = std::clamp(Settings::NotesDefFont::Size.Get(), 1, 200) * 2;
    F.Style = quint8(Settings::NotesDefFont::Style.Get() & 15);
    F.Color = ToQColor(Settings::NotesDefFont::Color.Get());
}

// Empty while the program has no settings folder: the set lives in memory only.
QString RichEditStylesFile(const char* Name) {
    // Callers must test for an empty result before they open, write or rename anything.
    const QString Dir = RichEditStyles::Folder();
    return Dir.isEmpty() ? QString() : Dir + u'/' + QLatin1String(Name);
}

} // namespace

// Pairs each style's text with its template id for the dialogs, without the two command entries.
TStyleLines TRichEditFrame::StyleBoxLines() const {
    TStyleLines Lines;
    for (int i = 0; i < StyleLineCount(); ++i) Lines.push_back({StyleCB->itemText(i), StyleCB->itemData(i).toInt()});
    return Lines;
}

// NewId is written only if the dialog is accepted.
bool TRichEditFrame::NewStyleTemplate(int Seed, int& NewId) {
    // The named style dialog over the frame's style box.
    int Base = Seed;
    QString Name;
    // Base goes in as the seed and comes back as the new id. The leading :: picks the free
    // function, not this method of the same name.
    if (!::NewStyleTemplate(this, RichViewEdit->Style(), StyleBoxLines(), Base, Name)) return false;
    NewId = Base;
    return true;
}

// The dialog may change both Id and Name. StyleCBItemClick takes a negative Id as the order to
// remove that style.
bool TRichEditFrame::EditStyleTemplate(int& Id, QString& Name) {
    return ::EditStyleTemplate(this, RichViewEdit->Style(), StyleBoxLines(), Id, Name);
}

// The last two entries are the commands to modify and to add a style, so ten entries mean eight
// styles. A box not yet filled gives 0, not a negative count.
int TRichEditFrame::StyleLineCount() const {
    return std::max(0, StyleCB->count() - 2);
}

// Inserts just before the two commands, so they stay last, as StyleLineCount and StyleCBItemClick
// expect.
void TRichEditFrame::AddStyleLine(const QString& Text, int Object) {
    StyleCB->insertItem(StyleLineCount(), Text, Object);
}

// Removes from the top until only the commands are left. Signals are blocked because each removal
// can move the current index.
void TRichEditFrame::RemoveStyleLines() {
    const QSignalBlocker Block(StyleCB);
    while (StyleLineCount() > 0)
        StyleCB->removeItem(0);
}

void TRichEditFrame::SetupStyles() {
    StyleCB->setItemDelegate(new TRichEditStyleDelegate(this, false));
    FontsCB->setItemDelegate(new TRichEditStyleDelegate(this, true));
    // Qt sends activated only for the user's own choice, so setting the index from code does not
    // apply a style.
    QObject::connect(StyleCB, &QComboBox::activated, this, [this](int) { StyleCBItemClick(); });
    QObject::connect(StyleSMI, &QMenu::aboutToShow, this, [this] { StyleSMIPopup(); });
}

// Returns false when there is no folder, no file or no usable file, and LoadStyleTemplates then
// turns to the older files. The editor's set is replaced only after the whole file was read.
bool TRichEditFrame::LoadStyleSetFile() {
    const QString Name = RichEditStylesFile("Styles4.dat");
    if (Name.isEmpty()) return false;
    QFile F(Name);
    if (!F.exists()) return false;
    std::vector<TRVStyleTemplate> Set;
    // The reason logged if the file cannot be opened; ReadSet overwrites it with its own.
    QString Error = QStringLiteral("not readable");
    if (F.open(QIODevice::ReadOnly) && RichEditStyles::ReadSet(F.readAll(), Set, &Error)) {
        TRVStyle& St = RichViewEdit->Style();
        St.StyleTemplates = std::move(Set);
        auto Def =
            std::find_if(St.StyleTemplates.begin(), St.StyleTemplates.end(), [](const TRVStyleTemplate& T) {
                return T.Name == RichEditStyles::DefaultStyleName();
            });
        // The set needs a default style, so one is put in front, where the box expects it, if the
        // file has none.
        if (Def == St.StyleTemplates.end()) {
            TRVStyleTemplate T;
            T.Id = RichEditStyles::NextTemplateId(St.StyleTemplates);
            T.Name = RichEditStyles::DefaultStyleName();
            T.ValidTextProperties = RichEditStyles::DefaultTextProperties;
            T.ValidParaProperties = RichEditStyles::ProgramParaProperties;
            RichEditStylesDefaultFont(T.TextStyle);
            St.StyleTemplates.insert(St.StyleTemplates.begin(), T);
        } else {
            Def->Kind = 0;
        }
        return true;
    }
    F.close();
    // The bad file stays beside for the user; the set comes from elsewhere.
    qWarning("%s: %s; the styles are taken from the older files or the defaults", qPrintable(Name),
             qPrintable(Error));
    // QFile::rename does not overwrite, so an earlier .bad file has to go first.
    QFile::remove(Name + QStringLiteral(".bad"));
    QFile::rename(Name, Name + QStringLiteral(".bad"));
    return false;
}

// Picks one source for the set, rebuilds the lines of the box and applies the default style to the
// page's first text and paragraph style.
void TRichEditFrame::LoadStyleTemplates() {
    TRVStyle& St = RichViewEdit->Style();
    RemoveStyleLines();
    // Changes that could not be written yet stay in use rather than be lost.
    const bool Unsaved = FStylesChanged && !FStyleTemplates.empty();
    if (Unsaved)
        St.StyleTemplates = FStyleTemplates;
    else if (!LoadStyleSetFile()) {
        // Imported styles are only a passage: the page keeps its own styles.
        const size_t TextCount = St.TextStyles.size(), ParaCount = St.ParaStyles.size();
        // Leaves its results in three places that the code below reads and then clears: temporary
        // box lines, numbered styles in St and FStylesShortCuts.
        LoadStyles3Dat();
        QStringList Names;
        for (int i = 0; i < 8; ++i) {
            QString N = GetLangStrItem(414, i);
            if (N == QLatin1String("Quote")) N = QStringLiteral("Quoted");
            Names << N;
        }
        // Ids 2 to 9 go to the built-in styles, as 1 is kept for the default style added next.
        St.StyleTemplates = RichEditStyles::DefaultTemplates(Names, 2);
        TRVStyleTemplate Def;
        Def.Id = 1;
        Def.Name = RichEditStyles::DefaultStyleName();
        Def.ValidTextProperties = RichEditStyles::DefaultTextProperties;
        Def.ValidParaProperties = RichEditStyles::ProgramParaProperties;
        RichEditStylesDefaultFont(Def.TextStyle);
        // LoadOlderStyles records the default style's shortcut under its translated caption, so
        // the same text is the key here.
        if (const quint16 K = RichEditStylesShortCutOf(FStylesShortCuts, GetLangStr(432)))
            Def.ShortCut = RichEditStylesShortCutText(K);
        St.StyleTemplates.insert(St.StyleTemplates.begin(), Def);
        for (int i = 0; i < StyleLineCount(); ++i) {
            const int N = StyleCB->itemData(i).toInt();
            if (N == 0) continue;
            // The item data of an imported line is also the name of its styles: a line with 3
            // belongs to the text and paragraph styles named "3".
            const int TS = FindTextStyleByName(QString::number(N)),
                      PS = FindParaStyleByName(QString::number(N));
            if (TS < 0 || PS < 0) continue;
            TRVStyleTemplate T;
            // The first imported style gets 10, after the default style and the eight built-in
            // ones.
            T.Id = RichEditStyles::NextTemplateId(St.StyleTemplates);
            T.Name = StyleCB->itemText(i);
            T.TextStyle = St.TextStyles[size_t(TS)];
            T.ParaStyle = St.ParaStyles[size_t(PS)];
            // The numeric names only served the lookup above and must not end up in the saved set.
            T.TextStyle.StyleName.clear();
            T.ParaStyle.StyleName.clear();
            T.ValidTextProperties = RichEditStyles::ProgramTextProperties;
            T.ValidParaProperties = RichEditStyles::ProgramParaProperties;
            if (const quint16 K = RichEditStylesShortCutOf(FStylesShortCuts, T.Name))
                T.ShortCut = RichEditStylesShortCutText(K);
            St.StyleTemplates.push_back(std::move(T));
        }
        // Must come after the import, which sets the flag to false; the combined set has not been
        // written to the new file yet.
        FStylesChanged = true;
        // These lines hold record numbers as data, not template ids, so they go before the real
        // lines are added.
        RemoveStyleLines();
        FStylesShortCuts.clear();
        // Cuts off the styles the import appended. At least one has to stay, as index 0 is used
        // right after.
        St.TextStyles.resize(std::max<size_t>(1, TextCount));
        St.ParaStyles.resize(std::max<size_t>(1, ParaCount));
    }
    RichEditStylesDefaultFont(St.TextStyles[0]);
    {
        const QSignalBlocker Block(StyleCB);
        for (const TRVStyleTemplate& T : St.StyleTemplates)
            AddStyleLine(T.Name == RichEditStyles::DefaultStyleName() ? GetLangStr(432) : T.Name, T.Id);
    }
    // The first paragraph style takes on the default style's properties but keeps its own name and
    // standard flag.
    if (const TRVStyleTemplate* Def = St.FindTemplateByName(RichEditStyles::DefaultStyleName())) {
        TParaInfo& P0 = St.ParaStyles[0];
        const QString Name = P0.StyleName;
        const bool Standard = P0.Standard;
        RichEditStyles::ApplyTemplate(*Def, P0);
        // ApplyTemplate has just set the template's id; -1 takes that link away again.
        P0.StyleTemplateId = -1;
        P0.StyleName = Name;
        P0.Standard = Standard;
    }
    FStyleTemplates = St.StyleTemplates;
}

// Does nothing without changes or without a settings folder. After a failed write the flag stays
// set, so a later call tries again and LoadStyleTemplates goes on using the unsaved set.
void TRichEditFrame::SaveStyleTemplates() {
    if (!FStylesChanged || RichEditStylesFile("Styles4.dat").isEmpty()) return;
    if (!RichEditStyles::SaveSetFile(RichEditStylesFile("Styles4.dat"), FStyleTemplates)) {
        qWarning("The text styles could not be written to %s", qPrintable(RichEditStylesFile("Styles4.dat")));
        return;
    }
    FStylesChanged = false;
}

// An editor with an empty or equal set gets the kept one. A set that differs wins instead:
// StyleTemplatesChanged makes it the kept one and rebuilds the box.
void TRichEditFrame::AdoptStyleSet() {
    TRVStyle& St = RichViewEdit->Style();
    if (St.StyleTemplates.empty() || St.StyleTemplates == FStyleTemplates)
        St.StyleTemplates = FStyleTemplates;
    else
        StyleTemplatesChanged();
}

// Brings the box, FStyleTemplates and the menu in line with the editor's templates, after evening
// out their ids, masks and kinds.
void TRichEditFrame::StyleTemplatesChanged() {
    TRVStyle& St = RichViewEdit->Style();
    RemoveStyleLines();
    {
        const QSignalBlocker Block(StyleCB);
        // Taken by reference, since the loop corrects the templates in place before they are
        // copied to FStyleTemplates.
        for (TRVStyleTemplate& T : St.StyleTemplates) {
            if (T.Id <= 0) T.Id = RichEditStyles::NextTemplateId(St.StyleTemplates);
            T.ValidParaProperties = RichEditStyles::ProgramParaProperties;
            T.Kind = 0;
            if (T.Name != RichEditStyles::DefaultStyleName()) {
                T.ValidTextProperties = RichEditStyles::ProgramTextProperties;
                AddStyleLine(T.Name, T.Id);
            } else {
                // The default style takes its font from the settings, whatever font the set came
                // with.
                RichEditStylesDefaultFont(T.TextStyle);
                T.ValidTextProperties = RichEditStyles::DefaultTextProperties;
                AddStyleLine(GetLangStr(432), T.Id);
            }
        }
    }
    FStyleTemplates = St.StyleTemplates;
    UpdateStylesMenu();
}

// ---- the older files ------------------------------------------------------------------------

bool TRichEditFrame::LoadOlderStyles(const char* FileName, int Layout) {
    // Cleared even if this file turns out to be missing, so the list holds only shortcuts from the
    // file that loads.
    FStylesShortCuts.clear();
    if (RichEditStylesFile(FileName).isEmpty()) return false;
    QFile F(RichEditStylesFile(FileName));
    if (!F.exists() || !F.open(QIODevice::ReadOnly)) return false;
    TRVStyle& St = RichViewEdit->Style();
    const auto Records = RichEditStyles::ReadOlder(F.readAll(), RichEditStyles::TOlderLayout(Layout));
    const QSignalBlocker Block(StyleCB);
    // Each record becomes a text and a paragraph style of the same name, plus a box line unless it
    // is the default record.
    for (size_t i = 0; i < Records.size(); ++i) {
        TFontInfo T = Records[i].Text;
        TParaInfo P = Records[i].Para;
        QString Name, Key;
        if (Records[i].Name == RichEditStyles::DefaultStyleName()) {
            RichEditStylesDefaultFont(T);
            // The default record gets the name "0" and no box line, as LoadStyleTemplates builds
            // the default style itself.
            Name = QStringLiteral("0");
            Key = GetLangStr(432);
        } else if (Records[i].Name == RichEditStyles::SampleStyleName()) {
            // The sample uses a fixed object number instead of its place in the file.
            AddStyleLine(GetLangStr(435), RichEditStyles::SampleStyleObject);
            Name = QString::number(RichEditStyles::SampleStyleObject);
            Key = GetLangStr(435);
        } else {
            // Record 3 gets item data 3 and the style name "3", which is how LoadStyleTemplates
            // finds the pair again.
            AddStyleLine(Records[i].Name, int(i));
            Name = QString::number(i);
            Key = Records[i].Name;
        }
        T.StyleName = Name;
        P.StyleName = Name;
        St.TextStyles.push_back(T);
        St.ParaStyles.push_back(P);
        // Kept as "name=number", the form RichEditStylesShortCutOf searches.
        FStylesShortCuts << Key + u'=' + QString::number(Records[i].ShortCut);
    }
    FStylesChanged = false;
    return true;
}

// Tries the newest of the older files first. Each step goes on to the next only if its file is
// missing or can't be opened, so the files are not mixed.
void TRichEditFrame::LoadStyles3Dat() {
    if (!LoadOlderStyles("Styles3.dat", int(RichEditStyles::TOlderLayout::Styles3))) LoadStyles2Dat();
}

void TRichEditFrame::LoadStyles2Dat() {
    if (!LoadOlderStyles("Styles2.dat", int(RichEditStyles::TOlderLayout::Styles2))) LoadStylesDat();
}

// The end of the chain: with no file at all it adds one text and one paragraph style named "0" in
// the default font.
void TRichEditFrame::LoadStylesDat() {
    if (LoadOlderStyles("Styles.dat", int(RichEditStyles::TOlderLayout::Styles1))) return;
    TRVStyle& St = RichViewEdit->Style();
    TFontInfo T;
    RichEditStylesDefaultFont(T);
    T.StyleName = QStringLiteral("0");
    TParaInfo P;
    P.StyleName = QStringLiteral("0");
    St.TextStyles.push_back(T);
    St.ParaStyles.push_back(P);
    FStylesChanged = false;
}

// ---- the style box ------------------------------------------------------------------------

int TRichEditFrame::StyleCBMeasureHeight() const {
    // 22 pixels at 96 dots per inch, so a screen with 144 gives 33.
    const double Dpi = ScreenPixelsPerInch();
    return int(std::lround(Dpi * 22.0 / 96.0));
}

// Shows a style in its own look, shrunk to fit the line. The commands, and lines whose template is
// gone, keep the box's font.
QFont TRichEditFrame::StyleCBItemFont(int Index, int LineHeight) const {
    // The toolbar's font, as the boxes on it inherit it.
    QFont Font = StyleCB->font();
    if (Index < 0 || Index >= StyleLineCount()) return Font;
    const TRVStyle& St = RichViewEdit->Style();
    const TRVStyleTemplate* T = St.FindTemplate(StyleCB->itemData(Index).toInt());
    if (!T) return Font;
    TFontInfo F;
    // Starts from the box's font, so properties the template does not set look like the toolbar.
    F.FontName = Font.family();
    // Qt gives -1 for a font sized in pixels; the lower limit turns that into a usable 2.
    F.SizeHalfPoints = std::max(2, int(std::lround(Font.pointSizeF() * 2)));
    RichEditStyles::ApplyTemplate(*T, F);
    Font.setFamily(F.FontName);
    Font.setBold(F.Bold());
    Font.setItalic(F.Italic());
    Font.setUnderline(F.Underline());
    Font.setStrikeOut(F.StrikeOut());
    // Halving drops a half point: 23 half points are drawn as 11 points.
    int Pt = std::max(1, F.SizeHalfPoints / 2);
    Font.setPointSize(Pt);
    // Leaves four pixels of the line free and stops at one point, so the loop ends even for a very
    // low line.
    while (Pt > 1 && QFontMetrics(Font).height() > LineHeight - 4)
        Font.setPointSize(--Pt);
    return Font;
}

// Draws one line on the background the delegate has painted: text in the style's font, alignment
// and colour, and a rule above the commands.
void TRichEditFrame::StyleCBDrawItem(QPainter& P, const QRect& R, int Index, bool Highlighted) {
    const double Scale = ScreenPixelsPerInch() / 96.0;
    QFont Font = StyleCBItemFont(Index, R.height());
    QColor Color = StyleCB->palette().color(QPalette::Text);
    Qt::Alignment Align = Qt::AlignLeft;
    if (Index >= 0 && Index < StyleLineCount())
        if (const TRVStyleTemplate* T =
                RichViewEdit->Style().FindTemplate(StyleCB->itemData(Index).toInt())) {
            // As in ApplyTemplate, a mask of 0 counts as all properties set.
            const quint64 M = T->ValidParaProperties ? T->ValidParaProperties : ~quint64(0);
            if (M & RichEditStyles::ParaAlignment) {
                if (T->ParaStyle.Alignment == rvaRight) Align = Qt::AlignRight;
                if (T->ParaStyle.Alignment == rvaCenter) Align = Qt::AlignHCenter;
            }
            const quint64 TM = T->ValidTextProperties ? T->ValidTextProperties : ~quint64(0);
            if (TM & RichEditStyles::TextColor) Color = T->TextStyle.Color;
            const QColor WindowText = QApplication::palette().color(QPalette::WindowText);
            // Black text on a dark theme, or text in the window's own colour on a light one, would
            // be hard to see, so the theme's text colour is used. An invalid colour reads as black
            // here too.
            if (DarkStyleActive() && (Color.rgb() & 0xFFFFFF) == 0)
                Color = WindowText;
            else if (!DarkStyleActive() &&
                     Color.rgb() == QApplication::palette().color(QPalette::Window).rgb())
                Color = WindowText;
        }
    P.setFont(Font);
    const QString Text = StyleCB->itemText(Index);
    const int W = QFontMetrics(Font).horizontalAdvance(Text);
    if (QAbstractItemView* V = StyleCB->view())
        if (W + 30 > V->minimumWidth()) {
            // The upper limit is raised first, so the new minimum is not above it.
            V->setMaximumWidth(W + 31);
            V->setMinimumWidth(W + 30);
        }
    // Comes last, so that a highlighted line is readable whatever colour the style has.
    if (Highlighted) Color = StyleCB->palette().color(QPalette::HighlightedText);
    P.setPen(Color);
    const int M = int(std::lround(5 * Scale)), D = int(std::lround(2 * Scale));
    P.drawText(R.adjusted(M, D, -M, D), int(Align | Qt::AlignVCenter) | Qt::TextSingleLine, Text);
    // The second to last entry is the first command, so the rule divides the styles from the
    // commands.
    if (Index == StyleCB->count() - 2) {
        P.setPen(QApplication::palette().color(QPalette::Mid));
        P.drawLine(R.left(), R.top(), R.right(), R.top());
    }
}

// Handles a choice in the box: a style line is applied, the last entry adds a style and the one
// before it modifies the style chosen last.
void TRichEditFrame::StyleCBItemClick() {
    const int I = StyleCB->currentIndex();
    if (I < 0) return;
    TRVStyle& St = RichViewEdit->Style();
    if (I < StyleLineCount()) {
        // Remembered because choosing a command moves the box's index away from the style it is
        // meant for.
        FOldStyle = I;
        ApplyComboStyle();
        return;
    }
    auto NewStyle = [this, &St] {
        // A positive seed is a template id. Zero or a negative one is the negated number of the
        // text style at the caret, used when no line after the first was chosen.
        int Seed = 0;
        if (FOldStyle > 0 && FOldStyle < StyleLineCount())
            Seed = StyleCB->itemData(FOldStyle).toInt();
        else
            Seed = -St.ValidTextNo(RichViewEdit->CurTextStyleNo());
        int NewId = -1;
        const QSignalBlocker Block(StyleCB);
        // If the dialog is cancelled or the new template cannot be found, the box goes back to the
        // earlier style.
        if (!NewStyleTemplate(Seed, NewId) || !St.FindTemplate(NewId)) {
            StyleCB->setCurrentIndex(FOldStyle);
            return;
        }
        AddStyleLine(St.FindTemplate(NewId)->Name, NewId);
        FStylesChanged = true;
        FStyleTemplates = St.StyleTemplates;
        // The new line sits last among the styles: with six style lines its index is 5.
        FOldStyle = StyleLineCount() - 1;
        StyleCB->setCurrentIndex(FOldStyle);
        ApplyComboStyle();
        UpdateStylesMenu();
    };
    if (I == StyleCB->count() - 1) {
        NewStyle();
        return;
    }
    // Modify the current style.
    {
        const QSignalBlocker Block(StyleCB);
        // The box shows the style again instead of the command, also if the dialog is then
        // cancelled.
        StyleCB->setCurrentIndex(FOldStyle);
    }
    // With no style chosen yet there is nothing to modify, so the command adds a new one.
    if (FOldStyle < 0) {
        NewStyle();
        return;
    }
    int Id = StyleCB->itemData(FOldStyle).toInt();
    QString Name = StyleCB->itemText(FOldStyle);
    if (!EditStyleTemplate(Id, Name)) return;
    FStylesChanged = true;
    const QSignalBlocker Block(StyleCB);
    // A negative Id asks for removal: -7 removes the style with id 7 from both the box and the
    // templates.
    if (Id < 0) {
        StyleCB->setCurrentIndex(0);
        // Runs backwards, so removing a line does not shift the ones still to be checked.
        for (int i = StyleLineCount(); i-- > 0;)
            if (StyleCB->itemData(i).toInt() == -Id) StyleCB->removeItem(i);
        St.StyleTemplates.erase(std::remove_if(St.StyleTemplates.begin(), St.StyleTemplates.end(),
                                               [Id](const TRVStyleTemplate& T) { return T.Id == -Id; }),
                                St.StyleTemplates.end());
        StyleCB->setCurrentIndex(0);
        // The first line, the default style, takes over as the chosen one; the text is not
        // restyled here.
        FOldStyle = 0;
    } else {
        if (StyleLineCount() > 0 && StyleCB->itemData(0).toInt() == Id)
            if (const TRVStyleTemplate* Def = St.FindTemplate(Id)) {
                // The default style's font is the notes default font.
                Settings::NotesDefFont::Name.Set(Def->TextStyle.FontName);
                Settings::NotesDefFont::Size.Set(std::max(1, Def->TextStyle.SizeHalfPoints / 2));
            }
        StyleCB->setCurrentIndex(0);
        if (Id > 0)
            for (int i = StyleLineCount() - 1; i >= 1; --i)
                if (StyleCB->itemData(i).toInt() == Id) {
                    StyleCB->setItemText(i, Name);
                    StyleCB->setCurrentIndex(i);
                    break;
                }
        FOldStyle = StyleCB->currentIndex();
        // Applies the edited style again, so the selection or paragraph at the caret shows the
        // change.
        if (FOldStyle >= 0 && FOldStyle < StyleLineCount()) ApplyComboStyle();
    }
    FStyleTemplates = St.StyleTemplates;
    UpdateStylesMenu();
}

void TRichEditFrame::StyleSMIPopup() {
    UpdateStylesMenu();
}

// Returns a reference, so the test can be replaced; until then it asks IsEditorShortcut.
std::function<bool(const QKeySequence& Key)>& TRichEditFrame::EditorReservesShortcut() {
    // The editor's own reserved shortcuts win over a style's.
    static std::function<bool(const QKeySequence&)> Probe = [](const QKeySequence& Key) {
        return TRichEditFrame::IsEditorShortcut(quint16(KeySequenceToShortCut(Key)));
    };
    return Probe;
}

// The action's data is an index in the box. It may also be one of the two commands, so the limit
// is the full count and not StyleLineCount.
void TRichEditFrame::StyleMenuItemClick(QAction* Item) {
    if (!Item) return;
    const int Line = Item->data().toInt();
    if (Line < 0 || Line >= StyleCB->count()) return;
    {
        const QSignalBlocker Block(StyleCB);
        StyleCB->setCurrentIndex(Line);
    }
    // Called directly, as setting the index from code does not send activated.
    StyleCBItemClick();
}

// Applies the line in FOldStyle to the selection, as one undo group, and puts the selection, the
// flag and the box back afterwards.
void TRichEditFrame::ApplyComboStyle() {
    TRichViewEdit* Ed = RichViewEdit;
    const int Line = FOldStyle;
    // The flag is set while the selection is moved about below, and its earlier value comes back
    // at the end, so nested use works.
    const bool WasSuspended = FCaretMoveSuspended;
    FCaretMoveSuspended = true;
    int Anchor = 0, Caret = 0;
    Ed->GetSelection(Anchor, Caret);
    Ed->BeginUndoGroup(rvutStyle);
    const int From = std::min(Anchor, Caret), To = std::max(Anchor, Caret);
    QTextDocument* Doc = Ed->document();
    const QTextBlock First = Doc->findBlock(From), Last = Doc->findBlock(To);
    // With just a caret, or a selection over several paragraphs, the style covers whole
    // paragraphs, text and layout. A selection within one paragraph changes only that text.
    if (From == To || First != Last) {
        // A block's length counts its closing separator, which is left out: position 100 and
        // length 21 end the selection at 120.
        Ed->SetSelection(First.position(), Last.position() + std::max(0, Last.length() - 1));
        Ed->ApplyStyleConversion(700);
        Ed->ApplyParaStyleConversion(800);
    } else {
        Ed->ApplyStyleConversion(700);
    }
    // Anchor and caret go back as they were, so a selection made backwards stays backwards.
    Ed->SetSelection(Anchor, Caret);
    Ed->EndUndoGroup();
    FCaretMoveSuspended = WasSuspended;
    {
        const QSignalBlocker Block(StyleCB);
        // Set again from the saved line, in case the box was moved while the style was applied.
        StyleCB->setCurrentIndex(Line);
    }
    FOldStyle = Line;
    // Called by hand after the flag is back, so the controls that follow the caret show the new
    // style.
    RichViewEditCurTextStyleChanged();
    RichViewEditCurParaStyleChanged(Ed);
    Ed->viewport()->update();
}
