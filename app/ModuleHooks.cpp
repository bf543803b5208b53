#include "app/ModuleHooks.h"

#include "core/items/Contact.h"
#include "modules/contacts/ContactsForm.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/todo/ToDoDlg.h"
#include "ui/shell/ShellServices.h"

void InstallContactsConversionHooks() {
    TContactsForm::CreateToDoFromHook = [](const QString& SubjectMarkup, TContact& Contact, bool Silent) {
        CreateToDoFrom(SubjectMarkup, QString(), nullptr, &Contact, Silent);
        return true;
    };
    // The notes module fills its entry when it is installed; it is read at
    // each conversion, and without it no note is made.
    TContactsForm::CreateNoteFromHook = [](const QString& Subject, const QString& Body, TContact& Contact,
                                           bool Silent) {
        const auto& create = ShellServicesTable().CreateNoteFrom;
        if (!create) return false;
        create(Subject, Body, nullptr, true, QString(), &Contact, Silent);
        return true;
    };
}
