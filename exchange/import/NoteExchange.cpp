// Note import and export through a hidden editor.
#include "exchange/import/NoteExchange.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TextTooLong.h"
#include "core/items/TreeInfo.h"
#include "core/platform/VexaError.h"
#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVDocx.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/platform/richtext/RVText.h"
#include "core/settings/Folders.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "exchange/import/NoteReaders.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/notes/NotesFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichEditSetup.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/shell/ShellServices.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

void NoteProgress(qsizetype Done, qsizetype Total) {
    SetStatusPos(int(Done), int(Total));
}

// The text of a top-level paragraph.
QString NoteParaText(const TRVBlockData& Block) {
    QString text;
    // A table yields no text, so a tab marker inside one is not recognised.
    if (Block.IsTable) return text;
    for (const TRVItemData& item : Block.Para.Items)
        if (item.Kind == rvikText) text += item.Text;
    return text;
}

// Markdown task items ("[ ] " / "[x] " after a list marker) become check boxes.
void ConvertTaskMarkers(TRVContent& Doc) {
    for (TRVBlockData& block : Doc.Body) {
        // Applies to list paragraphs; "[ ] " at the start of ordinary text stays as typed.
        if (block.IsTable || block.Para.ListNo < 0 || block.Para.Items.empty()) continue;
        TRVItemData& first = block.Para.Items.front();
        // The marker must stand complete in the first text item, because items behind it are not
        // looked at.
        if (first.Kind != rvikText || first.Text.size() < 4) continue;
        // Lower case makes "[X] " count as checked as well.
        const QString head = first.Text.left(4).toLower();
        if (head != QLatin1String("[ ] ") && head != QLatin1String("[x] ")) continue;
        const bool checked = head == QLatin1String("[x] ");
        // Takes the paragraph out of its list, so the check box stands in place of the bullet and
        // not beside it.
        block.Para.ListNo = -1;
        block.Para.ListLevel = 0;
        first.Text.remove(0, 4);
        // Copied now because first refers into the vector, and the erase and insert below make
        // that reference invalid. "[x] Milk" ends as a checked box followed by the text "Milk"; a
        // bare "[ ] " leaves no empty text item behind.
        const int styleNo = first.StyleNo;
        if (first.Text.isEmpty()) block.Para.Items.erase(block.Para.Items.begin());
        block.Para.Items.insert(block.Para.Items.begin(), CheckBoxItemData(checked, styleNo));
    }
}

// Loads the file by its kind into the editor's document.
void LoadNoteFile(THiddenNoteEditor& Ed, const QString& FileName, bool AsMarkdown, bool PlainUtf8Lines) {
    // One editor serves a whole run of files, so the text and styles of the previous file have to
    // go first.
    Ed.Clear();
    const QString lower = QFileInfo(FileName).suffix().toLower();
    // AsMarkdown outranks the suffix: an .rtf file is then read as Markdown. A suffix that is
    // neither rtf nor md is read as plain text.
    if (!AsMarkdown && lower == QLatin1String("rtf")) {
        TRVContent content;
        // What the reader cannot read leaves the document as far as it got.
        if (RVLoadRtf(ReadNoteFileBytes(FileName), content, Ed.Editor().Hooks)) Ed.Append(std::move(content));
    } else if (AsMarkdown || lower == QLatin1String("md")) {
        TRVContent content;
        if (RVLoadMarkdown(ReadNoteFileText(FileName), content, Ed.Editor().Hooks)) Ed.Append(std::move(content));
    } else {
        Q_UNUSED(PlainUtf8Lines);
        Ed.AppendPlain(ReadNoteFileText(FileName));
    }
    // Runs on each route, also when a reader failed and the body is still empty.
    RVNormalizeContent(Ed.Doc);
}

// Splits the document at marker lines "<|>name:" into tabs of the note;
// false when no tab was made.
bool SplitIntoTabs(THiddenNoteEditor& Ed, TNote& Note) {
    // The marker positions are collected first because a tab reaches to the paragraph before the
    // next marker. With markers at 0 and 3 in a body of 6 blocks, the first tab gets blocks 1 and
    // 2, the second 4 and 5.
    std::vector<size_t> markers;
    for (size_t i = 0; i < Ed.Doc.Body.size(); ++i)
        if (NoteParaText(Ed.Doc.Body[i]).contains(NoteTabMarker)) markers.push_back(i);
    bool made = false;
    for (size_t k = 0; k < markers.size(); ++k) {
        const QString text = NoteParaText(Ed.Doc.Body[markers[k]]);
        // A paragraph passed over here makes no tab, but it still ends the tab before it, as its
        // position stays in markers.
        if (text.size() < 4 || !text.endsWith(u':')) continue;
        const size_t end = k + 1 < markers.size() ? markers[k + 1] : Ed.Doc.Body.size();
        // The copied blocks refer to their styles by number, so the selection needs the document's
        // style table along with them.
        Ed.Selection.Style = Ed.Doc.Style;
        Ed.Selection.Body.assign(Ed.Doc.Body.begin() + qsizetype(markers[k] + 1), Ed.Doc.Body.begin() + qsizetype(end));
        TNoteTab* tab = Note.Tabs().AddNew();
        // Drops the three characters of the marker and the closing colon: "<|>Plan:" has 8
        // characters, and 4 of them from position 3 give "Plan".
        tab->SetName(text.mid(3, text.size() - 4));
        // Saves the selection and leaves the document alone, since the later markers still index
        // into it.
        SaveEditorToTab(Ed, *tab, true);
        made = true;
    }
    return made;
}

// The slot of a node's level in the table of note ids by level: below 0 is
// 0; the table grows by the levels in between (no parent there); a level
// past that takes the deepest entry the table has as its parent.
size_t LevelSlot(std::vector<qint64>& Levels, int Level) {
    // With two entries, level 5 is too deep and takes slot 2, below the entry at 1. Level 3 is
    // still accepted: the table grows to four entries, slot 2 holds 0 and the note gets no parent.
    size_t level = Level < 0 ? 0 : size_t(Level);
    if (level > Levels.size() + 1) level = Levels.empty() ? 0 : Levels.size();
    if (Levels.size() <= level) Levels.resize(level + 1, 0);
    return level;
}

// A node's text: RTF when it starts so, else plain text.
void LoadNodeText(THiddenNoteEditor& Ed, const QString& Text) {
    Ed.Clear();
    // The format is told from the text itself, as a node has no file name. RTF that cannot be read
    // leaves the node without text.
    if (Text.startsWith(QLatin1String("{\\rtf1"))) {
        TRVContent content;
        if (RVLoadRtf(Text.toUtf8(), content, Ed.Editor().Hooks)) Ed.Append(std::move(content));
    } else {
        Ed.AppendPlain(Text);
    }
    RVNormalizeContent(Ed.Doc);
}

// Adds an outline node as a note with one tab.
qint64 StoreOutlineNote(TDB& DB, THiddenNoteEditor& Ed, std::vector<qint64>& Levels, int Level, qint32 idTree,
                        const QString& Title, const QString& Text) {
    TNoteList list(DB);
    TNote* note = list.AddNew();
    const size_t slot = LevelSlot(Levels, Level);
    // Slot 0 is the top level, and an entry of 0 stands for a level without a note; in both cases
    // the note stays without a parent.
    if (slot > 0 && Levels[slot - 1] != 0) note->SetidParent(Levels[slot - 1]);
    if (idTree) note->SetidTree(idTree);
    note->SetTitle(Title.left(NoteTitleChars));
    // Stored before its id is read: the id goes into the level table, where the children that
    // follow find their parent.
    note->Store(true);
    Levels[slot] = note->idItem();
    LoadNodeText(Ed, Text);
    SaveEditorToTab(Ed, *note->Tabs().AddNew(), false);
    return note->idItem();
}

// The level of a note in the hierarchy of the view's notes.
int NoteLevel(TNoteList& Notes, TNote* Note) {
    int level = 0;
    qint64 parent = Note->idParent();
    // Counting up to the number of notes ends the loop even if the parents form a circle. A parent
    // outside the view also ends it, so for a chain A, B, C the note C has level 2, but level 1
    // when A is not in the view.
    while (parent != 0 && level < Notes.Count()) {
        const qsizetype i = Notes.IndexOfItem(parent);
        if (i < 0) break;
        ++level;
        parent = Notes.Get(i)->idParent();
    }
    return level;
}

TRVItemData TextItem(const QString& Text, int StyleNo) {
    TRVItemData item;
    item.Text = Text;
    item.StyleNo = StyleNo;
    return item;
}

// QSaveFile writes to a temporary file and puts it in place at commit, so a failure at one of the
// three steps leaves an earlier file of that name untouched. The exception carries the file name
// and the system's reason.
void WriteWholeFile(const QString& FileName, const QByteArray& Bytes) {
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size() || !file.commit())
        throw EVexaError(QStringLiteral("%1: %2").arg(QFileInfo(FileName).fileName(), file.errorString()));
}

} // namespace

// ---- the hidden editor --------------------------------------------------------------------

THiddenNoteEditor::THiddenNoteEditor(bool Export) : FEditor(std::make_unique<TRichViewEdit>()) {
    if (Export) SetupExportEditor(FEditor.get());
    else SetupImportEditor(FEditor.get());
    // Comes after the setup, because Clear copies the editor's style table, which the setup has
    // just filled, into the document.
    Clear();
}

// Defaulted here, where TRichViewEdit is a complete type, as the unique_ptr member needs it to
// delete the editor.
THiddenNoteEditor::~THiddenNoteEditor() = default;

// Takes the style table afresh from the editor, which also discards styles adopted from content
// loaded earlier.
void THiddenNoteEditor::Clear() {
    Doc.Style = FEditor->Style();
    Doc.Body.clear();
    Selection = TRVContent();
}

void THiddenNoteEditor::Append(TRVContent Content) {
    // Blocks refer to styles by number, so the styles have to be brought into the document's table
    // before the blocks are moved over.
    RVAdoptStyles(Doc.Style, Content);
    for (TRVBlockData& block : Content.Body) Doc.Body.push_back(std::move(block));
}

// StyleNo is a number in the document's own table, so nothing has to be adopted.
void THiddenNoteEditor::AppendText(const QString& Text, int StyleNo) {
    TRVBlockData block;
    block.Para.Items.push_back(TextItem(Text, StyleNo));
    Doc.Body.push_back(std::move(block));
}

void THiddenNoteEditor::AppendPlain(const QString& Text) {
    TRVContent content;
    // The text is read against a copy of the document's styles, so its blocks can move over
    // without RVAdoptStyles.
    content.Style = Doc.Style;
    RVLoadText(Text, content);
    for (TRVBlockData& block : content.Body) Doc.Body.push_back(std::move(block));
}

// Tries the rich form first and falls back on the plain text when that is missing or unreadable.
// Fewer than two bytes count as no rich text, data starting with the RTF header goes to the RTF
// reader, and the rest to the native one. With neither form usable nothing is appended.
void THiddenNoteEditor::AppendTabContent(const QByteArray& Rich, const QString& Text) {
    TRVContent content;
    if (Rich.size() < 2) {
        if (!Text.isEmpty()) AppendPlain(Text);
        return;
    }
    if (!Rich.startsWith("{\\rtf1")) {
        if (RVLoadNative(Rich, content)) Append(std::move(content));
        else if (!Text.isEmpty()) AppendPlain(Text);
        return;
    }
    if (RVLoadRtf(Rich, content, FEditor->Hooks)) Append(std::move(content));
    else if (!Text.isEmpty()) AppendPlain(Text);
}

void SaveEditorToTab(THiddenNoteEditor& Editor, TNoteTab& Tab, bool SelectionOnly) {
    TRVContent& content = SelectionOnly ? Editor.Selection : Editor.Doc;
    // The whole document is tidied in place, so the editor's content is changed by saving it. A
    // selection keeps the full style table, and is normalized just when it is empty, as two marker
    // lines in a row make it.
    if (!SelectionOnly) {
        RVNormalizeContent(content);
        RVDeleteUnusedStyles(content, true, true, true);
    } else if (content.Body.empty()) {
        RVNormalizeContent(content);
    }
    Tab.SetText(QString());
    Tab.SetText(RVSaveText(content));
    // The tab keeps its check boxes as items: the export item writer, which
    // turns them into pictures for outside programs, is not used here.
    TRVIOHooks hooks = Editor.Editor().Hooks;
    // hooks is a local copy, so the editor's own item writer stays in force for other uses.
    hooks.SaveItem = nullptr;
    const QByteArray rtf = RVSaveRtf(content, hooks);
    Tab.FormatedText().Clear();
    Tab.FormatedText().Write(rtf.constData(), rtf.size());
    // Writing left the position at the end; it goes back to the start for whoever reads the stream
    // next.
    Tab.FormatedText().SetPosition(0);
    Tab.Store(true);
}

// ---- imports -------------------------------------------------------------------------------

int ImportNoteFiles(TDB& DB, QStringList& Files, qint64 ParentID, int Mode, qint32 idTree, bool AsMarkdown) {
    // Taken now because Files is rewritten below. After a successful run it holds the ids of the
    // new notes, or nothing when tabs were added to an existing note; after a cancel it still
    // holds the file names.
    const qsizetype total = Files.size();
    SetStatusText(GetLangStr(1011));
    THiddenNoteEditor ed(false);
    QStringList ids;
    TWriteTransaction write(DB);  // leaving the scope without Commit rolls everything back
    if (Mode == nimTabs) {
        TNoteList list(DB);
        list.Load(QString::number(ParentID));
        TNote* note = list.Count() > 0 ? list.Get(0) : nullptr;
        if (!note) {
            // The selected note is gone: nothing to add the tabs to.
            write.Rollback();
            // Emptied so that the caller does not take the file names for note ids.
            Files.clear();
            return 0;
        }
        for (qsizetype i = 0; i < total; ++i) {
            const QString& name = Files[i];
            const QString ext = QFileInfo(name).suffix().toLower();
            const bool markdown = AsMarkdown || ext == QLatin1String("md");
            LoadNoteFile(ed, name, markdown, false);
            if (markdown) ConvertTaskMarkers(ed.Doc);
            TNoteTab* tab = note->Tabs().AddNew();
            // Cuts the last suffix and no more: "plan.v2.md" names the tab "plan.v2".
            tab->SetName(QFileInfo(name).completeBaseName());
            SaveEditorToTab(ed, *tab, false);
            // SaveEditorToTab has already stored the rich text. The tabs of this one note stay in
            // memory for the whole run, so its copy is released here.
            tab->FormatedText().Clear();
            NoteProgress(i + 1, total);
            if (StatusCancelled()) {
                // Undoes the files already imported as well: a cancelled run leaves nothing behind
                // in the database.
                write.Rollback();
                return -1;
            }
        }
    } else {
        for (qsizetype i = 0; i < total; ++i) {
            const QString& name = Files[i];
            TNoteList list(DB);
            TNote* note = list.AddNew();
            // In other modes, or without a parent id, the new note stays at the top level.
            if (Mode == nimChildNotes && ParentID) note->SetidParent(ParentID);
            note->SetTitle(QFileInfo(name).completeBaseName().left(NoteTitleChars));
            if (idTree) note->SetidTree(idTree);
            note->Store(true);
            ids << QString::number(note->idItem());
            LoadNoteFile(ed, name, AsMarkdown, true);
            if (AsMarkdown) ConvertTaskMarkers(ed.Doc);
            // Marker lines are honoured for a single file that is not Markdown. SplitIntoTabs
            // stands last because it already creates tabs; when it makes none, the whole document
            // goes into one tab below.
            const bool split = !AsMarkdown && total == 1 && SplitIntoTabs(ed, *note);
            if (!split) SaveEditorToTab(ed, *note->Tabs().AddNew(), false);
            NoteProgress(i + 1, total);
            if (StatusCancelled()) {
                write.Rollback();
                return -1;
            }
        }
    }
    write.Commit();
    // Replaced after the commit, so the ids handed back belong to notes that are really stored.
    Files = ids;
    return int(total);
}

int ImportTreePadFile(TDB& DB, const QString& FileName) {
    SetStatusText(GetLangStr(1011));
    TTPNodeList nodes;
    nodes.Load(FileName);
    // Leaves before a transaction is opened when the file has no nodes.
    if (nodes.Count() == 0) return 0;
    THiddenNoteEditor ed(false);
    // One table for the whole file, as its nodes form a single outline. They are stored in file
    // order, and each finds its parent among those before it.
    std::vector<qint64> levels;
    TWriteTransaction write(DB);  // leaving the scope without Commit rolls everything back
    for (qsizetype i = 0; i < nodes.Count(); ++i) {
        const TTPNode* node = nodes.Get(i);
        StoreOutlineNote(DB, ed, levels, node->FLevel, 0, node->FCaption, node->FText);
        NoteProgress(i + 1, nodes.Count());
        if (StatusCancelled()) {
            write.Rollback();
            return -1;
        }
    }
    write.Commit();
    return int(nodes.Count());
}

int ImportKeyNoteFile(TDB& DB, const QString& FileName) {
    SetStatusText(GetLangStr(1011));
    TKNNoteList notes;
    notes.Load(FileName);
    qsizetype total = 0;
    // A note without nodes is imported as one note with its own text, so it counts as one step:
    // notes with 3 and 0 nodes give a total of 4. The total is 0 just when the file holds no
    // notes.
    for (qsizetype i = 0; i < notes.Count(); ++i) total += qMax<qsizetype>(1, notes.Get(i)->Count());
    if (total == 0) return 0;
    THiddenNoteEditor ed(false);
    std::vector<qint64> levels;
    qint64 firstTree = 0;
    qsizetype done = 0;
    TWriteTransaction write(DB);  // leaving the scope without Commit rolls everything back
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        const TKNNote* kn = notes.Get(i);
        // Parents only from the same tree: a parent in another tree
        // would leave the note where its tree's view cannot show it.
        levels.clear();
        TNoteTreeInfoList trees(DB);
        TTreeInfo* tree = trees.AddNew();
        tree->SetName(kn->FName.isEmpty() ? QFileInfo(FileName).completeBaseName() : kn->FName);
        // Stored before its id is read, because the notes of this tree are filed under that id.
        trees.Store(true);
        if (!firstTree) firstTree = tree->idItem();
        const qint32 idTree = qint32(tree->idItem());
        // Counts one stored note, shows the progress and answers whether the user has cancelled.
        auto step = [&]() {
            NoteProgress(++done, total);
            return StatusCancelled();
        };
        bool cancelled = false;
        if (kn->Count() == 0) {
            StoreOutlineNote(DB, ed, levels, 0, idTree, kn->FName, kn->FText);
            cancelled = step();
        }
        for (qsizetype k = 0; k < kn->Count() && !cancelled; ++k) {
            const TKNNode* node = kn->Get(k);
            StoreOutlineNote(DB, ed, levels, node->FLevel, idTree, node->FName, node->FText);
            cancelled = step();
        }
        if (cancelled) {
            // The trees were stored inside the same transaction, so they disappear together with
            // their notes.
            write.Rollback();
            return -1;
        }
    }
    write.Commit();
    // Done after the commit, so a cancelled import does not change which tree the notes module
    // shows.
    if (firstTree) {
        // The notes module opens the first new tree.
        TNoteView view(DB, false, false);
        view.Load(0);
        view.SetSelectedID(firstTree);
        view.Store();
    }
    return int(total);
}

// ---- export --------------------------------------------------------------------------------

int ExportNotes(TNoteView& View, const QString& FileName, bool WithTitles) {
    SetStatusText(GetLangStr(1021));
    TNoteList& notes = View.Notes();
    const qsizetype count = notes.Count();
    THiddenNoteEditor ed(true);
    const QString lowerName = FileName.toLower();
    // Builds the list of titles at the top, one line per note in the order of the notes below,
    // indented by four spaces per level: a note at level 2 gets eight.
    if (WithTitles) {
        for (qsizetype i = 0; i < count; ++i) {
            TNote* note = notes.Get(i);
            TRVBlockData block;
            block.Para.Items.push_back(
                TextItem(QString(4 * NoteLevel(notes, note), u' '), ExportHeadingStyleNo));
            block.Para.Items.push_back(TextItem(note->Title(), ExportLinkStyleNo));
            ed.Doc.Body.push_back(std::move(block));
        }
        ed.AppendText(QString());
    }
    for (qsizetype i = 0; i < count; ++i) {
        TNote* note = notes.Get(i);
        if (WithTitles) {
            TRVBlockData block;
            block.Para.ListNo = 0;
            block.Para.ListLevel = 0;
            TRVItemData anchor;
            anchor.Kind = rvikCheckpoint;
            // The number is the note's index in the view, starting at "Note0", so it stays
            // distinct even when two notes share a title.
            anchor.Name = QStringLiteral("Note") + QString::number(i);
            block.Para.Items.push_back(anchor);
            block.Para.Items.push_back(TextItem(note->Title(), ExportHeadingStyleNo));
            ed.Doc.Body.push_back(std::move(block));
            // The four values are filled in by one call of arg, which replaces in a single pass. A
            // "%1" inside a note's path is therefore left as it is.
            ed.AppendText(QStringLiteral("(%1 %2   %3: %4)")
                              .arg(GetLangStr(1720), FormatDateTime(QStringLiteral("ddddd t"), note->LastChanged()),
                                   GetLangStr(1966), note->GetPath()),
                          ExportSmallStyleNo);
        }
        TNoteTabList& tabs = note->Tabs();
        for (qsizetype k = 0; k < tabs.Count(); ++k) {
            TNoteTab* tab = tabs.Get(k);
            // In an RTF export the line takes the form "<|>Name:", which SplitIntoTabs recognises,
            // so importing the file again can restore the tabs.
            if (WithTitles)
                ed.AppendText((lowerName.contains(QLatin1String(".rtf")) ? NoteTabMarker : QString()) + tab->Name() +
                              u':');
            // The tab's rich text only for as long as it is appended.
            tab->LoadFormatedText();
            ed.AppendTabContent(tab->FormatedText().Data(), tab->Text());
            ed.AppendText(QString());
            tab->FormatedText().Clear();
        }
        ed.AppendText(QString());
        NoteProgress(i + 1, count);
        // Nothing has been written up to this point, so an earlier file stays as it was.
        if (StatusCancelled()) return -1;
    }
    RVNormalizeContent(ed.Doc);
    RVDeleteUnusedStyles(ed.Doc, true, true, true);
    const TRVIOHooks& hooks = ed.Editor().Hooks;
    // The suffix of the target decides the format; one that is not listed gives plain text in
    // UTF-8.
    const QString ext = QFileInfo(FileName).suffix().toLower();
    QByteArray bytes;
    if (ext == QLatin1String("htm") || ext == QLatin1String("html")) {
        const QDir folder = QFileInfo(FileName).absoluteDir();
        // Lives outside the callback, which captures it by reference, so the numbering runs on
        // from picture to picture.
        int imageNo = 0;
        TRVHtmlOptions options;
        options.Title = ProgramTitle + u' ' + GetLangStr(123);
        bytes = RVSaveHtml(
            ed.Doc, hooks,
            [&](const QByteArray& Data, const TRVItemData&) {
                // A JPEG file starts with these two bytes; other data gets the png suffix.
                const bool jpeg = Data.startsWith("\xFF\xD8");
                QString name;
                // Skips names already taken in the folder, so the pictures of another page are not
                // overwritten: if "Img1.png" exists, the next try is "Img2" with the picture's own
                // suffix.
                do {
                    name = QStringLiteral("Img%1.%2").arg(++imageNo).arg(jpeg ? QStringLiteral("jpg") : QStringLiteral("png"));
                } while (QFileInfo::exists(folder.filePath(name)));
                // The pictures are written while the HTML is being made, that is before the page
                // that shows them. A failure throws out of the export, and the page is then not
                // written.
                WriteWholeFile(folder.filePath(name), Data);
                return name;
            },
            options);
    } else if (ext == QLatin1String("rtf")) {
        bytes = RVSaveRtf(ed.Doc, hooks);
    } else if (ext == QLatin1String("docx")) {
        bytes = RVSaveDocx(ed.Doc, hooks);
    } else if (ext == QLatin1String("md")) {
        bytes = RVSaveMarkdown(ed.Doc, hooks).toUtf8();
    } else {
        bytes = RVSaveText(ed.Doc).toUtf8();
    }
    WriteWholeFile(FileName, bytes);
    return int(count);
}

// ---- mail bodies ---------------------------------------------------------------------------

QString TImageExport::OnSaveImage2(const QByteArray& Data, const TRVItemData&) {
    // Added first so that Count already includes it. With two attachments in the list the picture
    // becomes "image3.png" and "cid:3", so the number does not start at 1 when files were attached
    // before.
    TAttachment* att = FAttachments->AddNew();
    const QString location = QStringLiteral("cid:") + QString::number(FAttachments->Count());
    const bool jpeg = Data.startsWith("\xFF\xD8");
    att->SetFileName(QStringLiteral("image%1.%2").arg(FAttachments->Count()).arg(jpeg ? QStringLiteral("jpg") : QStringLiteral("png")));
    TMemoryStream stream;
    stream.Write(Data.constData(), Data.size());
    // Back to the start, as the write left the position behind the data that is to be loaded.
    stream.SetPosition(0);
    att->LoadDataFromStream(stream);
    // The attachment keeps the same text that goes into the page as the picture's address, prefix
    // included; the two must agree for the picture to show.
    att->CID = location;
    return location;
}

// Collects the notes into one document and saves it at the end. The notes' own attachments enter
// Attachments first; the pictures follow during the HTML save and are numbered after them. Plain
// text adds no pictures.
QString NotesToMailBody(TDB& DB, const QString& NoteIDs, const QString& TabIDs, bool AsHTML,
                        TAttachmentList& Attachments, bool WithBreaks) {
    TNoteView view(DB, false, false);
    view.Notes().Load(NoteIDs);
    TImageExport images(Attachments);
    THiddenNoteEditor ed(false);
    QSet<QString> tabIds;
    // Trimmed, so "3, 5" works like "3,5". An empty set means that tabs are not filtered.
    for (const QString& id : TabIDs.split(u',', Qt::SkipEmptyParts)) tabIds.insert(id.trimmed());
    TNoteList& notes = view.Notes();
    for (qsizetype i = 0; i < notes.Count(); ++i) {
        TNote* note = notes.Get(i);
        note->LoadTabs(true);
        // The separating line comes before the second and later notes, so the body neither starts
        // nor ends with one.
        if (WithBreaks && i > 0) {
            TRVBlockData line;
            line.Para.IsLine = true;
            ed.Doc.Body.push_back(std::move(line));
            ed.AppendText(QString());
            ed.AppendText(QString());
        }
        ed.AppendText(note->Title());
        TNoteTabList& tabs = note->Tabs();
        for (qsizetype k = 0; k < tabs.Count(); ++k) {
            TNoteTab* tab = tabs.Get(k);
            // The filter applies to tabs, not notes: the title of a note is written even when none
            // of its tabs is wanted.
            if (!tabIds.isEmpty() && !tabIds.contains(QString::number(tab->idItem()))) continue;
            ed.AppendText(tab->Name() + u':');
            ed.AppendTabContent(tab->FormatedText().Data(), tab->Text());
            ed.AppendText(QString());
        }
        ed.AppendText(QString());
        // The text is in the document by now, so the loaded tabs are released before the next
        // note.
        tabs.Clear();
        // The note's own attachments go with the message.
        TAttachmentList& own = note->GetAttachments();
        own.Load(true);
        for (qsizetype k = 0; k < own.Count(); ++k) {
            TAttachment* copy = Attachments.AddNew();
            copy->Assign(*own.Get(k), false);
            // The body does not refer to these files, and an id carried over could equal one that
            // OnSaveImage2 gives to a picture.
            copy->CID.clear();
        }
        own.Clear();
    }
    RVNormalizeContent(ed.Doc);
    RVDeleteUnusedStyles(ed.Doc, true, true, true);
    if (!AsHTML) return RVSaveText(ed.Doc);
    return QString::fromUtf8(RVSaveHtml(ed.Doc, ed.Editor().Hooks,
                                        [&](const QByteArray& Data, const TRVItemData& Item) {
                                            return images.OnSaveImage2(Data, Item);
                                        }));
}

// ---- entries -------------------------------------------------------------------------------

void InstallNoteExchangeEntries() {
    // The database is asked for at each call, and without one the body is empty. The empty tab
    // list takes in the tabs of each note, with a line between notes.
    TNotesForm::NotesToMailBodyHook = [](const QString& IDs, bool AsHTML, TAttachmentList* Attachments) {
        TDatabase* db = MainDatabase();
        if (!db) return QString();
        if (Attachments) return NotesToMailBody(*db, IDs, QString(), AsHTML, *Attachments, true);
        // NotesToMailBody needs a list to fill, so a temporary one takes the files and is
        // discarded. The body is plain text here, because the pictures of an HTML body would point
        // to attachments that nobody receives.
        TAttachmentList none(*db, 0);
        return NotesToMailBody(*db, IDs, QString(), false, none, true);
    };
    // A page of the note editor sent by mail.
    TRichEditFrame::MailBodyHook() = [](const QString& NoteIDs, const QString& TabIDs, bool AsHTML,
                                        TAttachmentList& Attachments) {
        TDatabase* db = MainDatabase();
        return db ? NotesToMailBody(*db, NoteIDs, TabIDs, AsHTML, Attachments, false) : QString();
    };
}
