// The contacts window's drawing helpers: avatars, display names, cached
// cell texts, and the groups tree's counts, focus and expand handlers.
#include "modules/contacts/ContactsForm.h"

#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/ContactNames.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/utils/Picture.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/contacts/ContactsList.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellState.h"

#include "ui/foundation/CanvasDrawing.h"

#include <QFontDatabase>
#include <QItemSelectionModel>
#include <QFontMetricsF>
#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTreeView>

namespace {

// The font family of the initials: "Segoe UI" when installed, else
// "Tahoma", else the canvas's own.
QString ContDrawAvaFamily(const QFont& Current) {
    // The static list is filled on the first call and kept for the run, so painting many rows does
    // not query the font database again. A font installed later is not seen until the program
    // restarts.
    static const QStringList families = QFontDatabase::families();
    for (const char* name : {"Segoe UI", "Tahoma"})
        if (families.contains(QString::fromLatin1(name), Qt::CaseInsensitive)) return QString::fromLatin1(name);
    return Current.family();
}

// Without a main window (a window of its own, tests) the photo is drawn
// here, cut to the circle.
bool ContDrawOwnPhoto(TContact* Contact, QPainter& Canvas, const QRect& Rect) {
    // False means nothing was drawn, and DrawAva then goes on to the initials. A null contact, a
    // missing picture and a picture that throws while loading all end that way.
    if (!Contact || !Contact->HasPicture()) return false;
    QImage image;
    try {
        TPicture* picture = Contact->GetPicture();
        if (picture && picture->HasGraphic()) image = picture->Image();
    } catch (const std::exception&) {
        return false;
    }
    if (image.isNull()) return false;
    const QRect crop = Contact->ImageCropRect();
    // The crop counts only when it lies wholly inside the image; otherwise the whole picture is
    // used. QImage::copy would fill parts outside the image with blank pixels.
    if (crop.isValid() && image.rect().contains(crop)) image = image.copy(crop);
    QPainterPath circle;
    circle.addEllipse(QRectF(Rect));
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing);
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    // The clip must stay between save and restore, or whatever is painted next on this canvas
    // would be cut to the circle too.
    Canvas.setClipPath(circle);
    Canvas.drawImage(Rect, image);
    Canvas.restore();
    return true;
}

} // namespace

// Tries the photo first and falls back to a coloured disc with up to two initials. When a main
// window exists it alone decides about the photo, and ContDrawOwnPhoto is not tried even if it
// draws nothing. AView may be null; the initials then start with the first name.
void TContactsForm::DrawAva(TContact* AContact, QPainter& ACanvas, const QRect& ARect, bool NoCache, TView* AView) {
    // The photo, the cached photo, or the placeholder for no contact.
    if (auto* main = ShellMainWindow()) {
        if (main->DrawContactAva(ACanvas, ARect, AContact, NoCache)) return;
    } else if (ContDrawOwnPhoto(AContact, ACanvas, ARect)) {
        return;
    }
    if (!AContact) return;
    ACanvas.save();
    try {
        // The disc.
        ACanvas.setRenderHint(QPainter::Antialiasing);
        ACanvas.setRenderHint(QPainter::TextAntialiasing);
        ACanvas.setRenderHint(QPainter::SmoothPixmapTransform);
        // The colour is read as 0xRRGGBB and a higher byte is ignored: 0x3366CC gives red 51,
        // green 102, blue 204.
        const quint32 color = quint32(AContact->AvaColor());
        const int red = int((color >> 16) & 0xFF);
        const int green = int((color >> 8) & 0xFF);
        const int blue = int(color & 0xFF);
        ACanvas.setPen(Qt::NoPen);
        ACanvas.setBrush(QColor(red, green, blue));
        ACanvas.drawEllipse(QRectF(ARect));
        // The sign of the sort field is dropped, so 2 and -2 both put the last name first, as in
        // GetDisplayName.
        const bool lastNameFirst = AView && std::abs(AView->SortField()) == 2;
        const QString initials = AContact->GetInitials(lastNameFirst).left(2).toUpper();
        QFont f = ACanvas.font();
        f.setFamily(ContDrawAvaFamily(f));
        // Picks black or white letters by the brightness of the disc. For 51, 102, 204 the sum is
        // 98.4 / 255 = 0.39, so white; for 255, 220, 0 it is 0.81, so black.
        const double luminance = (0.299 * red + 0.587 * green + 0.114 * blue) / 255.0;
        ACanvas.setPen(luminance >= 0.6 ? Qt::black : Qt::white);
        DrawInitialsInDisc(ACanvas, QRectF(ARect), initials, f);
    } catch (const std::exception&) {
        // A failed drawing leaves the rest of the row intact.
    }
    // Stands after the catch so that the painter's state is also restored when drawing throws.
    ACanvas.restore();
}

// Returns the HTML form of the name, not plain text. A filled field 77 wins; otherwise the name is
// built from its parts, and field 21 serves only when that leaves nothing. With Ann, B. and Lee,
// sorting by field 2 gives "Lee B. Ann", any other sorting "Ann B. Lee". FContView must exist
// here.
QString TContactsForm::GetDisplayName(TContact* Contact) const {
    if (!Contact) return {};
    if (!Contact->GetFieldByID(77).isEmpty()) return Contact->GetFieldByIDHTML(77);
    const QString first = Contact->GetFieldByID(1);
    const QString middle = Contact->GetFieldByID(16);
    const QString last = Contact->GetFieldByID(2);
    // The CJK test and the separator look at the plain parts, while the joined text is made of the
    // HTML ones, so markup cannot influence the decision.
    if (IsCJKNameParts(first, middle, last))
        return CJKNameJoin(Contact->GetFieldByIDHTML(1), Contact->GetFieldByIDHTML(16), Contact->GetFieldByIDHTML(2),
                           CJKNameSeparator(first, middle, last));
    const bool byLast = std::abs(FContView->SortField()) == 2;
    QString text = (byLast ? Contact->GetFieldByIDHTML(2) : Contact->GetFieldByIDHTML(1)).trimmed();
    const auto append = [&text](const QString& Part) {
        const QString part = Part.trimmed();
        if (part.isEmpty()) return;
        if (!text.isEmpty()) text += u' ';
        text += part;
    };
    append(Contact->GetFieldByIDHTML(16));
    append(byLast ? Contact->GetFieldByIDHTML(1) : Contact->GetFieldByIDHTML(2));
    if (text.isEmpty()) text = Contact->GetFieldByIDHTML(21).trimmed();
    return text;
}

// The key carries what may outdate the text. The editor's name depends on the change time and the
// readers on the access value, so a change leads to a new key and the old entry simply stays
// unused. The creator needs the id alone. The leading letter keeps the three kinds of one contact
// apart.
QString TContactsForm::GetCachedCellText(int Kind, TContact& Contact) {
    QString key;
    switch (Kind) {
    // Seventeen significant digits tell any two double values apart, so two changes close in time
    // do not share a key.
    case 101: key = u'e' + QString::number(Contact.idItem()) + u':' + QString::number(double(Contact.LastChanged()), 'g', 17); break;
    case 99: key = u'c' + QString::number(Contact.idItem()); break;
    case 117: key = u'u' + QString::number(Contact.idItem()) + u':' + QString::number(Contact.Access()); break;
    default: return {};
    }
    const auto it = FCellTexts.constFind(key);
    // Presence is tested, not content, so an empty answer is cached as well and not looked up
    // again.
    if (it != FCellTexts.constEnd()) return *it;
    QString text;
    switch (Kind) {
    case 101: text = GetItemEditorName(Contact.DB(), Contact.idItem()); break;
    case 99: text = GetItemCreatorName(Contact.DB(), Contact.idItem()); break;
    default: text = GetItemReadersText(Contact); break;
    }
    FCellTexts.insert(key, text);
    return text;
}

QString TContactsForm::ContactsCellText(TContact& Contact, qint32 idField) {
    QString text = FContView->GetFieldText(Contact, idField, false);
    for (QChar& c : text)
        if (c.unicode() < 32) c = u' ';
    // On a server database the stamps name their users.
    if ((idField == 93 || (idField == 94 && !text.isEmpty())) && Contact.DB().NetworkDB()) {
        // A user the database does not name adds nothing.
        const QString user = GetCachedCellText(idField == 93 ? 99 : 101, Contact);
        if (!user.isEmpty()) text += u' ' + GetLangStr(188) + u' ' + user;
    }
    return text;
}

// ---- Groups tree --------------------------------------------------------------------------

QString TContactsForm::GroupsVTCountKey(const QModelIndex& Node) const {
    // This key addresses FItemCounts and is also what RepaintGroupCounts compares. "-200" must
    // match the key SetContactsFavorite removes. An empty key marks a node without a count.
    if (!Node.isValid()) return {};
    const int mark = NodeMark(Node);
    const TNodeObject object = NodeObject(Node);
    if (mark == nmGrFavorites) return QStringLiteral("-200");
    if (mark == nmGrNewGroup) return {};
    if (!Node.parent().isValid() && object.Account) return QString::number(object.Account->idAccount());
    if (!Node.parent().isValid() && mark == nmGrCollAdr) return QStringLiteral("0");
    if (object.Item) return QString::number(object.Item->idItem());
    return {};
}

// Starts at the row under the viewport's top corner and follows indexBelow, which steps through
// expanded children too. Partly visible rows are included; an empty tree yields no call.
void TContactsForm::ForEachShownGroup(const std::function<void(const QModelIndex& Node, const QRect& Rect)>& Call) {
    const int height = GroupsVT->viewport()->height();
    for (QModelIndex node = GroupsVT->indexAt(QPoint(1, 1)); node.isValid(); node = GroupsVT->indexBelow(node)) {
        const QRect rect = GroupsVT->visualRect(node);
        if (rect.top() > height) break;
        Call(node, rect);
    }
}

void TContactsForm::RepaintGroupCounts(const QSet<QString>& Keys) {
    if (Keys.isEmpty() || !GroupsVT->isVisible()) return;
    QWidget* port = GroupsVT->viewport();
    ForEachShownGroup([&](const QModelIndex& Node, const QRect& Rect) {
        if (Keys.contains(GroupsVTCountKey(Node))) port->update(QRect(0, Rect.top(), port->width(), Rect.height()));
    });
}

// With IfKnown set, a missing count never runs a query here: the text stays empty and
// CountShownGroups is queued. Otherwise the count is read from the database at once and cached. A
// zero is cached like any number but shown as no text.
QString TContactsForm::GroupsVTCountText(const QModelIndex& Node, bool IfKnown) {
    if (!Settings::Contacts::ShowCount || !Node.isValid()) return {};
    const int mark = NodeMark(Node);
    const TNodeObject object = NodeObject(Node);
    const QString key = GroupsVTCountKey(Node);
    if (key.isEmpty()) return {};
    auto it = FItemCounts.constFind(key);
    if (it == FItemCounts.constEnd() && IfKnown && FCountsHeld) return {};
    if (it == FItemCounts.constEnd() && IfKnown) {
        // The flag lets all the missing counts of one pass share a single timer, which fires once
        // control is back in the event loop.
        if (!FCountsQueued) {
            FCountsQueued = true;
            QTimer::singleShot(0, this, [this] { CountShownGroups(); });
        }
        return {};
    }
    if (it == FItemCounts.constEnd()) {
        TDB& db = FGrView->DB();
        int count = 0;
        if (mark == nmGrFavorites) count = CountFavoriteContacts(db);
        else if (!Node.parent().isValid() && object.Account) count = CountContacts(db, object.Account->idAccount(), false);
        else if (!Node.parent().isValid()) count = CountContacts(db, 0, true);
        else count = CountGroupContacts(db, object.Item->idItem());
        it = FItemCounts.insert(key, count);
    }
    return *it == 0 ? QString() : QString::number(*it);
}

// Holds do not nest: after two calls with true, one call with false releases them.
void TContactsForm::HoldCounts(bool Hold) {
    if (FCountsHeld == Hold) return;
    FCountsHeld = Hold;
    if (!Hold && !FInDestroy) GroupsVT->viewport()->update();
}

void TContactsForm::CountShownGroups() {
    // Cleared before the checks, so a run that ends early does not block the next request.
    FCountsQueued = false;
    if (FCountsHeld || FInDestroy || !Settings::Contacts::ShowCount || !GroupsVT->isVisible()) return;
    if (!FGrView || !FGrView->DB().Connected()) return;
    ForEachShownGroup([this](const QModelIndex& Node, const QRect&) { GroupsVTCountText(Node); });
    GroupsVT->viewport()->update();
}

void TContactsForm::GroupsVTFocusChanged(const QModelIndex& Node) {
    if (FInDestroy) return;
    FJustCreatedID = 0;
    // Stopped before the early return, so a pending reload is dropped even when the new node
    // starts none. Restarting it below means that quick moves through the tree share one reload.
    ShowContactsTimer->stop();
    if (FGroupsLoading || NodeMark(Node) == nmGrNewGroup) return;
    // The next reload loads the view of the new entry.
    FieldsChanged = true;
    ShowContactsTimer->start();
    QString ids = GetSelectedIDs(GroupsVT, false, false);
    if (ids.isEmpty() && FGrView->SelectedID() != 0) ids = QString::number(FGrView->SelectedID());
    const TNodeObject object = NodeObject(Node);
    const qint64 focused = object.Account ? object.Account->idAccount() : (object.Item ? object.Item->idItem() : 0);
    // The focused id is appended to the selected ones and may appear twice: "12,15" with 15
    // focused gives 12, 15, 15. Empty ids leave just the focused one.
    FGrSelectedID = (ids + u',' + QString::number(focused)).split(u',', Qt::SkipEmptyParts);
}

void TContactsForm::GroupsVTExpandedCollapsed(const QModelIndex& Node, bool Expanded) {
    // While the tree is being loaded, nodes may be expanded by code; storing those states would
    // overwrite the user's own.
    if (FGroupsLoading || FInDestroy) return;
    const int mark = NodeMark(Node);
    const TNodeObject object = NodeObject(Node);
    if (mark == nmGrCollAdr && !Node.parent().isValid()) {
        CollAdrExpanded = Expanded;
    } else if (mark == 0 && object.Account) {
        object.Account->SetCollapsed(!Expanded);
        object.Account->Store(false);
    } else if (mark == 0 && object.Item) {
        if (auto* group = dynamic_cast<TContactGroup*>(object.Item)) {
            group->SetExpanded(Expanded);
            group->Store(false);
        }
    }
    LastGroupExpandTick = qint64(ShellTickCount());
}
