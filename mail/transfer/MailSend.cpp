#include "mail/transfer/MailThread.h"
