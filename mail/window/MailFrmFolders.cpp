#include "mail/window/MailFrm.h"
