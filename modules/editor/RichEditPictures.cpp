// Inserting picture files at the caret and saving the picture at the caret
// in its own format, through the main window's picture dialogs; pictures
// fitted to the text width unless the user sized them (one as wide as the
// text starts a line of its own), and the picture properties dialog.

#include "modules/editor/RichEditFrame.h"
#include "modules/editor/DocAnchors.h"
#include "modules/editor/RVPicturesWatch.h"
#include "modules/editor/TextLayout.h"
#include "modules/editor/dialogs/RVItemPropFrm.h"
#include "modules/editor/dialogs/RVSpinEdit.h"

#include "core/platform/richtext/RVContent.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/ItemID.h"
#include "core/platform/FormatText.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/DialogService.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>

void TRichEditFrame::SetupPictures() {
    InsImage = new QAction(GetLangStr(467), this);
    InsImage->setObjectName(QStringLiteral("InsImage"));
    ImageSave = new QAction(GetLangStr(143), this);
    ImageSave->setObjectName(QStringLiteral("ImageSave"));
    addAction(InsImage);
    addAction(ImageSave);
    QObject::connect(InsImage, &QAction::triggered, this, [this] { InsImageExecute(); });
    QObject::connect(ImageSave, &QAction::triggered, this, [this] { ImageSaveExecute(); });
    // The context menu's picture entry saves through the same command.
    if (auto* SaveMI = EditPM ? EditPM->findChild<QAction*>(QStringLiteral("SaveImageMI")) : nullptr)
        QObject::connect(SaveMI, &QAction::triggered, this, [this] {
            ImageSaveUpdate();
            if (ImageSave->isEnabled()) ImageSave->trigger();
        });
    if (EditPM) QObject::connect(EditPM, &QMenu::aboutToShow, this, [this] { ImageSaveUpdate(); });
}

void TRichEditFrame::InsImageExecute() {
    if (RichViewEdit->isReadOnly()) return;
    TFileQuestion Question;
    Question.Owner = this;
    Question.Filter = QStringLiteral("Pictures|*.png;*.gif;*.jpg;*.jpeg;*.bmp;*.ico|PNG|*.png|GIF|*.gif|"
                                     "JPEG|*.jpg;*.jpeg|Bitmaps|*.bmp|Icons|*.ico");
    QStringList Files;
    if (!Dialogs().OpenFiles(Question, Files)) return;
    TRVContent C;
    C.Style = RichViewEdit->Style();
    TRVBlockData B;
    for (const QString& Name : Files) {
        QFile F(Name);
        if (!F.open(QIODevice::ReadOnly)) continue;
        // A PNG or JPEG file keeps its own bytes; other kinds are made PNG
        // here, once. A file the graphics loader cannot read is left out.
        if (TRVItemData I; RVPictureItem(RVNormalizePictureData(F.readAll()), I)) B.Para.Items.push_back(I);
    }
    if (B.Para.Items.empty()) return;
    C.Body.push_back(B);
    RichViewEdit->InsertContent(std::move(C));
}

void TRichEditFrame::InsImageUpdate() {
    InsImage->setEnabled(!RichViewEdit->isReadOnly() && EditorFocused());
}

void TRichEditFrame::ImageSaveExecute() {
    TRVItem Item;
    if (!RichViewEdit->CurrentItem(Item) || Item.Kind != rvikPicture) return;
    const TRVItemData D = TRVDocument::ItemAt(RichViewEdit->document(), Item.Position);
    QBuffer Buf;
    Buf.setData(D.Picture.Data);
    Buf.open(QIODevice::ReadOnly);
    QString Ext = QString::fromLatin1(QImageReader::imageFormat(&Buf)).toLower();
    if (Ext.isEmpty()) Ext = QStringLiteral("png");
    if (Ext == QLatin1String("jpeg")) Ext = QStringLiteral("jpg");
    TFileQuestion Question;
    Question.Owner = this;
    Question.Filter = QStringLiteral("%1|*.%2").arg(Ext.toUpper(), Ext);
    Question.DefaultExt = Ext;
    QString Name;
    if (!Dialogs().SaveFile(Question, Name) || Name.isEmpty()) return;
    // The picture's own bytes: no conversion, no loss.
    QSaveFile Out(Name);
    if (!Out.open(QIODevice::WriteOnly) || Out.write(D.Picture.Data) != D.Picture.Data.size() || !Out.commit()) {
        qWarning("The picture could not be saved to %s: %s", qPrintable(Name), qPrintable(Out.errorString()));
        // The user chose the file: a failed save is said, never passed over.
        ShowMessageBoxOwned(this, Format(GetLangStr(8040), {QDir::toNativeSeparators(Name)}), GetLangStr(80),
                            MB_OK | MB_ICONERROR);
    }
}

void TRichEditFrame::ImageSaveUpdate() {
    TRVItem Item;
    ImageSave->setEnabled(RichViewEdit->CurrentItem(Item) && Item.Kind == rvikPicture);
}

// ---- inserted pictures ------------------------------------------------------------------

TRVPicturesWatch::TRVPicturesWatch(TRichEditFrame* AFrame) : QObject(AFrame), Frame(AFrame) {
    QObject::connect(Frame->RichViewEdit->document(), &QTextDocument::contentsChange, this,
                     [this](int Position, int Removed, int Added) { ContentsChange(Position, Removed, Added); });
}

void TRVPicturesWatch::ItemAction(TRVItemAction Action, const TRVItem& Item) {
    if (Action == rviaInserted && Item.Kind == rvikPicture) Frame->FPicturesIn = true;
}

void TRVPicturesWatch::ContentsChange(int Position, int Removed, int Added) {
    QTextDocument* Doc = Frame->RichViewEdit->document();
    // A page being loaded, or a change of formats only: nothing entered.
    if (Added <= 0 || !Doc->isUndoRedoEnabled() || Added == Removed || Frame->FPicturesIn) return;
    const int End = std::min(Position + Added, Doc->characterCount());
    for (QTextBlock B = Doc->findBlock(Position); B.isValid() && B.position() < End; B = B.next())
        for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
            const QTextFragment Fr = I.fragment();
            if (Fr.position() + Fr.length() <= Position || Fr.position() >= End) continue;
            const QTextCharFormat CF = Fr.charFormat();
            if (CF.objectType() != rvotPicture) continue;
            TRVItem Item;
            Item.Kind = CF.intProperty(rvpItemKind);
            Item.Position = std::max(Fr.position(), Position);
            Item.Length = 1;
            ItemAction(rviaInserted, Item);
            if (Frame->FPicturesIn) return;
        }
}

// ---- fitting -----------------------------------------------------------------------------

namespace {

// A picture's own size, read from its header; empty when it is no bitmap
// (vector pictures are left as they are).
QSize RichEditPictureOwnSize(const QByteArray& Data) {
    QBuffer Buf;
    Buf.setData(Data);
    Buf.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buf);
    const QByteArray Format = Reader.format().toLower();
    if (Format == "svg" || Format == "svgz") return {};
    return Reader.size();
}

// The tag a picture keeps: a positive number.
bool RichEditPictureTagValid(const QString& Tag) {
    bool Ok = false;
    return Tag.toLongLong(&Ok) > 0 && Ok;
}

// True when something that takes room stands before the picture at
// Position on its line: text or another picture since the paragraph's
// start or the last line break (anchors take none).
bool RichEditPictureAfterContent(QTextDocument* Doc, int Position) {
    const QTextBlock B = Doc->findBlock(Position);
    const QString Text = B.text();
    for (int i = Position - B.position() - 1; i >= 0; --i) {
        if (Text.at(i) == QChar::LineSeparator) return false;
        if (Text.at(i) != QChar::ObjectReplacementCharacter) return true;
        QTextCursor C(Doc);
        C.setPosition(B.position() + i + 1);
        if (C.charFormat().objectType() != rvotCheckpoint) return true;
    }
    return false;
}

} // namespace

QString TRichEditFrame::NewPictureTag() {
    qint64 Id = 0;
    while (Id <= 0) Id = NewRandomID();
    return QString::number(Id);
}

QString TRichEditFrame::ItemHintAt(const QPoint& ViewportPos) {
    TRVItem Item;
    if (!RichViewEdit->ItemAt(ViewportPos, Item)) return QString();
    // A picture's tag only tells the fitting which picture the user sized.
    if (Item.Kind == rvikPicture) {
        const TRVItemData D = TRVDocument::ItemAt(RichViewEdit->document(), Item.Position);
        if (!D.Picture.Name.trimmed().isEmpty()) return D.Picture.Name.trimmed();
        const QSize Own = RichEditPictureOwnSize(D.Picture.Data);
        if (!Own.isValid()) return GetLangStr(141);
        return QStringLiteral("%1 %2 \u00D7 %3").arg(GetLangStr(141)).arg(Own.width()).arg(Own.height());
    }
    // Anchors are named by the marker hint; their tag is a row id.
    if (Item.Kind == rvikCheckpoint) return QString();
    return GetLinkAt(RichViewEdit, ViewportPos.x(), ViewportPos.y(), MainDatabase());
}

int TRichEditFrame::MaxPictureWidth() {
    if (FEdWidth < 0) UpdateTextLayout(false);
    return std::max(1, FEdWidth);
}

void TRichEditFrame::CheckPictures(bool Force) {
    const bool WordWrap = Settings::Notes::WordWrap.Get() || NotesShowRuler;
    FPicturesIn = false;
    if (FDontCheckPictures || (!Force && !WordWrap)) return;
    QTextDocument* Doc = RichViewEdit->document();
    if (DocPictures(Doc).empty()) return;
    int MaxW = WordWrap ? MaxPictureWidth() : 0;
    int Anchor = 0, Caret = 0;
    RichViewEdit->GetSelection(Anchor, Caret);
    const bool Modified = RichViewEdit->Modified();
    const bool History = Doc->isUndoAvailable() || Doc->isRedoAvailable();
    auto Change = std::move(RichViewEdit->OnChange);
    RichViewEdit->OnChange = nullptr;
    bool Changed = false, Open = false;
    QTextCursor Edit(Doc);
    // Every change of the fitting is one step of the history.
    const auto Begin = [&] {
        if (Open) return;
        if (Changed) Edit.joinPreviousEditBlock();
        else Edit.beginEditBlock();
        Changed = Open = true;
    };
    const auto End = [&] {
        if (Open) Edit.endEditBlock();
        Open = false;
    };
    // Returns whether a picture got another size.
    const auto Fit = [&] {
        bool Resized = false;
        const std::vector<int> Pictures = DocPictures(Doc);
        for (auto P = Pictures.rbegin(); P != Pictures.rend(); ++P) {
            TRVItemData D = TRVDocument::ItemAt(Doc, *P);
            const QSize Own = RichEditPictureOwnSize(D.Picture.Data);
            if (!Own.isValid()) continue;
            bool TagChanged = false;
            const bool UserSized = RichEditPictureTagValid(D.Tag) && FResizedPictures.count(D.Tag);
            if (!RichEditPictureTagValid(D.Tag)) {
                D.Tag = NewPictureTag();
                TagChanged = true;
            }
            bool SizeChanged = false;
            if (UserSized) {
                // The size the user gave stays.
            } else if (!WordWrap) {
                SizeChanged = D.Picture.Width != 0 || D.Picture.Height != 0;
                D.Picture.Width = 0;
                D.Picture.Height = 0;
            } else {
                const int W = D.Picture.Width > 0 ? D.Picture.Width : Own.width();
                if (W != 0 && W != MaxW && Own.width() > 0) {
                    const double Ratio = std::min(1.0, double(MaxW) / Own.width());
                    if (!(Ratio == 1.0 && Own.width() == W)) {
                        D.Picture.Width = Ratio == 1.0 ? Own.width() : MaxW;
                        D.Picture.Height = RoundEven(Own.height() * Ratio);
                        SizeChanged = true;
                    }
                }
            }
            if (SizeChanged || TagChanged) {
                Begin();
                Edit.setPosition(*P);
                Edit.setPosition(*P + 1, QTextCursor::KeepAnchor);
                Edit.setCharFormat(RichViewEdit->RVData().ObjectFormat(D));
            }
            Resized = Resized || SizeChanged;
            // A picture as wide as the text cannot share a line with what
            // stands before it, and Qt's line layout would give that text
            // line the picture's height as well: the picture starts a line
            // of its own.
            const int Shown = (D.Picture.Width > 0 ? D.Picture.Width : Own.width()) +
                              2 * (D.Picture.SpacingH + D.Picture.BorderWidth);
            if (WordWrap && Shown >= MaxW && RichEditPictureAfterContent(Doc, *P)) {
                Begin();
                Edit.setPosition(*P);
                int StyleNo = Edit.charFormat().intProperty(rvpStyleNo);
                const TRVStyle& S = RichViewEdit->Style();
                if (S.TextStyles[size_t(S.ValidTextNo(StyleNo))].Jump) StyleNo = 0;
                Edit.insertText(QString(QChar::LineSeparator), RichViewEdit->RVData().TextFormat(StyleNo));
                if (Anchor >= *P) ++Anchor;
                if (Caret >= *P) ++Caret;
            }
        }
        return Resized;
    };
    // A picture shown at its own size may have put up a scroll bar that
    // the fitted one does not need (or the other way round): once the page
    // is laid out with the new sizes the text width is measured again and,
    // when it changed, the pictures are fitted to it once more, so the
    // page shows as it will when it is opened again.
    const bool Resized = Fit();
    End();
    if (Resized && WordWrap) {
        Doc->documentLayout()->documentSize();
        if (UpdateTextLayout(false)) {
            MaxW = MaxPictureWidth();
            Fit();
            End();
        }
    }
    if (Changed) {
        // A page just shown keeps an empty history; otherwise the fitting
        // is a step of its own.
        if (!History) Doc->clearUndoRedoStacks();
        RichViewEdit->SetModified(Modified);
        RichViewEdit->SetSelection(Anchor, Caret);
        RichViewEdit->ensureCursorVisible();
    }
    RichViewEdit->OnChange = std::move(Change);
    FPicturesIn = false;
}

void TRichEditFrame::SRichViewEditItemResize(const TRVItem& Item) {
    if (Item.Kind != rvikPicture) return;
    const QString Tag = TRVDocument::ItemAt(RichViewEdit->document(), Item.Position).Tag;
    if (RichEditPictureTagValid(Tag)) FResizedPictures.insert(Tag);
}

void TRichEditFrame::SRichViewEditResize() {
    CheckPictures(false);
}

// ---- picture properties ------------------------------------------------------------------

void TRichEditFrame::ImagePropMIClick() {
    TRVItem Item;
    if (!RichViewEdit->CurrentItem(Item) || Item.Kind != rvikPicture) return;
    TfrmRVItemProp Dialog(this, nullptr, IsDarkTheme());
    Dialog.setWindowTitle(GetLangStr(8800));
    Dialog.ColorDialog = [](QWidget* Owner, TColor& Color) { return ExecuteColorDialog(Owner, Color); };
    if (!Dialog.SetItem(RichViewEdit)) return;
    const QSize OwnBefore = RichEditPictureOwnSize(TRVDocument::ItemAt(RichViewEdit->document(), Item.Position).Picture.Data);
    const int FieldW = Dialog.seWidth->Indeterminate() ? -1 : Dialog.seWidth->AsInteger();
    const int FieldH = Dialog.seHeight->Indeterminate() ? -1 : Dialog.seHeight->AsInteger();
    if (Dialog.ShowModal() != mrOk) return;
    auto Change = std::move(RichViewEdit->OnChange);
    RichViewEdit->OnChange = nullptr;
    try {
        const bool WAuto0 = Dialog.seWidth->Indeterminate(), HAuto0 = Dialog.seHeight->Indeterminate();
        const int W0 = WAuto0 ? 0 : Dialog.seWidth->AsInteger(), H0 = HAuto0 ? 0 : Dialog.seHeight->AsInteger();
        Dialog.GetItem(RichViewEdit);
        TRVPictureInfo Info;
        QString Tag;
        RichViewEdit->GetCurrentPictureInfo(Info, Tag);
        const QSize OwnAfter = RichEditPictureOwnSize(Info.Data);
        // A replaced picture takes its own size.
        bool WAuto = WAuto0, HAuto = HAuto0;
        int W = W0, H = H0;
        if (OwnAfter.width() != OwnBefore.width()) {
            WAuto = true;
            W = OwnAfter.width();
        }
        if (OwnAfter.height() != OwnBefore.height()) {
            HAuto = true;
            H = OwnAfter.height();
        }
        if (Info.Width != W || Info.Height != H) {
            Info.Width = std::max(0, W);
            Info.Height = std::max(0, H);
            RichViewEdit->SetCurrentPictureInfo(Info, Tag);
        }
        if (WAuto || HAuto) FResizedPictures.erase(Tag);
        else if ((W != FieldW || H != FieldH) && RichEditPictureTagValid(Tag)) FResizedPictures.insert(Tag);
    } catch (...) {
        RichViewEdit->OnChange = std::move(Change);
        throw;
    }
    RichViewEdit->OnChange = std::move(Change);
    RichViewEdit->SetModified(true);
}
