// The field chooser on a server database: others may hold values in a
// field that this login cannot see, so every deletion asks first.
#include "modules/contacts/tests/ContactsServerFixture.h"

#include "core/items/ContactField.h"
#include "core/utils/UserPrompts.h"
#include "modules/contacts/ContFieldsDialog.h"

#include <QStandardItemModel>
#include <QTreeView>

namespace vexatest {
namespace {

TEST_F(ContactsServerTest, theFieldChooserAsksBeforeEveryDeletionOnAServerDatabase) {
    SetLangTexts({{614, QStringLiteral("Delete for everyone?")}, {82, QStringLiteral("Question")}});
    TContactFieldList fields(*Main, false);
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        TContFieldsDialog chooser;
        chooser.FFields = &fields;
        chooser.Prepare();
        // Middle name: a built-in field that no contact uses.
        const QModelIndexList found = chooser.FModel->match(chooser.FModel->index(0, 0), TContFieldsDialog::FieldIDRole,
                                                            16, 1, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        chooser.FieldsVT->setCurrentIndex(found.first());
        chooser.FieldsVT->selectionModel()->select(found.first(), QItemSelectionModel::ClearAndSelect);
        TPromptAnswerer answers;
        answers.AnswerButton(answer);
        chooser.DelBtnClick();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().first().Text, QStringLiteral("Delete for everyone?"));
        EXPECT_EQ(chooser.FocusedFieldID() == 16, answer == IDNO);
        chooser.CancelBtnClick();
    }
}

} // namespace
} // namespace vexatest
