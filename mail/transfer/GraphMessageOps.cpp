// The Graph worker's message actions.
#include "mail/model/Message.h"
#include "mail/transfer/GraphExchangeThread.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/graph/OutlookCom.h"

void TExchangeThread::ChangeFlags() {}
void TExchangeThread::MoveMessages() {}
void TExchangeThread::ChangeFlagsAndMoveMessages(bool) {}
void TExchangeThread::AppendMessage() {}
void TExchangeThread::LoadMessageBody() {}
void TExchangeThread::LoadMessageSync() {}
