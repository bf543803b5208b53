#pragma once
// A multistatus answer read in one pass, for the clients' bulk paths (a
// listing or a multiget of thousands of resources) where building the
// whole document tree costs more than the rest of the work. It reads as
// the document model does: elements match by local name and namespace
// (compared without regard to case), an element's text is its first text
// or CDATA child, and of several like elements the first counts.

#include <QString>
#include <QStringView>

#include <vector>

struct TDAVProperty {
    QString Name; // local name
    QString NS;
    QString Text;
};

// A propstat of a response: its first status and the properties of its first prop.
struct TDAVPropstat {
    QString NS;
    QString Status;
    bool HasProp = false;
    std::vector<TDAVProperty> Props;
    // The first property of that local name and namespace; null when none.
    const TDAVProperty* Find(QStringView Name, QStringView NS) const;
};

// A child element of the document element (a response, or a sync-token).
struct TDAVResponse {
    QString Name; // local name
    QString NS;
    QString Text;
    bool HasHRef = false;
    QString HRef;   // the first href's text
    QString Status; // the first status's text
    // The propstats in the DAV: namespace, in document order.
    std::vector<TDAVPropstat> Propstats;
};

struct TDAVMultistatus {
    QString RootName; // local name of the document element
    std::vector<TDAVResponse> Responses;
};

// False when Text is no well-formed document or has no document element.
bool ReadDAVMultistatus(const QString& Text, TDAVMultistatus& Out);
