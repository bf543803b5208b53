// The photo commands of the detail pane's avatars: the photo menu, loading a
// photo from a file (with the crop dialog), saving it and removing it.
#include "modules/contacts/ContactsForm.h"

#include "core/items/Contact.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "modules/contacts/ContactPhoto.h"
#include "modules/contacts/ContactsList.h"
#include "ui/foundation/Localize.h"

#include <QAction>
#include <QMenu>
#include <QStackedWidget>

namespace {

// The card layout's page is the one in use.
bool ContPhotoCardInUse(const QStackedWidget* Pages, const QWidget* Card) {
    return Pages->currentWidget() == Card && TContactsForm::PageTabVisible(Card);
}

} // namespace

void TContactsForm::PhotoPMPopup() {
    TContact* item = GetCurrentItem();
    PhotoLoadMI->setEnabled(PhotoSaveMI->isEnabled() && item && !item->GetReadOnly());
    PhotoClearMI->setEnabled(PhotoLoadMI->isEnabled());
    const bool card = ContPhotoCardInUse(ContactEditPC, AllNewTS);
    PhotoSaveMI->setVisible(!card);
    PhotoLoadMI->setText(GetLangStr(card ? 645 : TagOf(PhotoLoadMI)));
    PhotoClearMI->setText(GetLangStr(card ? 646 : TagOf(PhotoClearMI)));
}

void TContactsForm::PhotoLoadMIClick() {
    TContact* contact = GetFocusedContact();
    if (!contact || contact->idItem() == 0 || contact->GetReadOnly()) return;
    const qint64 id = contact->idItem();
    TPicture picture;
    QRect crop;
    try {
        if (!ChooseContactPhoto(this, picture, crop)) return;
    } catch (const std::exception& e) {
        // The file is not a picture.
        ShowPhotoError(e);
        return;
    }
    // The dialogs may have let the list move on: the photo is the chosen contact's.
    contact = GetFocusedContact();
    if (!contact || contact->idItem() != id) return;
    if (!StoreItemChange(*contact, [&] {
            contact->SetImageCropRect(crop);
            contact->SetPicture(&picture);
        }))
        return;
    ContactsVT->viewport()->update();
    PhotoSaveMI->setEnabled(true);
    if (PeopleLayout()) ContAvaPB->update();
    else ContAva2PB->update();
}

void TContactsForm::PhotoSaveMIClick() {
    TContact* contact = GetFocusedContact();
    if (!contact || !contact->HasPicture()) return;
    try {
        if (TPicture* picture = contact->GetPicture()) SaveContactPhoto(this, *picture);
    } catch (const std::exception& e) {
        ShowPhotoError(e);
    }
}

void TContactsForm::ShowPhotoError(const std::exception& Error) {
    const QString text = QString::fromUtf8(Error.what());
    ShowError(text);
}

void TContactsForm::PhotoClearMIClick() {
    ContAva2PB->update();
    TContact* contact = GetFocusedContact();
    if (contact && contact->HasPicture() && !contact->GetReadOnly()) {
        if (!StoreItemChange(*contact, [&] { contact->SetPicture(nullptr); })) {
            PhotoSaveMI->setEnabled(false);
            return;
        }
        ContactsVT->viewport()->update();
        if (PeopleLayout()) ContAvaPB->update();
    }
    PhotoSaveMI->setEnabled(false);
}
