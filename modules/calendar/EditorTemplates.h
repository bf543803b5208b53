#pragma once
// What the event and to-do editors' templates share beyond the item
// model's template keys: the notes text on one line and the font keys of a
// rich-text field.

#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class TItemTemplateText;
class TTagEditFrame;
class TTemplatePanelFrame;

// The panel's save button: the name dialog (SaveAs), then Write puts the
// window's values into the chosen template's text, which is stored.
void SaveEditorTemplate(TTemplatePanelFrame& Panel, const std::function<void(TItemTemplateText&)>& Write);
// The panel's choice: Apply gets the chosen template's text, null for the
// first entry (no template).
void ApplyChosenTemplate(TTemplatePanelFrame& Panel, const std::function<void(const TItemTemplateText*)>& Apply);

// The fields both editors' templates write and read alike, in key order:
// title, notes, priority, status, read-only box, location.
struct TTemplateCommonFields {
    TTagEditFrame* Title = nullptr;
    TTagEditFrame* Notes = nullptr;
    QComboBox* Priority = nullptr;
    QComboBox* Status = nullptr;
    QCheckBox* ReadOnly = nullptr;
    QComboBox* Location = nullptr;
};
void WriteTemplateCommonFields(TItemTemplateText& Text, const TTemplateCommonFields& Fields);
// Missing or unreadable values give the defaults: priority 0, public, not read-only.
void ReadTemplateCommonFields(const TItemTemplateText& Text, const TTemplateCommonFields& Fields);

// The notes markup with every line break as "<br>" (a template line holds
// no line break), and back.
QString TemplateNotesText(const QString& Markup);
QString TemplateNotesMarkup(const QString& Text);
// Key + ".Font.Style", ".Font.Color", ".Font.BackColor": the style bits and
// the Windows colour values of the field's text style at the caret.
void WriteTemplateFont(TItemTemplateText& Text, const QString& Key, TTagEditFrame& Field);
// When Key + ".Font.Style" is present and the three values are integers,
// the field's base style takes them and the field is drawn again; true then.
bool ReadTemplateFont(const TItemTemplateText& Text, const QString& Key, TTagEditFrame& Field);
