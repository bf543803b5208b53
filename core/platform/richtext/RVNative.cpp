/*
 * Stores a whole document, styles and body, as one binary block and reads it back, and also packs
 * single picture, table and cell properties into blobs. A native file is the magic, a version, the
 * payload's length, the payload and a digest; loading checks these in turn before it parses
 * anything. Writers and readers come in pairs that must handle the same fields in the same order,
 * since the data carries no field names. Failed reads are noticed through the input's Ok(), and
 * the caller's content is replaced only after the whole document has passed.
 */
#include "core/platform/richtext/RVNative.h"

#include "core/platform/richtext/RVBinary_p.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVSerialize_p.h"

#include <QCryptographicHash>
#include <QDebug>

namespace {
constexpr char RVNativeMagic[4] = {'V', 'X', 'R', 'V'};
// The loader accepts this number alone. It is the one thing that tells it of a changed field order
// in the payload, where a shifted field would otherwise be read as its neighbour.
constexpr quint16 RVNativeVersion = 1;
// Tags of block elements.
constexpr quint8 RVNativePara = 1, RVNativeTable = 2;

// The first 8 of MD5's 16 bytes, enough to notice accidental damage.
QByteArray RVNativeDigest(const char* Data, qsizetype Size) {
    return QCryptographicHash::hash(QByteArrayView(Data, Size), QCryptographicHash::Md5).left(8);
}

// Used for text styles and for the font inside style templates, so a field added here changes
// both.
void RVNativeWriteFont(TRVBinaryOut& O, const TFontInfo& F) {
    O.Str(F.FontName); O.I32(F.SizeHalfPoints); O.U8(F.Style); O.I32(F.UnderlineType);
    O.Color(F.UnderlineColor); O.Color(F.Color); O.Color(F.BackColor); O.I32(F.VShift);
    O.I32(F.CharScale); O.I32(F.CharSpacing); O.U8(F.Jump); O.I32(F.Protection); O.I32(F.Charset);
    O.Str(F.StyleName); O.U8(F.Standard); O.I32(F.NextStyleNo); O.I32(F.StyleTemplateId);
}
void RVNativeReadFont(TRVBinaryIn& I, TFontInfo& F) {
    F.FontName = I.Str(); F.SizeHalfPoints = I.I32(); F.Style = I.U8(); F.UnderlineType = I.I32();
    F.UnderlineColor = I.Color(); F.Color = I.Color(); F.BackColor = I.Color(); F.VShift = I.I32();
    F.CharScale = I.I32(); F.CharSpacing = I.I32(); F.Jump = I.Bool(); F.Protection = I.I32();
    F.Charset = I.I32(); F.StyleName = I.Str(); F.Standard = I.Bool(); F.NextStyleNo = I.I32();
    F.StyleTemplateId = I.I32();
    // The style set has four bits, so values above 15 mark the data as damaged.
    if (F.Style > 15) I.Fail();
}
void RVNativeWriteBorder(TRVBinaryOut& O, const TRVBorder& B) {
    O.I32(B.Style); O.I32(B.Width); O.Color(B.Color); O.I32(B.VisibleSides); O.I32(B.Padding);
}
void RVNativeReadBorder(TRVBinaryIn& I, TRVBorder& B) {
    B.Style = I.I32(); B.Width = I.I32(); B.Color = I.Color(); B.VisibleSides = I.I32(); B.Padding = I.I32();
}
void RVNativeWritePara(TRVBinaryOut& O, const TParaInfo& P) {
    O.I32(P.Alignment); O.I32(P.FirstIndent); O.I32(P.LeftIndent); O.I32(P.RightIndent);
    O.I32(P.SpaceBefore); O.I32(P.SpaceAfter); O.I32(P.LineSpacing); O.I32(P.LineSpacingType);
    // The border is nested in the middle of the fields, so RVNativeReadPara has to read it at this
    // same place.
    O.Color(P.Background); RVNativeWriteBorder(O, P.Border); O.I32(P.BiDiMode); O.I32(P.Options);
    O.I32(P.Protection); O.Str(P.StyleName); O.U8(P.Standard); O.I32(P.NextParaNo); O.I32(P.StyleTemplateId);
}
void RVNativeReadPara(TRVBinaryIn& I, TParaInfo& P) {
    P.Alignment = I.I32(); P.FirstIndent = I.I32(); P.LeftIndent = I.I32(); P.RightIndent = I.I32();
    P.SpaceBefore = I.I32(); P.SpaceAfter = I.I32(); P.LineSpacing = I.I32(); P.LineSpacingType = I.I32();
    P.Background = I.Color(); RVNativeReadBorder(I, P.Border); P.BiDiMode = I.I32(); P.Options = I.I32();
    P.Protection = I.I32(); P.StyleName = I.Str(); P.Standard = I.Bool(); P.NextParaNo = I.I32();
    P.StyleTemplateId = I.I32();
}
// The level count goes before the levels, so a list may have fewer than MaxLevels.
void RVNativeWriteList(TRVBinaryOut& O, const TRVListInfo& L) {
    O.Str(L.StyleName); O.U8(L.Standard); O.U8(L.OneLevelPreview); O.I32(L.ListId);
    O.U32(quint32(L.Levels.size()));
    for (const TRVListLevel& V : L.Levels) {
        O.I32(V.ListType); O.Str(V.FormatString); O.Str(V.FontName); O.I32(V.FontSizeHalfPoints);
        O.U8(V.FontStyle); O.Color(V.FontColor); O.I32(V.FontCharset); O.I32(V.MarkerIndent);
        O.I32(V.LeftIndent); O.I32(V.FirstIndent); O.I32(V.MarkerAlignment); O.I32(V.StartFrom);
        O.I32(V.Options); O.Blob(V.Picture);
    }
}
void RVNativeReadList(TRVBinaryIn& I, TRVListInfo& L) {
    L.StyleName = I.Str(); L.Standard = I.Bool(); L.OneLevelPreview = I.Bool(); L.ListId = I.I32();
    const quint32 N = I.Count(40);
    // Checked before the loop, so a damaged count cannot give a list more levels than the rest of
    // the code allows for.
    if (N > quint32(TRVListInfo::MaxLevels)) { I.Fail(); return; }
    // Testing Ok() on each round ends the loop at the first failed read instead of running through
    // the full count.
    for (quint32 k = 0; k < N && I.Ok(); ++k) {
        TRVListLevel V;
        V.ListType = I.I32(); V.FormatString = I.Str(); V.FontName = I.Str(); V.FontSizeHalfPoints = I.I32();
        V.FontStyle = I.U8(); V.FontColor = I.Color(); V.FontCharset = I.I32(); V.MarkerIndent = I.I32();
        V.LeftIndent = I.I32(); V.FirstIndent = I.I32(); V.MarkerAlignment = I.I32(); V.StartFrom = I.I32();
        V.Options = I.I32(); V.Picture = I.Blob();
        L.Levels.push_back(V);
    }
}

void RVNativeWriteBody(TRVBinaryOut& O, const TRVBody& Body);

// Kind, style number and tag come first for each item; the kind then decides what follows. A kind
// without a case here has nothing more to store.
void RVNativeWriteItem(TRVBinaryOut& O, const TRVItemData& It) {
    O.U8(It.Kind); O.I32(It.StyleNo); O.Str(It.Tag);
    switch (It.Kind) {
    case rvikText: O.Str(It.Text); break;
    case rvikPicture: case rvikHotspot: RVWritePicture(O, It.Picture); break;
    case rvikCheckpoint: O.Str(It.Name); break;
    }
}

// Calls itself for table cells, so nested tables are stored in place inside their cell. The tag
// byte before each block tells the reader which form follows.
void RVNativeWriteBody(TRVBinaryOut& O, const TRVBody& Body) {
    O.U32(quint32(Body.size()));
    for (const TRVBlockData& B : Body) {
        if (!B.IsTable) {
            const TRVParaData& P = B.Para;
            O.U8(RVNativePara); O.I32(P.ParaNo); O.I32(P.ListNo); O.I32(P.ListLevel); O.I32(P.ListStart);
            O.U8(P.IsLine); O.Color(P.LineColor); O.I32(P.LineWidth);
            O.U32(quint32(P.Items.size()));
            for (const TRVItemData& It : P.Items) RVNativeWriteItem(O, It);
        } else {
            const TRVTableData& T = *B.Table;
            O.U8(RVNativeTable); O.I32(T.Rows); O.I32(T.Cols); RVWriteTableInfo(O, T.Info);
            O.U32(quint32(T.Cells.size()));
            for (const TRVCellData& C : T.Cells) {
                O.I32(C.Row); O.I32(C.Col); O.I32(C.RowSpan); O.I32(C.ColSpan);
                RVWriteCellInfo(O, C.Info);
                RVNativeWriteBody(O, C.Body);
            }
        }
    }
}

// Depth is 0 for the document and grows by one per table cell entered; the limit keeps damaged
// data from exhausting the stack. On false, Body may be partly filled, which does no harm because
// the loader throws it away.
bool RVNativeReadBody(TRVBinaryIn& I, TRVBody& Body, int Depth) {
    if (Depth > RVMaxTableNesting) return false;
    const quint32 N = I.Count(1);
    for (quint32 k = 0; k < N && I.Ok(); ++k) {
        TRVBlockData B;
        const quint8 Tag = I.U8();
        if (Tag == RVNativePara) {
            TRVParaData& P = B.Para;
            P.ParaNo = I.I32(); P.ListNo = I.I32(); P.ListLevel = I.I32(); P.ListStart = I.I32();
            P.IsLine = I.Bool(); P.LineColor = I.Color(); P.LineWidth = I.I32();
            const quint32 NI = I.Count(9);
            for (quint32 j = 0; j < NI && I.Ok(); ++j) {
                TRVItemData It;
                const quint8 Kind = I.U8();
                // Tested while still a plain byte, before the cast, so that TRVItemKind holds
                // known kinds only.
                if (Kind > rvikCheckpoint) return false;
                It.Kind = TRVItemKind(Kind);
                It.StyleNo = I.I32(); It.Tag = I.Str();
                switch (It.Kind) {
                case rvikText: It.Text = I.Str(); break;
                case rvikPicture: case rvikHotspot: if (!RVReadPicture(I, It.Picture)) return false; break;
                case rvikCheckpoint: It.Name = I.Str(); break;
                }
                P.Items.push_back(std::move(It));
            }
        } else if (Tag == RVNativeTable) {
            auto T = std::make_shared<TRVTableData>();
            T->Rows = I.I32(); T->Cols = I.I32();
            if (!RVReadTableInfo(I, T->Info)) return false;
            const quint32 NC = I.Count(20);
            // The product is taken in 64 bits: 65536 rows by 65536 columns would overflow an int.
            // Fewer cells than grid places are accepted, more are not.
            if (T->Rows < 1 || T->Cols < 1 || qint64(T->Rows) * T->Cols < qint64(NC)) return false;
            for (quint32 j = 0; j < NC && I.Ok(); ++j) {
                TRVCellData C;
                C.Row = I.I32(); C.Col = I.I32(); C.RowSpan = I.I32(); C.ColSpan = I.I32();
                // The order of the operands is the order of the data: cell properties first, then
                // the cell's body.
                if (!RVReadCellInfo(I, C.Info) || !RVNativeReadBody(I, C.Body, Depth + 1)) return false;
                T->Cells.push_back(std::move(C));
            }
            B.IsTable = true;
            B.Table = std::move(T);
        } else {
            return false;
        }
        Body.push_back(std::move(B));
    }
    // The loops also end early on a failed read, so reaching this point does not yet mean success.
    return I.Ok();
}
} // namespace

// ---- shared property forms ---------------------------------------------------

void RVWritePicture(TRVBinaryOut& O, const TRVPictureInfo& P) {
    O.Blob(P.Data); O.I32(P.Width); O.I32(P.Height); O.I32(P.VAlign); O.I32(P.SpacingH); O.I32(P.SpacingV);
    O.I32(P.BorderWidth); O.Color(P.BorderColor); O.I32(P.ImageIndex); O.I32(P.HotImageIndex); O.Str(P.Name);
}
// Assigns the fields as it goes, so P has been changed even when the result is false.
bool RVReadPicture(TRVBinaryIn& I, TRVPictureInfo& P) {
    P.Data = I.Blob(); P.Width = I.I32(); P.Height = I.I32(); P.VAlign = I.I32(); P.SpacingH = I.I32();
    P.SpacingV = I.I32(); P.BorderWidth = I.I32(); P.BorderColor = I.Color(); P.ImageIndex = I.I32();
    P.HotImageIndex = I.I32(); P.Name = I.Str();
    return I.Ok();
}
// These base fields stand inline in the native body, with other data right behind them. That is
// why later properties go to the separate extension, which is written to blobs only.
void RVWriteTableInfo(TRVBinaryOut& O, const TRVTableInfo& T) {
    O.I32(T.BorderWidth); O.Color(T.BorderColor); O.I32(T.CellBorderWidth); O.Color(T.CellBorderColor);
    O.I32(T.CellSpacing); O.I32(T.CellPadding); O.I32(T.Width); O.Color(T.Color); O.I32(T.Alignment);
    O.I32(T.HeadingRows); O.I32(T.VisibleSides);
}
bool RVReadTableInfo(TRVBinaryIn& I, TRVTableInfo& T) {
    T.BorderWidth = I.I32(); T.BorderColor = I.Color(); T.CellBorderWidth = I.I32(); T.CellBorderColor = I.Color();
    T.CellSpacing = I.I32(); T.CellPadding = I.I32(); T.Width = I.I32(); T.Color = I.Color(); T.Alignment = I.I32();
    T.HeadingRows = I.I32(); T.VisibleSides = I.I32();
    return I.Ok();
}
void RVWriteCellInfo(TRVBinaryOut& O, const TRVCellInfo& C) {
    O.Color(C.Color); O.Color(C.BorderColor); O.I32(C.VAlign); O.I32(C.Width); O.I32(C.VisibleSides);
}
bool RVReadCellInfo(TRVBinaryIn& I, TRVCellInfo& C) {
    C.Color = I.Color(); C.BorderColor = I.Color(); C.VAlign = I.I32(); C.Width = I.I32(); C.VisibleSides = I.I32();
    return I.Ok();
}

QByteArray RVPictureBlob(const TRVPictureInfo& P) { TRVBinaryOut O; RVWritePicture(O, P); return O.Bytes; }
// A value comes back whatever the blob holds; a failed read is not reported.
TRVPictureInfo RVPictureFromBlob(const QByteArray& B) {
    TRVBinaryIn I(B); TRVPictureInfo P; RVReadPicture(I, P); return P;
}
// The properties added after the first version follow the first ones in the
// blobs (the document's own formats and RTF); a blob without them gives the
// defaults.
namespace {
// Marks the start of the extension. A blob that ends before it, or has another value here, keeps
// the defaults for the added properties.
constexpr quint8 RVInfoExtension = 1;
void RVWriteTableInfoExt(TRVBinaryOut& O, const TRVTableInfo& T) {
    O.U8(RVInfoExtension);
    O.I32(T.BorderStyle); O.Color(T.BorderLightColor); O.I32(T.CellBorderStyle); O.Color(T.CellBorderLightColor);
    O.I32(T.CellVSpacing); O.I32(T.BorderHSpacing); O.I32(T.BorderVSpacing); O.I32(T.CellVPadding);
    O.I32(T.Opacity);
    // The eight colours are stored by position, so this list and the one in RVReadTableInfoExt
    // must keep the same order.
    for (const QColor* C : {&T.HeadingRowColor, &T.LastRowColor, &T.OddRowsColor, &T.EvenRowsColor,
                            &T.FirstColumnColor, &T.LastColumnColor, &T.OddColumnsColor, &T.EvenColumnsColor})
        O.Color(*C);
    O.I32(T.RowBandSize); O.I32(T.ColBandSize);
}
void RVReadTableInfoExt(TRVBinaryIn& I, TRVTableInfo& T) {
    // AtEnd() is asked first, so a blob without the extension is not counted as a failed read.
    if (I.AtEnd() || I.U8() != RVInfoExtension) return;
    // Read into a copy that replaces T only when complete: a blob cut off after BorderStyle leaves
    // all the added properties at their defaults, not just the missing ones.
    TRVTableInfo E = T;
    E.BorderStyle = I.I32(); E.BorderLightColor = I.Color(); E.CellBorderStyle = I.I32();
    E.CellBorderLightColor = I.Color(); E.CellVSpacing = I.I32(); E.BorderHSpacing = I.I32();
    E.BorderVSpacing = I.I32(); E.CellVPadding = I.I32(); E.Opacity = I.I32();
    for (QColor* C : {&E.HeadingRowColor, &E.LastRowColor, &E.OddRowsColor, &E.EvenRowsColor,
                      &E.FirstColumnColor, &E.LastColumnColor, &E.OddColumnsColor, &E.EvenColumnsColor})
        *C = I.Color();
    E.RowBandSize = I.I32(); E.ColBandSize = I.I32();
    if (I.Ok()) T = E;
}
void RVWriteCellInfoExt(TRVBinaryOut& O, const TRVCellInfo& C) {
    O.U8(RVInfoExtension);
    O.I32(C.BestHeight); O.I32(C.Opacity); O.I32(C.Rotation); O.Color(C.BorderLightColor); O.I32(C.RowVAlign);
}
// Works as for tables: the base properties already in C survive a missing or cut-off extension.
void RVReadCellInfoExt(TRVBinaryIn& I, TRVCellInfo& C) {
    if (I.AtEnd() || I.U8() != RVInfoExtension) return;
    TRVCellInfo E = C;
    E.BestHeight = I.I32(); E.Opacity = I.I32(); E.Rotation = I.I32(); E.BorderLightColor = I.Color();
    E.RowVAlign = I.I32();
    if (I.Ok()) C = E;
}
} // namespace

QByteArray RVTableInfoBlob(const TRVTableInfo& T) {
    TRVBinaryOut O; RVWriteTableInfo(O, T); RVWriteTableInfoExt(O, T); return O.Bytes;
}
TRVTableInfo RVTableInfoFromBlob(const QByteArray& B) {
    TRVBinaryIn I(B); TRVTableInfo T;
    // The extension begins where the base fields stop, so both share one input, and it is tried
    // only when the base was read in full.
    if (RVReadTableInfo(I, T)) RVReadTableInfoExt(I, T);
    return T;
}
QByteArray RVCellInfoBlob(const TRVCellInfo& C) {
    TRVBinaryOut O; RVWriteCellInfo(O, C); RVWriteCellInfoExt(O, C); return O.Bytes;
}
TRVCellInfo RVCellInfoFromBlob(const QByteArray& B) {
    TRVBinaryIn I(B); TRVCellInfo C;
    if (RVReadCellInfo(I, C)) RVReadCellInfoExt(I, C);
    return C;
}

// ---- the format --------------------------------------------------------------

bool RVIsNative(const QByteArray& Data) {
    // The size is tested first so that memcmp does not read past short data. Version, length and
    // digest are left to RVLoadNative.
    return Data.size() >= 4 && std::memcmp(Data.constData(), RVNativeMagic, 4) == 0;
}

// The payload is built first because its length goes in front of it and its digest behind. Its
// order is text, paragraph and list styles, then templates, then the body, and RVLoadNative reads
// in that order.
QByteArray RVSaveNative(const TRVContent& C) {
    TRVBinaryOut Body;
    const TRVStyle& S = C.Style;
    Body.U32(quint32(S.TextStyles.size()));
    for (const TFontInfo& F : S.TextStyles) RVNativeWriteFont(Body, F);
    Body.U32(quint32(S.ParaStyles.size()));
    for (const TParaInfo& P : S.ParaStyles) RVNativeWritePara(Body, P);
    Body.U32(quint32(S.ListStyles.size()));
    for (const TRVListInfo& L : S.ListStyles) RVNativeWriteList(Body, L);
    Body.U32(quint32(S.StyleTemplates.size()));
    for (const TRVStyleTemplate& T : S.StyleTemplates) {
        Body.I32(T.Id); Body.Str(T.Name); Body.I32(T.ParentId); Body.I32(T.NextId); Body.I32(T.Kind);
        RVNativeWriteFont(Body, T.TextStyle); RVNativeWritePara(Body, T.ParaStyle);
        Body.U64(T.ValidTextProperties); Body.U64(T.ValidParaProperties); Body.Str(T.ShortCut);
    }
    RVNativeWriteBody(Body, C.Body);

    QByteArray Out(RVNativeMagic, 4);
    // Low byte first whatever the machine's byte order: version 1 is stored as 01 00.
    Out.append(char(RVNativeVersion & 0xFF)).append(char(RVNativeVersion >> 8));
    TRVBinaryOut Len;
    Len.U32(quint32(Body.Bytes.size()));
    Out += Len.Bytes;
    Out += Body.Bytes;
    Out += RVNativeDigest(Body.Bytes.constData(), Body.Bytes.size());
    return Out;
}

bool RVLoadNative(const QByteArray& Data, TRVContent& Content) {
    // 18 bytes surround the payload: 4 magic, 2 version, 4 length and 8 digest.
    if (!RVIsNative(Data) || Data.size() < 18) {
        qWarning() << "rich text: not a native document";
        return false;
    }
    // The casts to quint8 matter where char is signed: a byte of 0x80 or more would otherwise
    // become negative and spoil the result.
    const quint16 Version = quint16(quint8(Data[4]) | (quint8(Data[5]) << 8));
    if (Version != RVNativeVersion) {
        qWarning() << "rich text: native document of unknown version" << Version;
        return false;
    }
    TRVBinaryIn Head(Data.constData() + 6, 4);
    const quint32 Len = Head.U32();
    // A file of 118 bytes must state a length of 100. The sum is made in 64 bits so a huge length
    // cannot wrap around, and the length is compared before the digest is taken, which would
    // otherwise read past the data.
    if (qint64(Len) + 18 != Data.size() ||
        RVNativeDigest(Data.constData() + 10, Len) != Data.right(8)) {
        qWarning() << "rich text: damaged native document refused";
        return false;
    }
    TRVBinaryIn I(Data.constData() + 10, Len);
    TRVContent C;
    // Styles are appended below, so any that a new TRVContent starts with must go first; otherwise
    // the style numbers stored in the body would point at the wrong entries.
    C.Style.TextStyles.clear();
    C.Style.ParaStyles.clear();
    const quint32 NT = I.Count(40);
    for (quint32 k = 0; k < NT && I.Ok(); ++k) { TFontInfo F; RVNativeReadFont(I, F); C.Style.TextStyles.push_back(F); }
    const quint32 NP = I.Count(40);
    for (quint32 k = 0; k < NP && I.Ok(); ++k) { TParaInfo P; RVNativeReadPara(I, P); C.Style.ParaStyles.push_back(P); }
    const quint32 NL = I.Count(10);
    for (quint32 k = 0; k < NL && I.Ok(); ++k) { TRVListInfo L; RVNativeReadList(I, L); C.Style.ListStyles.push_back(L); }
    const quint32 NS = I.Count(40);
    for (quint32 k = 0; k < NS && I.Ok(); ++k) {
        TRVStyleTemplate T;
        T.Id = I.I32(); T.Name = I.Str(); T.ParentId = I.I32(); T.NextId = I.I32(); T.Kind = I.I32();
        RVNativeReadFont(I, T.TextStyle); RVNativeReadPara(I, T.ParaStyle);
        T.ValidTextProperties = I.U64(); T.ValidParaProperties = I.U64(); T.ShortCut = I.Str();
        C.Style.StyleTemplates.push_back(T);
    }
    // Evaluated left to right: the body is read only after sound styles, and bytes left over
    // behind it count as damage too.
    bool Ok = I.Ok() && RVNativeReadBody(I, C.Body, 0) && I.Ok() && I.AtEnd();
    // Data that needs mending was not written by us: refused, not repaired.
    if (Ok) {
        // The check runs on a copy because normalising may change what it is given; C stays
        // exactly as read.
        TRVContent Check = C;
        Ok = RVNormalizeContent(Check);
    }
    if (!Ok) {
        qWarning() << "rich text: damaged native document refused";
        return false;
    }
    // Texts with bad encoding are reported in the log but do not make the load fail.
    if (I.Mended() > 0)
        qWarning() << "rich text: native document read with" << I.Mended() << "texts that were not UTF-8";
    // The first and only write to the caller's content, so a refused document leaves it untouched.
    Content = std::move(C);
    return true;
}
