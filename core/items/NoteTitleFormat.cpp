#include "core/items/NoteTitleFormat.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Note.h"
#include "core/utils/DateTime.h"
#include "core/utils/TagsList.h"

int FormatNoteTitles(TDB& DB, const QString& IDs, TNoteTitleFormat Kind, int Value) {
    QStringList valid;
    for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts))
        if (id.trimmed().toLongLong() > 0) valid << QString::number(id.trimmed().toLongLong());
    if (valid.isEmpty()) return 0;
    TNoteList notes(DB);
    notes.Load(valid.join(u','));
    int stored = 0;
    TWriteTransaction write(DB);
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        TTagsList tags;
        tags.SetDefaults(0, 0);
        tags.SetTagText(note->TitleHTML());
        for (qsizetype l = 0; l < tags.Count(); ++l) {
            TTagsLine& line = tags.Get(l);
            for (qsizetype t = 0; t < line.Count(); ++t) {
                TTag& tag = line.Get(t);
                switch (Kind) {
                case TNoteTitleFormat::ntfBold:
                case TNoteTitleFormat::ntfItalic:
                case TNoteTitleFormat::ntfUnderline: {
                    const TTagFontStyles bit = Kind == TNoteTitleFormat::ntfBold     ? fsBold
                                               : Kind == TNoteTitleFormat::ntfItalic ? fsItalic
                                                                                     : fsUnderline;
                    tag.Style = Value == 1 ? TTagFontStyles(tag.Style | bit) : TTagFontStyles(tag.Style & ~bit);
                    break;
                }
                case TNoteTitleFormat::ntfColor: tag.Color = Value; break;
                case TNoteTitleFormat::ntfBackColor: tag.BgColor = Value; break;
                }
                tag.Default = false;
            }
        }
        note->SetTitleHTML(tags.GetTagText());
        note->SetLastChanged(TDateTime::Now());
        note->Store(true);
        ++stored;
    }
    write.Commit();
    return stored;
}
