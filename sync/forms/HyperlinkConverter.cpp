#include "sync/forms/HyperlinkConverter.h"

#include "core/platform/richtext/RVContent.h"
#include "core/utils/ItemID.h"
#include "ui/foundation/richtext/RichEditOps.h"

void THyperlinkConverter::ReadHyperlink(QString&) {
    // The readers already keep the target as the item's tag.
}

void THyperlinkConverter::WriteHyperlink(int, const TRVItemData& Item, TRVSaveFormat, QString& Target,
                                         QString&) {
    Target = Item.Tag;
    // Item links name databases by their plain names; web addresses keep
    // their encoding.
    if (IsItemLink(Target)) Target.replace(QLatin1String("%20"), QLatin1String(" "));
}

void THyperlinkConverter::RichViewEditSaveItemToFile(TRVItemData& Item, TRVSaveFormat Format, QString& OutStr,
                                                     bool& DoDefault) {
    SaveRichItemToFile(Item, Format, OutStr, DoDefault);
}

void THyperlinkConverter::Attach(TRVIOHooks& Hooks) {
    Hooks.ReadHyperlink = &THyperlinkConverter::ReadHyperlink;
    Hooks.WriteHyperlink = &THyperlinkConverter::WriteHyperlink;
    Hooks.SaveItem = &THyperlinkConverter::RichViewEditSaveItemToFile;
}
