#pragma once
// The mail model behind the shared choosers of accounts, folders and
// identities (ui/foundation's fillers). InstallMailModel registers it.

class TMailPickModel;

TMailPickModel& MailPickModel();
