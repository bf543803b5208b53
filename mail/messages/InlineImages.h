#pragma once
// The pictures of an HTML message as inline attachments: every picture of
// the editor's document that comes from a file the user put into it, an
// embedded "data:" picture or a "cid:" picture of a stored attachment
// becomes an attachment with a fresh Content-ID that the document refers
// to; inline attachments the document no longer uses go.

#include <QSet>
#include <QSize>
#include <QString>

class TAttachmentList;
class TWebBrowser;

// Returns the number of inline attachments kept (0 with RemoveAll, which
// deletes them all; Browser may then be null). UserFiles: the local files the user inserted, pasted
// or dropped into this editor; only they are attached, any other local
// picture (a quoted message's "file:" source) is removed from the body.
int UpdateInlineImages(TWebBrowser* Browser, TAttachmentList& Attachments, bool RemoveAll,
                       const QSet<QString>& UserFiles = {});

// The size a picture of that source has on its own, measured in a hidden
// editor; empty when it cannot be loaded.
QSize NaturalImageSize(const QString& Source);
