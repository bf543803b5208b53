// The composer's header fields (Cc and Bcc, contact groups, the subject
// from the attachments), the tag strip, its colours, the toolbars' layout
// and the body's zoom.
#include "mail/messages/MsgEditFrm.h"
