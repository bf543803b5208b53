// The store, delete and trash contract on the test kind's note rows.
#include "core/items/tests/ItemStoreSuite.h"
#include "core/items/tests/TestNoteKind.h"

namespace {

// Ties the typed store suite to the note kind: gtest builds every test of the suite with this
// struct as TypeParam and reaches notes through its static functions. Prepare runs in the
// fixture's SetUp and leaves the new tree's identifier in Tree, and MakeList gives that tree to
// each list, so Prepare has to come first.
struct TestNoteTraits {
    using TList = TTestNoteList;
    static constexpr bool HasTrash = true;
    static inline qint32 Tree = 0;

    static void Prepare(TDB& db) {
        Tree = qint32(NewItemID(itNoteTree));
        db.ExecWriteSQL(1,
                        QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, "
                                       "WRITEACCESS, NAME) values (%1, 1, -1, -1, 'Tree')")
                            .arg(Tree),
                        false);
    }
    static std::unique_ptr<TList> MakeList(TDB& db, bool trash) {
        auto list = std::make_unique<TList>(db, trash);
        list->FDefaultTree = Tree;
        return list;
    }
    static TVexaItem* NewItem(TList& list) { return list.New(); }
    static void ChangeShared(TVexaItem& item, const QString& text) { static_cast<TTestNote&>(item).SetTitle(text); }
    static QString StoredText(TDB& db, qint64 id) {
        return db.ReadFieldAsUTF8String(QStringLiteral("select Title from NoteEditView where idNote=:P0"), id);
    }
    static void ChangeUserData(TVexaItem& item) {
        auto& note = static_cast<TTestNote&>(item);
        // Flipped rather than set, so that each call is a real change: the per-user test calls
        // this twice on one item.
        note.SetExpanded(!note.Expanded());
    }
    static int UserRows(TDB& db, qint64 id) {
        return db.ReadFieldAsInteger(QStringLiteral("select count(*) from NoteUserDataView where idNote=:P0"), id);
    }
};

} // namespace

namespace vexatest {
INSTANTIATE_TYPED_TEST_SUITE_P(TestNotes, ItemStoreSuite, ::testing::Types<TestNoteTraits>);
}
