#pragma once
// The scanner of the Android link's messages and record elements: walks a
// received text part by part (start tag, end tag, empty-element tag, text)
// and reports where each tag stands in the text, so a record's element can
// be cut out as it was sent. Refuses what the app never sends: a DOCTYPE and
// entities beyond the five predefined ones. A scanner belongs to one call.

#include <QString>
#include <QStringView>
#include <memory>

class QXmlStreamReader;

class TAnSXmlScanner {
public:
    enum TPartType { ptStartTag, ptEndTag, ptEmptyTag, ptContent };

    // Text must outlive the scanner.
    explicit TAnSXmlScanner(const QString& Text);
    ~TAnSXmlScanner();
    TAnSXmlScanner(const TAnSXmlScanner&) = delete;
    TAnSXmlScanner& operator=(const TAnSXmlScanner&) = delete;

    // The next part; false at the end of the document. A text that is not
    // well-formed raises EXMLException.
    bool Scan();

    TPartType PartType() const { return FPartType; }
    // The tag's name; valid until the next Scan.
    QStringView Name() const { return FName; }
    // At an end tag: the text inside the element since its last child tag.
    const QString& Content() const { return FContent; }
    // Offsets in the text: where the tag begins ("<") and just after it ends.
    qsizetype PartStart() const { return FPartStart; }
    qsizetype PartEnd() const { return FPartEnd; }
    const QString& Text() const { return FText; }

    // Scan within one element: with InsideRoot the walk ends (false) at the
    // end tag of the element the scanner stood in when the walk began.
    class TWalk {
    public:
        TWalk(TAnSXmlScanner& S, bool InsideRoot) : FS(S), FDepth(InsideRoot ? 1 : -1) {}
        bool Next() {
            if (FDepth < 0) return FS.Scan();
            if (FDepth == 0 || !FS.Scan()) return false;
            if (FS.PartType() == ptStartTag) ++FDepth;
            else if (FS.PartType() == ptEndTag && --FDepth == 0) return false;
            return true;
        }

    private:
        TAnSXmlScanner& FS;
        int FDepth;
    };

private:
    [[noreturn]] void Fail(const QString& Why) const;

    const QString& FText;
    std::unique_ptr<QXmlStreamReader> FReader;
    TPartType FPartType = ptContent;
    QStringView FName;
    QString FNameCopy;
    QString FContent;
    qsizetype FPartStart = 0;
    qsizetype FPartEnd = 0;
    qsizetype FEmptyEnd = -1; // end of the last empty-element tag
    bool FContentDone = false; // the last end tag took the content
};
