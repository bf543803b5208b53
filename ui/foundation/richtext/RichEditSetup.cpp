// The hidden editors of note import and export.
#include "ui/foundation/richtext/RichEditSetup.h"

#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

namespace {

// The tags of check-box items as the editors write them.
bool IsCheckBoxTag(const QString& Tag) {
    return Tag == CheckBoxChecked || Tag == CheckBoxUnchecked;
}

// The style is taken by value and moved in whole, so the editor keeps none of the styles it had
// before.
void SetupHiddenEditor(TRichViewEdit* Editor, TRVStyle Style) {
    Editor->hide();
    Editor->Style() = std::move(Style);
    AttachNoteEditorHooks(Editor->Hooks);
}

} // namespace

void NoteWriteHyperlink(int Id, const TRVItemData& Item, TRVSaveFormat Format, QString& Target, QString& Extras) {
    // The tag of a check box holds its state word and not an address, so writing it out would make
    // a link to "CHECKED".
    if (Format == rvsfMarkdown && Item.Kind == rvikHotspot && IsCheckBoxTag(Item.Tag)) {
        Target.clear();
        return;
    }
    Target = Item.Tag;
    if (!Target.isEmpty()) return;
    if (Format == rvsfHTML) {
        // Id 7 without a tag gives "#Note7"; formats other than HTML and RTF leave the target
        // empty.
        Target = QStringLiteral("#Note") + QString::number(Id);
    } else if (Format == rvsfRTF) {
        // The target is one blank and not empty; the place itself travels in Extras, which for Id
        // 7 reads \l "Note7", the field switch for a location inside the document.
        Target = QStringLiteral(" ");
        Extras = QStringLiteral("\\l \"Note%1\"").arg(Id);
    }
}

void AttachNoteEditorHooks(TRVIOHooks& Hooks) {
    // A link read from an outside document keeps its target as the item tag.
    Hooks.ReadHyperlink = [](QString&) {};
    Hooks.WriteHyperlink = &NoteWriteHyperlink;
    Hooks.SaveItem = &SaveRichItemToFile;
}

void SetupImportEditor(TRichViewEdit* Editor) {
    SetupHiddenEditor(Editor, TRVStyle());
}

void SetupExportEditor(TRichViewEdit* Editor) {
    TRVStyle style;
    // Fills numbers 0 to 5, so that the heading and link numbers can be assigned by index below.
    while (style.TextStyles.size() < 6) {
        TFontInfo plain;
        style.TextStyles.push_back(plain);
    }
    style.TextStyles[ExportHeadingStyleNo] = TFontInfo();
    style.TextStyles[ExportHeadingStyleNo].Color = QColor(0, 0, 0);
    style.TextStyles[ExportHeadingStyleNo].SizeHalfPoints = 24;
    TFontInfo link;
    link.Jump = true;
    link.Color = QColor(0, 0, 255);
    style.TextStyles[ExportLinkStyleNo] = link;
    TFontInfo small;
    small.SizeHalfPoints = 16;
    // Appended and not assigned: with six styles present it lands on index 6, which has to equal
    // ExportSmallStyleNo.
    style.TextStyles.push_back(small);
    TRVListInfo bullets;
    TRVListLevel level;
    level.ListType = rvlstBullet;
    level.FontName = QStringLiteral("Symbol");
    level.FontSizeHalfPoints = 24;
    level.LeftIndent = 8;
    bullets.Levels.push_back(level);
    style.ListStyles.push_back(bullets);
    SetupHiddenEditor(Editor, std::move(style));
}
