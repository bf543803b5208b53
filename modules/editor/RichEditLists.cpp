// The note editor's lists: the bullets and numbering buttons, the bullets and
// numbering gallery of the context menu, and the bullet lists the user
// designed, remembered by name for every note and the next runs.
#include "modules/editor/RichEditFrame.h"

#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVAControlPanel.h"
#include "modules/editor/dialogs/RVListActions.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>

namespace {
// The caret paragraph's list style, or nullptr.
const TRVListInfo* RichEditListsCaretList(TRichViewEdit* Editor) {
    const int No = RVCaretListNo(Editor);
    return No >= 0 ? &Editor->Style().ListStyles[size_t(No)] : nullptr;
}

bool RichEditListsIsBullets(const TRVListInfo* L) { return L && !L->HasNumbering(); }
bool RichEditListsIsNumbering(const TRVListInfo* L) { return L && L->AllNumbered(); }
} // namespace

void TRichEditFrame::SetupLists() {
    FrvActionParaBullets = std::make_shared<TrvActionParaBullets>();
    FrvActionParaNumbering = std::make_shared<TrvActionParaNumbering>();
    FrvActionParaList = std::make_shared<TrvActionParaList>();
    FrvActionParaList->ControlPanel = &MainRVAControlPanel();

    auto Make = [this](QAction*& A, const char* Name, int TextId, const QKeySequence& Key) {
        A = new QAction(this);
        A->setObjectName(QString::fromLatin1(Name));
        TMenuItemData D;
        D.Tag = -TextId;
        SetMenuItemData(A, D);
        A->setCheckable(true);
        A->setText(GetLangStr(TextId));
        A->setShortcut(Key);
        A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(A);
        // Before the indent buttons, on the toolbar and in its overflow menu.
        TBXToolbar1->insertAction(IndentLeftTBI, A);
        ParaMoreSMI->insertAction(IndentLeftTBI, A);
    };
    Make(BulletsBtn, "BulletsBtn", 466, QKeySequence(Qt::ALT | Qt::Key_L));
    Make(NumberingBtn, "NumberingBtn", 465, QKeySequence(Qt::ALT | Qt::Key_N));
    QObject::connect(BulletsBtn, &QAction::triggered, this, [this] { BulletsBtnClick(); });
    QObject::connect(NumberingBtn, &QAction::triggered, this, [this] { NumberingBtnClick(); });
    QObject::connect(BulNumMI, &QAction::triggered, this, [this] { BulNumMIClick(); });
    QObject::connect(RichViewEdit, &QTextEdit::cursorPositionChanged, this, [this] { UpdateListButtons(); });
    QObject::connect(RichViewEdit, &QTextEdit::textChanged, this, [this] { UpdateListButtons(); });
    UpdateListButtons();
}

void TRichEditFrame::UpdateListButtons() {
    if (!BulletsBtn || !NumberingBtn) return;
    const TRVListInfo* L = RichEditListsCaretList(RichViewEdit);
    BulletsBtn->setChecked(RichEditListsIsBullets(L));
    NumberingBtn->setChecked(RichEditListsIsNumbering(L));
}

void TRichEditFrame::NumberingBtnClick() {
    // The action's own toggle is not the state: the caret's paragraph is.
    const bool WasChecked = RichEditListsIsNumbering(RichEditListsCaretList(RichViewEdit));
    if (!EditorFocused() || RichViewEdit->isReadOnly()) {
        UpdateListButtons();
        return;
    }
    if (WasChecked)
        RVRemoveLists(RichViewEdit);
    else
        FrvActionParaNumbering->Execute(RichViewEdit);
    UpdateListButtons();
}

void TRichEditFrame::BulletsBtnClick() {
    const bool WasChecked = RichEditListsIsBullets(RichEditListsCaretList(RichViewEdit));
    if (!EditorFocused() || RichViewEdit->isReadOnly()) {
        UpdateListButtons();
        return;
    }
    if (WasChecked) {
        RVRemoveLists(RichViewEdit);
    } else {
        FrvActionParaBullets->ListIndex = -1;
        const QString Name = Settings::Notes::LastAppliedBulletListName.Get();
        if (!Name.isEmpty()) {
            const auto& Lists = RichViewEdit->Style().ListStyles;
            for (size_t i = 0; i < Lists.size(); ++i)
                if (Lists[i].StyleName == Name && !Lists[i].HasNumbering()) {
                    FrvActionParaBullets->ListIndex = int(i);
                    break;
                }
        }
        FrvActionParaBullets->Execute(RichViewEdit);
    }
    UpdateListButtons();
}

void TRichEditFrame::BulNumMIClick() {
    if (RichViewEdit->isReadOnly()) return;
    if (!FrvActionParaList->Execute(this, RichViewEdit)) return;
    UpdateListButtons();
    // A bullet list confirmed in the gallery is remembered for the bullets
    // button of every note; numbered ones are not.
    const TRVListInfo* L = RichEditListsCaretList(RichViewEdit);
    if (!L || L->HasNumbering()) return;
    // The settings keep Name=Value lines: a name must be one.
    if (L->StyleName.isEmpty() || L->StyleName.contains(u'=')) return;
    const QString Entry = L->StyleName + u'=' + ListStyleToText(*L);
    QStringList Remembered = Settings::Notes::Bullets.Get();
    bool Replaced = false;
    for (QString& Line : Remembered) {
        const qsizetype Eq = Line.indexOf(u'=');
        if (Eq >= 0 && Line.left(Eq) == L->StyleName) {
            Line = Entry;
            Replaced = true;
            break;
        }
    }
    if (!Replaced) Remembered << Entry;
    Settings::Notes::Bullets.Set(Remembered);
    Settings::Notes::LastAppliedBulletListName.Set(L->StyleName);
}
