/*
 * Plans the sending of Outbox messages with a timer that re-arms itself. A tick runs OnTimer,
 * which waits while mail threads are being stopped and otherwise calls Schedule; that starts a
 * send worker for each account with a message due and sets the timer to the first later one.
 */
#include "mail/transfer/SendLater.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/utils/DateUtils.h"
#include "core/utils/TimerThread.h"
#include "mail/model/MailAccount.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailThread.h"
#include "ui/foundation/MainServices.h"

#include <vector>

namespace {
// TDateTime counts in days, so 10 seconds are 10 / 86400.
constexpr double SendLaterDelay = 10.0 / 86400;
} // namespace

TSendLaterManager::TSendLaterManager() : FTimer(std::make_unique<TTimerThread>()) {
    FTimer->SetOnTimer([this] {
        try {
            OnTimer();
        } catch (...) {
            WriteMailLogAlways(QStringLiteral("Send later: the planning failed"));
            MailLogException();
        }
    });
    FTimer->SetTime(TDateTime(TDateTime::Now() + SendLaterDelay));
    FTimer->SetEnabled(true);
}

TSendLaterManager::~TSendLaterManager() = default;

void TSendLaterManager::OnTimer() {
    if (FCancel) return;
    if (StoppingMailThreads.load()) {
        FTimer->SetTime(TDateTime(TDateTime::Now() + SendLaterDelay));
        FTimer->SetEnabled(true);
        return;
    }
    Schedule();
}

void TSendLaterManager::Schedule() {
    TDatabase* main = MainDatabase();
    if (!main || !main->Connected()) return;
    // Off first: when no row lies in the future, nothing below turns it on again.
    FTimer->SetEnabled(false);
    std::unique_ptr<TDB> db = CloneDB(*main);
    struct TRow {
        qint64 idAccount;
        TDateTime Created;
    };
    std::vector<TRow> rows;
    {
        TSQL* sql = db->ExecReadSQL(
            QStringLiteral("select A.idAccount,Created from MailAccountView A left join MessageView M on "
                           "OutboxFolder=idFolder where OutboxFolder in(select idFolder from MessageView) order by Created"));
        for (; !sql->Eof(); sql->Next()) rows.push_back({sql->Fields(0).AsInt64(), sql->Fields(1).AsDateTime()});
        sql->Close();
    }
    const TDateTime now = TDateTime::Now();
    std::unique_ptr<TMailAccountList> accounts;
    std::vector<qint64> started;
    for (const TRow& row : rows) {
        const TDateTime planned = UTCToLocal(row.Created);
        // Rows come sorted by Created, so the first future one ends the loop. With rows at 9:00,
        // 9:05 and 11:00 and now 10:00, two are handled and the timer is set to 11:00.
        if (planned > now) {
            FTimer->SetTime(planned);
            FTimer->SetEnabled(true);
            break;
        }
        // One worker per account and planning, however many of its messages are due.
        if (std::find(started.begin(), started.end(), row.idAccount) != started.end()) continue;
        started.push_back(row.idAccount);
        if (!accounts) {
            accounts = std::make_unique<TMailAccountList>(*db);
            accounts->LoadAll();
        }
        if (TMailAccount* account = accounts->FindAccount(row.idAccount)) StartMailThread(*account, mtmSend, false);
    }
}
