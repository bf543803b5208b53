/*
 * Each Scan pulls tokens from QXmlStreamReader until one makes a part, then keeps its type, name
 * and offsets for the caller to read. The reader tells only where a token ends, so a tag's start
 * is found by searching the text backwards. Text gathers in FContent across calls and is dropped
 * at the next start tag or on the call after an end tag.
 */
#include "sync/android/AnSXmlScanner.h"

#include "core/utils/XMLDocument.h"

#include <QXmlStreamReader>

TAnSXmlScanner::TAnSXmlScanner(const QString& Text) : FText(Text), FReader(std::make_unique<QXmlStreamReader>(Text)) {
    // Names stay as written, prefix included, and an undeclared prefix is no error.
    FReader->setNamespaceProcessing(false);
}

TAnSXmlScanner::~TAnSXmlScanner() = default;

void TAnSXmlScanner::Fail(const QString& Why) const {
    throw EXMLException(Why, FReader->lineNumber(), FReader->columnNumber());
}

bool TAnSXmlScanner::Scan() {
    if (FContentDone) {
        // Dropped only now, so Content() stays readable after Scan has returned the end tag.
        FContent.clear();
        FContentDone = false;
    }
    for (;;) {
        const QXmlStreamReader::TokenType token = FReader->readNext();
        switch (token) {
        case QXmlStreamReader::StartElement: {
            FPartEnd = FReader->characterOffset();
            // '<' cannot stand inside a tag, so the last one before its end opens it.
            FPartStart = FText.lastIndexOf(u'<', FPartEnd - 1);
            FName = FReader->qualifiedName();
            FContent.clear();
            // In "<a><b/></a>" the tag b starts at 3 and ends at 7; characters 5 and 6 are "/>",
            // so it is an empty tag.
            if (FPartEnd >= 2 && FText.at(FPartEnd - 1) == u'>' && FText.at(FPartEnd - 2) == u'/') {
                // "<name/>": the reader's end element follows at the same offset.
                FEmptyEnd = FPartEnd;
                FPartType = ptEmptyTag;
            } else {
                FPartType = ptStartTag;
            }
            return true;
        }
        case QXmlStreamReader::EndElement:
            FPartEnd = FReader->characterOffset();
            if (FPartEnd == FEmptyEnd) {
                FEmptyEnd = -1;
                FContent.clear();
                continue;
            }
            FPartStart = FText.lastIndexOf(u'<', FPartEnd - 1);
            FName = FReader->qualifiedName();
            FPartType = ptEndTag;
            FContentDone = true;
            return true;
        case QXmlStreamReader::Characters:
            // One stretch of text can arrive as several tokens, so it is appended; PartStart still
            // holds the last tag's offset.
            FContent += FReader->text();
            FPartType = ptContent;
            FName = QStringView();
            FPartEnd = FReader->characterOffset();
            return true;
        case QXmlStreamReader::DTD:
            Fail(QStringLiteral("A document type declaration is not accepted"));
        case QXmlStreamReader::EntityReference:
            Fail(QStringLiteral("Entity '%1' is not declared").arg(FReader->name()));
        case QXmlStreamReader::Invalid:
            Fail(FReader->errorString());
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            continue; // declaration, comments, processing instructions
        }
    }
}
