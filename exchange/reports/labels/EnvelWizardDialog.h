#pragma once
// The envelope wizard: prints one envelope per contact, the recipient block
// made of merge fields and a fixed sender block, each placed on the envelope
// by dragging it on a model. Four pages with Back and Next: the contacts,
// the envelope size, the two texts, and the printer.

#include "exchange/reports/labels/WizardFrame.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include <functional>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLocale;
class QTableWidget;
class TDB;
class TEnvelopeModel;
class TfrxReport;
class TfrxUserDataSet;
class TRichViewEdit;

struct TEnvelInfo {
    const char* enType;
    int Width, Height; // twips, the long side as Width
};
inline constexpr int EnvelopeSizeCount = 25;
extern const TEnvelInfo EnvelopeSizes[EnvelopeSizeCount];
// "(229 x 114 mm)", or in inches "(9.5 x 4.12 in)" with the locale's decimal separator.
QString EnvelopeSizeText(int Row, bool USMeasure, const QLocale& Locale);

// Block sizes and the stamp place, twips.
inline constexpr int EnvelBlockWidth = 4536, EnvelBlockHeight = 1415;
inline constexpr int EnvelStampSize = 1134;

// Block positions by envelope name; the defaults when none is stored. A
// name not in the list gives (-1, -1). Stored positions are kept on the envelope.
QPoint GetAddressPos(const QString& EnvelopeName);
QPoint GetSenderPos(const QString& EnvelopeName);
// Stores a position, or removes the entry for the default or (-1, -1).
void SetAddressPos(const QString& EnvelopeName, int X, int Y);
void SetSenderPos(const QString& EnvelopeName, int X, int Y);

class TEnvelWizardDialog : public QDialog, public TWizardFrame {
public:
    explicit TEnvelWizardDialog(QWidget* Parent, TDB* DB);
    ~TEnvelWizardDialog() override;

    int EnvX = 0, EnvY = 0;
    TRichViewEdit* srve = nullptr; // the editor last entered
    bool Pasting = false;          // a paste into an editor is under way
    double locScale = 0;
    int XX = 0;
    QPoint ARPos, BARPos, AddrStartPos, AddrStartCursorPos;
    bool ARMoving = false, BARMoving = false;
    void SetFields();
    // The contacts printed and their field texts; over ContView unless replaced.
    std::function<int()> CountContacts;
    std::function<QString(int Row, int FieldID)> ContactText;

    QTableWidget* grTypes = nullptr;
    TEnvelopeModel* pbModel = nullptr;
    TRichViewEdit *srve1 = nullptr, *srve2 = nullptr;
    QFrame *Shape1 = nullptr, *Shape2 = nullptr; // frames round the editors
    QCheckBox* ReversedCB = nullptr;
    QGroupBox* gbFeed = nullptr;
    // Text styles (450 to 456) apply to both editors at once, each to its
    // selection or its current style.
    void ApplyTextStyle(int Code) override;
    TRichViewEdit* CurrentEditor() const override { return srve; }
    // The entered editor becomes the current one; merge fields only for the recipient's.
    void srveEnter(TRichViewEdit* Editor);
    void ContMenuPopup(TRichViewEdit* Editor) override;
    // The editors' zoom: the block's width fills the editor's client width.
    int EditorZoom(const TRichViewEdit* Editor) const;

    QString EnvelopeName() const;
    QRect GetEnvelopeRect() const;
    QRect GetAddressRect() const;
    QRect GetSenderRect() const;
    QRect GetStampRect() const;

    void FormShow();
    void BtNextClick() override;
    void cbTypesSelect();
    void PosResetMIClick();
    void InsertField(int Index);
    void CopiesEChange() override;
    int ContactCount() const;
    void SaveTemplate(const QString& FileName) override;
    bool LoadTemplate(const QString& FileName) override;
    void BuildReport(TfrxReport& Report, TfrxUserDataSet& Contacts, bool Preview) override;

private:
    TDB* FDB = nullptr;
    QMetaObject::Connection FFocusWatch;
};

void ShowEnvelopeWizard();
