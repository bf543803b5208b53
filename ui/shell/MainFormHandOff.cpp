// What other programs hand to this copy: the command line of a second start
// (jump-list words, "/mailto:", item links, item files), the message a
// local program gives for sending through a shared memory block, and the
// application-wide input filter (activity for the auto-lock, the floating
// navigation panel, hints, editor and search-box shortcuts, browser keys).
#include "ui/shell/MainForm.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemLinks.h"
#include "core/items/MailSeam.h"
#include "core/settings/HandOff.h"
#include "core/settings/Modules.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/ImportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MessageWindowsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSharedMemory>
#include <QtEndian>

namespace {

// The shared block's name, as the sending program creates it.
const char* const HandOffMapiKey = "VexaMAPIMESSAGE";

bool HandOffReadUInt32(const QByteArray& Block, qsizetype& Pos, quint32& Value) {
    if (Pos < 0 || Block.size() - Pos < 4) return false;
    Value = qFromLittleEndian<quint32>(Block.constData() + Pos);
    Pos += 4;
    return true;
}

bool HandOffIsWebAddress(const QString& Lower) {
    return Lower.startsWith(QLatin1String("webcal://")) || Lower.startsWith(QLatin1String("http://")) ||
           Lower.startsWith(QLatin1String("https://"));
}

// The extension of a file name or address, lower case with its dot.
QString HandOffExtension(const QString& Lower) {
    const qsizetype slash = Lower.lastIndexOf(u'/');
    const qsizetype dot = Lower.lastIndexOf(u'.');
    return dot > slash ? Lower.mid(dot) : QString();
}

} // namespace

// ---- Command-line hand-off ------------------------------------------------------

bool TMainForm::HandOffHook(quint64 Id, const QString& Text, qint64& Result) {
    Result = 0;
    if (Id == HandOffCommandLineID) {
        // Only a copy with a connected database takes requests; others let
        // the second copy go on by itself.
        if (!Connected() || FOpening || FClosing) return true;
        Result = HandOffCommandLine(Text) ? 1 : 0;
        return true;
    }
    if (Id == MapiHandOffID) {
        // Only a copy that can send takes the message; it is handled then
        // also when the block could not be read.
        if (!Connected() || FOpening || FClosing || !HasMailAccount(*FDB, true)) return true;
        bool ok = false;
        const qint64 size = Text.trimmed().toLongLong(&ok);
        if (ok) MapiHandOff(size);
        Result = 1;
        return true;
    }
    return false;
}

QAction* TMainForm::WindowAction(const QString& Name) const {
    for (QAction* a : findChildren<QAction*>(Name))
        if (a->objectName() == Name) return a;
    return nullptr;
}

void TMainForm::InsertItemOfKind(const QString& ActionName, int ItemType) {
    // The window's own insert command carries its guards; without one the
    // editor dispatch opens the new item.
    if (QAction* action = WindowAction(ActionName)) {
        action->trigger();
        return;
    }
    EditItem(0, ItemType, false, QString(), nullptr);
}

bool TMainForm::HandOffCommandLine(const QString& Text) {
    const QString lower = Text.toLower();
    if (lower.contains(QLatin1String("/jumplist"))) {
        static const struct {
            const char* Word;
            const char* Action;
            TItemType Kind;
        } words[] = {{"newtask", "InsertTask", itTask},          {"newtodo", "InsertToDo", itToDo},
                     {"newnote", "InsertNote", itNote},          {"newcontact", "InsertContact", itContact},
                     {"newmessage", "InsertMessage", itMessage}, {"newpassword", "InsertPass", itPassEntry}};
        // The first word of the table that the text holds, in the table's order.
        for (const auto& w : words) {
            if (lower.contains(QLatin1String(w.Word))) {
                InsertItemOfKind(QString::fromLatin1(w.Action), int(w.Kind));
                break;
            }
        }
        return true;
    }
    if (lower.startsWith(QLatin1String("/mailto:"))) {
        if (!HasMailAccount(*FDB, true)) return false;
        EditItem(0, itMessage, false, Text.mid(8), nullptr);
        return true;
    }
    if (IsItemLink(Text)) {
        if (!IsItemLinkOfDatabase(Text, *FDB)) return false;
        const qint64 id = GetItemLinkID(Text);
        if (id == 0) return false;
        EditItem(id, int(ItemTypeOfID(id)), false, GetItemLinkSubID(Text), nullptr);
        if (QWidget* window = FindItemWindow(id)) {
            window->raise();
            window->activateWindow();
        }
        return true;
    }
    const QString extension = HandOffExtension(lower);
    const bool web = HandOffIsWebAddress(lower);
    if (extension == QLatin1String(".eml") && !web) {
        if (!HasMailAccount(*FDB, true)) return false;
        IMessageWindowsShell* messageWindows = ShellInterfaceOrLog<IMessageWindowsShell>("IMessageWindowsShell");
        if (!messageWindows) return false;
        messageWindows->OpenEMLFile(Text);
        return true;
    }
    static const QStringList calendarExtensions = {QStringLiteral(".ics"), QStringLiteral(".ical"),
                                                   QStringLiteral(".ifb"), QStringLiteral(".icalendar"),
                                                   QStringLiteral(".vcs")};
    if (calendarExtensions.contains(extension) && !web) {
        IImportShell* imports = ShellInterfaceOrLog<IImportShell>("IImportShell");
        if (!imports) return false;
        imports->OpenICalFile(Text);
        return true;
    }
    if ((extension == QLatin1String(".vcf") || extension == QLatin1String(".vcard")) && !web) {
        IImportShell* imports = ShellInterfaceOrLog<IImportShell>("IImportShell");
        if (!imports) return false;
        if (FMinimized || isMinimized() || !isVisible()) RestoreRequest();
        raise();
        activateWindow();
        imports->OpenVCardFile(Text);
        return true;
    }
    // A web address is a calendar to subscribe to, as at a start with it.
    // The second copy cannot take it: the running copy holds the database.
    if (web) {
        IImportShell* imports = ShellInterfaceOrLog<IImportShell>("IImportShell");
        if (!imports) return false;
        if (FMinimized || isMinimized() || !isVisible()) RestoreRequest();
        raise();
        activateWindow();
        imports->SubscribeICalFeed(Text);
        return true;
    }
    // A database file, an unknown file: the second copy's.
    return false;
}

// ---- Mail hand-off through shared memory ----------------------------------------------

bool TMainForm::ReadMapiSharedMemory(qint64 Size, QByteArray& Block) {
    Block.clear();
    if (Size <= 0) return false;
    QSharedMemory memory(QString::fromLatin1(HandOffMapiKey));
    if (!memory.attach(QSharedMemory::ReadOnly)) return false;
    // The length comes from the sender: never read past the segment.
    const qint64 size = std::min<qint64>(Size, memory.size());
    if (!memory.lock()) {
        memory.detach();
        return false;
    }
    Block = QByteArray(static_cast<const char*>(memory.constData()), qsizetype(size));
    memory.unlock();
    memory.detach();
    return true;
}

bool TMainForm::ReadCountedString(const QByteArray& Block, qsizetype& Pos, QString& Text) {
    quint32 length = 0;
    qsizetype at = Pos;
    if (!HandOffReadUInt32(Block, at, length)) return false;
    if (quint64(length) > quint64(Block.size() - at)) return false;
    Text = QString::fromUtf8(Block.constData() + at, qsizetype(length));
    Pos = at + qsizetype(length);
    return true;
}

bool TMainForm::ParseMapiBlock(const QByteArray& Block, TMapiMessage& Message) {
    Message = TMapiMessage();
    qsizetype pos = 0;
    if (!ReadCountedString(Block, pos, Message.Subject) || !ReadCountedString(Block, pos, Message.Text)) return false;
    quint32 count = 0;
    if (!HandOffReadUInt32(Block, pos, count)) return false;
    // Each recipient takes at least 12 bytes: a count beyond the block is a bad block.
    if (quint64(count) * 12 > quint64(Block.size() - pos)) return false;
    for (quint32 i = 0; i < count; ++i) {
        quint32 recipientClass = 0;
        TMapiMessage::TRecipient r;
        if (!HandOffReadUInt32(Block, pos, recipientClass) || !ReadCountedString(Block, pos, r.Name) ||
            !ReadCountedString(Block, pos, r.Address))
            return false;
        Message.Recipients.push_back(r);
    }
    if (!HandOffReadUInt32(Block, pos, count)) return false;
    if (quint64(count) * 16 > quint64(Block.size() - pos)) return false;
    for (quint32 i = 0; i < count; ++i) {
        quint32 unused = 0;
        TMapiMessage::TFile f;
        if (!HandOffReadUInt32(Block, pos, unused) || !HandOffReadUInt32(Block, pos, unused) ||
            !ReadCountedString(Block, pos, f.Path) || !ReadCountedString(Block, pos, f.FileName))
            return false;
        Message.Files.push_back(f);
    }
    return true;
}

QString TMainForm::MapiRecipientsText(const TMapiMessage& Message) {
    QStringList entries;
    for (const TMapiMessage::TRecipient& r : Message.Recipients) {
        // A recipient without address names nobody to send to.
        if (r.Address.trimmed().isEmpty()) continue;
        entries << r.Name + QStringLiteral(" <") + r.Address + u'>';
    }
    return entries.join(QStringLiteral(", "));
}

void TMainForm::MapiHandOff(qint64 Size) {
    QByteArray block;
    TMapiMessage message;
    if (!ReadMapiSharedMemory(Size, block)) {
        ShellLog(QStringLiteral("mail hand-off: the shared block cannot be read"));
        return;
    }
    if (!ParseMapiBlock(block, message)) {
        ShellLog(QStringLiteral("mail hand-off: the shared block does not parse"));
        return;
    }
    std::vector<IMessageWindowsShell::TNewMessageAttachment> attachments;
    for (const TMapiMessage::TFile& f : message.Files) {
        if (f.Path.isEmpty() || !QFileInfo(f.Path).isFile()) continue;
        IMessageWindowsShell::TNewMessageAttachment a;
        a.Path = f.Path;
        a.Name = f.FileName.isEmpty() ? QFileInfo(f.Path).fileName() : QFileInfo(f.FileName).fileName();
        attachments.push_back(a);
    }
    IMessageWindowsShell* messageWindows = ShellInterfaceOrLog<IMessageWindowsShell>("IMessageWindowsShell");
    if (!messageWindows) return;
    messageWindows->NewMessage(message.Subject, message.Text, MapiRecipientsText(message), attachments);
}

// ---- Settings change --------------------------------------------------------------

void TMainForm::SettingsChanged() {
    if (FOpening || FClosing) return;
    LanguageChanged();
    if (!isVisible()) return;
    if (FViewMode == vmCalendar && FActiveForm) FActiveForm->UpdateData();
    if (Connected()) UpdateSideBar();
}

// ---- Application-wide filter ------------------------------------------------------------

bool TMainForm::AppMessage(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    auto* widget = qobject_cast<QWidget*>(Watched);
    // The event reaches the filter once per widget on its way up; only its
    // first receiver counts.
    if (type == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (!widget || widget->childAt(mouse->position().toPoint())) return false;
        // A click outside the floating navigation panel folds it.
        if (FNavOverlay && LeftPan && widget->window() == this && !LeftPan->isAncestorOf(widget) &&
            widget != LeftPan && (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton))
            LeaveNavOverlay();
        // The mouse's back and forward buttons walk the item history.
        if (widget->window() == this && mouse->button() == Qt::BackButton) {
            WMAppCommand(1);
            return true;
        }
        if (widget->window() == this && mouse->button() == Qt::ForwardButton) {
            WMAppCommand(2);
            return true;
        }
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::Wheel) {
        // Any input hides the list hint.
        if (QWidget* hint = ItemHintWindow(); hint && hint->isVisible() && widget && widget->window() != hint)
            HideItemHint();
    }
    if (type != QEvent::KeyPress || !widget) return false;
    auto* key = static_cast<QKeyEvent*>(Event);
    // Keys reach the focus widget first.
    if (widget != QApplication::focusWidget() && QApplication::focusWidget()) return false;
    if (key->key() == Qt::Key_Back || key->key() == Qt::Key_Forward) {
        WMAppCommand(key->key() == Qt::Key_Back ? 1 : 2);
        return true;
    }
    if (widget->window() != this) return false;
    // F1 opens the help contents unless a command took F1 for itself.
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
        const TShortCutSettings shortcuts = ShortCutSettings();
        bool taken = false;
        for (const QString& value : shortcuts.Values)
            taken = taken || value.trimmed() == QLatin1String("112");
        if (taken && shortcuts.Enabled) return false;
        if (QAction* help = WindowAction(QStringLiteral("HelpContentsMI"))) help->trigger();
        return true;
    }
    // The search box's own shortcut from anywhere in the window.
    const TShortCut search = GetShortCut(701, true);
    if (search != 0 && KeySequenceToShortCut(QKeySequence(key->keyCombination())) == search) {
        FocusSearchBoxExecute();
        return true;
    }
    return false;
}
