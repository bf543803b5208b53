#include "core/db/IBServices.h"

#include "core/db/client/GDSLibrary.h"
#include "core/platform/AnsiCodePage.h"
#include "core/utils/UserPrompts.h"

#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

const TSPBParam ServiceSPBParams[SPBParamCount] = {
    {"user_name", 28, TSPBKind::Text},
    {"sys_user_name", 19, TSPBKind::Refused},
    {"sys_user_name_enc", 31, TSPBKind::Refused},
    {"password", 29, TSPBKind::Text},
    {"password_enc", 30, TSPBKind::Text},
    {"command_line", 105, TSPBKind::Refused},
    {"db_name", 106, TSPBKind::Refused},
    {"verbose", 107, TSPBKind::Refused},
    {"options", 108, TSPBKind::Refused},
    {"connect_timeout", 57, TSPBKind::Number},
    {"dummy_packet_interval", 58, TSPBKind::Number},
    {"sql_role_name", 60, TSPBKind::Text},
    {"instance_name", 75, TSPBKind::Text},
    {"user_dbname", 109, TSPBKind::Refused},
    {"auth_dbname", 109, TSPBKind::Refused},
};

const QString ServiceSPBPrefix = QStringLiteral("isc_spb_");

TServiceLoginPrompt& ServiceLoginPromptSlot() {
    static TServiceLoginPrompt prompt;
    return prompt;
}

void ServicesAppendLE32(QByteArray& block, qint32 value) {
    char bytes[4];
    qToLittleEndian<qint32>(value, bytes);
    block.append(bytes, 4);
}

// The first line of Params named Name, at its first character or after the
// "isc_spb_" prefix.
qsizetype ServicesFindParamLine(const TStringList& params, const QString& name) {
    for (qsizetype i = 0; i < params.Count(); ++i) {
        const QString line = params[i];
        if (line.startsWith(name + u'=', Qt::CaseInsensitive) ||
            line.mid(ServiceSPBPrefix.size()).startsWith(name + u'=', Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

} // namespace

const TSPBParam& SPBParam(int Index) {
    return ServiceSPBParams[std::clamp(Index, 1, SPBParamCount) - 1];
}

QByteArray BuildServiceAttachBlock(const QStringList& Params) {
    QByteArray block;
    block.append(char(SPB::Version));
    block.append(char(SPB::Version));
    for (const QString& line : Params) {
        QString name = TStringList::NameOf(line).trimmed().toLower();
        if (name.isEmpty()) continue;
        if (name.startsWith(ServiceSPBPrefix)) name = name.mid(ServiceSPBPrefix.size());
        const qsizetype eq = line.indexOf(u'=');
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        const TSPBParam* param = nullptr;
        for (const TSPBParam& p : ServiceSPBParams)
            if (name == QLatin1String(p.Name)) {
                param = &p;
                break;
            }
        if (!param) RaiseClientError(89, {name});
        switch (param->Kind) {
        case TSPBKind::Refused:
            RaiseClientError(88, {name});
        case TSPBKind::Text: {
            // The length byte counts bytes: a longer value cannot be sent.
            const QByteArray bytes = ToAnsi(value);
            if (bytes.size() > 255) RaiseClientError(119, {int(bytes.size()), 255});
            block.append(char(param->Code));
            block.append(char(quint8(bytes.size())));
            block.append(bytes);
            break;
        }
        case TSPBKind::Number:
            block.append(char(param->Code));
            block.append(char(4));
            ServicesAppendLE32(block, value.trimmed().toInt());
            break;
        }
    }
    return block;
}

void SetServiceLoginPrompt(TServiceLoginPrompt prompt) {
    ServiceLoginPromptSlot() = std::move(prompt);
}

bool TVersionInfo::IsMinimumVersion(const QString& Minimum) const {
    if (ServerVersion.isEmpty())
        throw EVexaError(QStringLiteral("Version infomation for this server is not retreived"));
    qsizetype first = 0;
    while (first < ServerVersion.size() && !ServerVersion[first].isDigit())
        ++first;
    const QString server = ServerVersion.mid(first).trimmed();
    const QString minimum = Minimum.trimmed();
    if (server.isEmpty() || minimum.isEmpty()) return false;
    // A component is the run of digits up to the next "."; text after the
    // digits (a build suffix, a blank and a product name) ends the number.
    auto components = [](const QString& text) {
        std::vector<qint64> out;
        for (const QString& part : text.split(u'.')) {
            qsizetype n = 0;
            while (n < part.size() && part[n].isDigit())
                ++n;
            out.push_back(part.left(n).toLongLong());
            if (n < part.size()) break;
        }
        return out;
    };
    const std::vector<qint64> s = components(server);
    const std::vector<qint64> m = components(minimum);
    qint64 serverTotal = 0;
    qint64 minimumTotal = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        serverTotal = serverTotal * 1000 + (i < s.size() ? s[i] : 0);
        minimumTotal = minimumTotal * 1000 + m[i];
        if (serverTotal < minimumTotal) return false;
        if (serverTotal > minimumTotal) return true;
    }
    return true;
}

// --- TIBCustomService ------------------------------------------------------------

TIBCustomService::TIBCustomService() {
    FParams.OnChange = [this] { FParamsChanged = true; };
    FParams.OnChanging = [this] { CheckInactive(); };
    SetServerType(QStringLiteral("IBServer"));
}

TIBCustomService::~TIBCustomService() {
    if (Active()) {
        try {
            Detach();
        } catch (...) {
            // Freeing never fails: the handle is gone either way.
            FHandle = 0;
        }
    }
}

IGDSLibrary* TIBCustomService::Library() {
    if (!FGDSLibrary) RaiseClientError(ibxeGDSLibraryNotFound, {QString::fromLatin1(ClientLibraryFileName)});
    return FGDSLibrary.get();
}

void TIBCustomService::SetServerType(const QString& value) {
    if (value.isEmpty()) {
        FGDSLibrary.reset();
        FServerType.clear();
        return;
    }
    if (value == FServerType && FGDSLibrary) return;
    FGDSLibrary = LoadedClientLibrary(); // unchanged when the client cannot be loaded
    FServerType = value;
}

void TIBCustomService::CheckActive() const {
    if (FHandle == 0) RaiseClientError(90);
}

void TIBCustomService::CheckInactive() const {
    if (FHandle != 0) RaiseClientError(91);
}

void TIBCustomService::SetServerName(const QString& value) {
    if (value == FServerName) return;
    CheckInactive();
    FServerName = value;
    if (FProtocol == TProtocol::Local && !value.isEmpty())
        FProtocol = TProtocol::TCP;
    else if (FProtocol != TProtocol::Local && value.isEmpty())
        FProtocol = TProtocol::Local;
    ServerChanged();
}

void TIBCustomService::SetProtocol(TProtocol value) {
    if (value == FProtocol) return;
    CheckInactive();
    FProtocol = value;
    if (value == TProtocol::Local) FServerName.clear();
}

void TIBCustomService::SetActive(bool value) {
    if (value == Active()) return;
    if (value)
        Attach();
    else
        Detach();
}

QString TIBCustomService::ServiceName() const {
    switch (FProtocol) {
    case TProtocol::TCP:
        return FServerName + QStringLiteral(":service_mgr");
    case TProtocol::SPX:
        return FServerName + QStringLiteral("@service_mgr");
    case TProtocol::NamedPipe:
        return QStringLiteral("\\\\") + FServerName + QStringLiteral("\\service_mgr");
    case TProtocol::Local:
        break;
    }
    return QStringLiteral("service_mgr");
}

bool TIBCustomService::Login() {
    if (OnLogin) {
        TStringList copy(FParams);
        OnLogin(this, copy);
        FParams.Assign(copy);
        return true;
    }
    const qsizetype userLine = ServicesFindParamLine(FParams, QStringLiteral("user_name"));
    const qsizetype passwordLine = ServicesFindParamLine(FParams, QStringLiteral("password"));
    QString user = userLine < 0 ? QString() : FParams.ValueFromIndex(userLine);
    QString password = passwordLine < 0 ? QString() : FParams.ValueFromIndex(passwordLine);
    bool accepted = false;
    if (ServiceLoginPromptSlot())
        accepted = ServiceLoginPromptSlot()(FServerName, user, password);
    else
        accepted = InputLogin(FServerName, FServerName, user, password);
    if (!accepted) return false;
    const QString userText = QStringLiteral("user_name=") + user;
    const QString passwordText = QStringLiteral("password=") + password;
    if (userLine < 0)
        FParams.Add(userText);
    else
        FParams.Put(userLine, userText);
    const qsizetype again = ServicesFindParamLine(FParams, QStringLiteral("password"));
    if (again < 0)
        FParams.Add(passwordText);
    else
        FParams.Put(again, passwordText);
    return true;
}

void TIBCustomService::Attach() {
    CheckInactive();
    if (FServerName.isEmpty() && FProtocol != TProtocol::Local) RaiseClientError(92);
    if (FLoginPrompt && !Login()) RaiseClientError(ibxeOperationCancelled);
    if (FParamsChanged) {
        // Built aside: a refused line leaves the flag set and no half block.
        QByteArray block = BuildServiceAttachBlock(FParams.Lines());
        FSPB = std::move(block);
        FParamsChanged = false;
    }
    IGDSLibrary* lib = Library();
    const QByteArray name = ToAnsi(ServiceName());
    FStatusVector.fill(0);
    if (lib->isc_service_attach(FStatusVector.data(), static_cast<unsigned short>(name.size()),
                                name.constData(), &FHandle, static_cast<unsigned short>(FSPB.size()),
                                FSPB.constData()) != 0 &&
        FStatusVector[1] != 0)
        RaiseServiceError();
    if (OnAttach) OnAttach(this);
}

void TIBCustomService::Detach() {
    CheckActive();
    IGDSLibrary* lib = Library();
    FStatusVector.fill(0);
    const ISC_STATUS r = lib->isc_service_detach(FStatusVector.data(), &FHandle);
    if (r != 0 && FStatusVector[1] != 0) RaiseServiceError();
    FHandle = 0;
}

void TIBCustomService::RaiseServiceError() {
    FHandle = 0;
    RaiseEngineError(FStatusVector, *Library());
}

QString TIBCustomService::GetServiceParamBySPB(int Index) const {
    if (Index < 1 || Index > SPBParamCount) return QString();
    const qsizetype line = ServicesFindParamLine(FParams, QLatin1String(SPBParam(Index).Name));
    return line < 0 ? QString() : FParams.ValueFromIndex(line);
}

void TIBCustomService::SetServiceParamBySPB(int Index, const QString& Value) {
    if (Index < 1 || Index > SPBParamCount) return;
    const QString name = QLatin1String(SPBParam(Index).Name);
    const qsizetype line = ServicesFindParamLine(FParams, name);
    if (Value.isEmpty()) {
        if (line >= 0) FParams.Delete(line);
    } else if (line >= 0) {
        FParams.Put(line, name + u'=' + Value);
    } else {
        FParams.Add(name + u'=' + Value);
    }
}

void TIBCustomService::SetBufferSizeValue(int value) {
    value = std::clamp(value, 1, 65535);
    if (value == FBufferSize) return;
    FBufferSize = value;
    if (!FOutputBuffer.empty()) FOutputBuffer.assign(size_t(value), 0);
}

void TIBCustomService::InternalServiceQuery() {
    const QByteArray items = FQueryParams;
    FQueryParams.clear();
    if (items.isEmpty()) RaiseClientError(93);
    CheckActive();
    if (FOutputBuffer.empty()) FOutputBuffer.assign(size_t(FBufferSize), 0);
    IGDSLibrary* lib = Library();
    FStatusVector.fill(0);
    FOutputLength = 0;
    const ISC_STATUS r = lib->isc_service_query(
        FStatusVector.data(), &FHandle, nullptr, 0, nullptr, static_cast<unsigned short>(items.size()),
        items.constData(), static_cast<unsigned short>(FOutputBuffer.size()), FOutputBuffer.data());
    if (r != 0 && FStatusVector[1] != 0) RaiseServiceError();
    FOutputLength = int(FOutputBuffer.size());
}

quint8 TIBCustomService::ByteAt(int Pos) const {
    if (Pos < 0 || Pos >= FOutputLength) RaiseClientError(95);
    return quint8(FOutputBuffer[size_t(Pos)]);
}

void TIBCustomService::ExpectByte(int Pos, int Value) const {
    if (ByteAt(Pos) != Value) RaiseClientError(95);
}

qint32 TIBCustomService::ParseInteger(int& Pos) const {
    if (Pos < 0 || Pos + 4 > FOutputLength) RaiseClientError(95);
    const qint32 value =
        const_cast<TIBCustomService*>(this)->Library()->isc_vax_integer(FOutputBuffer.data() + Pos, 4);
    Pos += 4;
    return value;
}

QByteArray TIBCustomService::ParseBytes(int& Pos) const {
    if (Pos < 0 || Pos + 2 > FOutputLength) RaiseClientError(95);
    const int length = int(quint16(
        const_cast<TIBCustomService*>(this)->Library()->isc_vax_integer(FOutputBuffer.data() + Pos, 2)));
    Pos += 2;
    if (Pos + length > FOutputLength) RaiseClientError(95);
    QByteArray bytes(FOutputBuffer.data() + Pos, length);
    Pos += length;
    return bytes;
}

QString TIBCustomService::ParseString(int& Pos) const {
    return FromAnsi(ParseBytes(Pos));
}

// --- TIBControlService --------------------------------------------------------------

void TIBControlService::AddStartByte(int Code) {
    FStartParams.append(char(Code));
}

void TIBControlService::AddStartText(int Code, const QString& Text) {
    if (Text.isEmpty()) return;
    // The length counts bytes, in 16 bits: a longer text cannot be sent.
    const QByteArray bytes = ToAnsi(Text);
    if (bytes.size() > 65535) RaiseClientError(119, {int(bytes.size()), 65535});
    FStartParams.append(char(Code));
    char length[2];
    qToLittleEndian<quint16>(quint16(bytes.size()), length);
    FStartParams.append(length, 2);
    FStartParams.append(bytes);
}

void TIBControlService::AddStartNumber(int Code, qint32 Value) {
    FStartParams.append(char(Code));
    ServicesAppendLE32(FStartParams, Value);
}

void TIBControlService::AddFileLines(const QStringList& Lines, int NameCode, int SizeCode) {
    for (const QString& line : Lines) {
        if (line.trimmed().isEmpty()) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            AddStartText(NameCode, line);
            continue;
        }
        AddStartText(NameCode, line.left(eq));
        AddStartNumber(SizeCode, line.mid(eq + 1).trimmed().toInt());
    }
}

void TIBControlService::ServiceStart() {
    CheckActive();
    PrepareStart();
    InternalServiceStart();
}

void TIBControlService::InternalServiceStart() {
    const QByteArray block = FStartParams;
    FStartParams.clear();
    if (block.isEmpty()) RaiseClientError(94);
    CheckActive();
    FLastStartBlock = block;
    IGDSLibrary* lib = Library();
    FStatusVector.fill(0);
    const ISC_STATUS r = lib->isc_service_start(FStatusVector.data(), &FHandle, nullptr,
                                                static_cast<unsigned short>(block.size()), block.constData());
    if (r != 0 && FStatusVector[1] != 0) RaiseServiceError();
}

bool TIBControlService::IsServiceRunning() {
    SetQueryParams(QByteArray(1, char(isc_info_svc_running)));
    InternalServiceQuery();
    ExpectByte(0, isc_info_svc_running);
    int pos = 1;
    return ParseInteger(pos) == 1;
}

// --- TIBControlAndQueryService ----------------------------------------------------------

QString TIBControlAndQueryService::GetNextLine() {
    if (FEof) return QString();
    if (FAction == 0) RaiseClientError(93);
    // A line longer than the answer buffer comes in pieces ("truncated");
    // a busy server may answer that nothing is ready yet, which is neither
    // a line nor the end of the output.
    QByteArray line;
    for (;;) {
        SetQueryParams(QByteArray(1, char(isc_info_svc_line)));
        InternalServiceQuery();
        ExpectByte(0, isc_info_svc_line);
        int pos = 1;
        line += ParseBytes(pos);
        const quint8 after = ByteAt(pos);
        if (after == isc_info_end) break;
        if (after == isc_info_truncated) continue;
        if (after != isc_info_data_not_ready && after != isc_info_svc_timeout) RaiseClientError(95);
        if (!line.isEmpty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FEof = line.isEmpty();
    return FromAnsi(line);
}

QByteArray TIBControlAndQueryService::GetNextChunk() {
    if (FEof) return QByteArray();
    if (FAction == 0) RaiseClientError(93);
    SetQueryParams(QByteArray(1, char(isc_info_svc_to_eof)));
    InternalServiceQuery();
    ExpectByte(0, isc_info_svc_to_eof);
    int pos = 1;
    const QByteArray bytes = ParseBytes(pos);
    const quint8 after = ByteAt(pos);
    if (after == isc_info_truncated)
        FEof = false;
    else if (after == isc_info_end)
        FEof = true;
    else
        RaiseClientError(95);
    return bytes;
}

// --- Backup, restore, validation ------------------------------------------------------------

void TIBBackupService::PrepareStart() {
    if (DatabaseName.isEmpty()) RaiseClientError(94);
    SetServiceStartAction(isc_action_svc_backup);
    ClearStartParams();
    AddStartByte(isc_action_svc_backup);
    AddStartText(isc_spb_dbname, DatabaseName);
    AddStartNumber(isc_spb_options, qint32(Options.Bits() & 0x7F));
    if (Verbose) AddStartByte(isc_spb_verbose);
    if (BlockingFactor > 0) AddStartNumber(isc_spb_bkp_factor, BlockingFactor);
    AddFileLines(BackupFile, isc_spb_bkp_file, isc_spb_bkp_length);
}

void TIBBackupService::OnlineDump(bool Overwrite) {
    {
        TIBServerProperties props;
        props.SetLoginPrompt(false);
        props.SetServerName(ServerName());
        props.SetProtocol(Protocol());
        props.SetParams(Params().Lines());
        props.Options = {TPropertyOption::Version};
        props.Attach();
        props.Fetch();
        if (!props.VersionInfo().IsMinimumVersion(QStringLiteral("11.0")))
            throw EVexaError(
                QStringLiteral("%s is an InterBase XE3 function. Please upgrade to InterBase XE3 to "
                               "use this functonality")
                    .replace(QLatin1String("%s"), QLatin1String("Service API Online dump ")));
    }
    SetServiceStartAction(16);
    ClearStartParams();
    AddStartByte(16);
    AddStartText(isc_spb_dbname, DatabaseName);
    if (Overwrite) AddStartNumber(20, 1);
    AddFileLines(BackupFile, isc_spb_bkp_file, isc_spb_bkp_length);
    if (!Active()) Attach();
    CheckActive();
    try {
        InternalServiceStart();
    } catch (...) {
        if (Active()) Detach();
        throw;
    }
    Detach();
}

quint32 TIBRestoreService::OptionsValue(TRestoreOptions Options) {
    return Options.Bits() << 8;
}

void TIBRestoreService::PrepareStart() {
    SetServiceStartAction(isc_action_svc_restore);
    ClearStartParams();
    AddStartByte(isc_action_svc_restore);
    AddStartNumber(isc_spb_options, qint32(OptionsValue(Options)));
    if (Verbose) AddStartByte(isc_spb_verbose);
    if (PageSize > 0) AddStartNumber(isc_spb_res_page_size, PageSize);
    if (PageBuffers > 0) AddStartNumber(isc_spb_res_buffers, PageBuffers);
    AddStartText(17, EUAUserName);
    AddStartText(18, EUAPassword);
    AddFileLines(BackupFile, isc_spb_bkp_file, isc_spb_bkp_length);
    AddFileLines(DatabaseName, isc_spb_dbname, isc_spb_res_length);
}

void TIBValidationService::PrepareStart() {
    SetServiceStartAction(isc_action_svc_repair);
    if (DatabaseName.isEmpty()) RaiseClientError(94);
    ClearStartParams();
    AddStartByte(isc_action_svc_repair);
    AddStartText(isc_spb_dbname, DatabaseName);
    qint32 first = 0;
    if (Options.Has(TValidateOption::SweepDB)) first |= 0x02;
    if (Options.Has(TValidateOption::ValidateDB)) first |= 0x01;
    if (first > 0) AddStartNumber(isc_spb_options, first);
    qint32 second = 0;
    if (Options.Has(TValidateOption::LimboTransactions)) second |= 0x08;
    if (Options.Has(TValidateOption::CheckDB)) second |= 0x10;
    if (Options.Has(TValidateOption::IgnoreChecksum)) second |= 0x20;
    if (Options.Has(TValidateOption::KillShadows)) second |= 0x40;
    if (Options.Has(TValidateOption::MendDB)) second |= 0x04;
    if (Options.Has(TValidateOption::ValidateFull)) {
        second |= 0x80;
        if (!Options.Has(TValidateOption::MendDB)) second |= 0x01;
    }
    if (second > 0) AddStartNumber(isc_spb_options, second);
}

void TIBValidationService::FetchLimboTransactionInfo() {
    FLimbo.clear();
    SetQueryParams(QByteArray(1, char(isc_info_svc_limbo_trans)));
    InternalServiceQuery();
    ExpectByte(0, isc_info_svc_limbo_trans);
    std::vector<TLimboTransactionInfo> list;
    list.reserve(10);
    int pos = 3;
    while (ByteAt(pos) != isc_info_end) {
        TLimboTransactionInfo info;
        const quint8 item = ByteAt(pos++);
        if (item == isc_spb_single_tra_id) {
            info.MultiDatabase = false;
            info.ID = ParseInteger(pos);
        } else {
            info.MultiDatabase = true;
            info.ID = ParseInteger(pos);
            info.HostSite = ParseString(pos);
            ExpectByte(pos++, isc_spb_tra_state);
            switch (ByteAt(pos++)) {
            case isc_spb_tra_state_limbo:
                info.State = TTransactionState::LimboState;
                break;
            case isc_spb_tra_state_commit:
                info.State = TTransactionState::CommitState;
                break;
            case isc_spb_tra_state_rollback:
                info.State = TTransactionState::RollbackState;
                break;
            default:
                info.State = TTransactionState::UnknownState;
            }
            info.RemoteSite = ParseString(pos);
            info.RemoteDatabasePath = ParseString(pos);
            switch (ByteAt(pos++)) {
            case isc_spb_tra_advise_commit:
                info.Advise = TTransactionAdvise::CommitAdvise;
                info.Action = TTransactionAction::CommitAction;
                break;
            case isc_spb_tra_advise_rollback:
                info.Advise = TTransactionAdvise::RollbackAdvise;
                info.Action = TTransactionAction::RollbackAction;
                break;
            default:
                info.Advise = TTransactionAdvise::UnknownAdvise;
                info.Action = TTransactionAction::CommitAction;
            }
        }
        list.push_back(std::move(info));
    }
    FLimbo = std::move(list);
}

void TIBValidationService::FixLimboTransactionErrors() {
    ClearStartParams();
    AddStartByte(isc_action_svc_repair);
    AddStartText(isc_spb_dbname, DatabaseName);
    for (const TLimboTransactionInfo& info : FLimbo) {
        int code = isc_spb_rpr_commit_trans;
        switch (GlobalAction) {
        case TTransactionGlobalAction::NoGlobalAction:
            code = info.Action == TTransactionAction::CommitAction ? isc_spb_rpr_commit_trans
                                                                   : isc_spb_rpr_rollback_trans;
            break;
        case TTransactionGlobalAction::CommitGlobal:
            code = isc_spb_rpr_commit_trans;
            break;
        case TTransactionGlobalAction::RollbackGlobal:
        case TTransactionGlobalAction::RecoverTwoPhaseGlobal:
            code = isc_spb_rpr_rollback_trans;
            break;
        }
        AddStartNumber(code, info.ID);
    }
    InternalServiceStart();
}

// --- TIBServerProperties -----------------------------------------------------------------

void TIBServerProperties::ServerChanged() {
    FDatabaseInfo.Clear();
    FVersionInfo.Clear();
    FConfigParams.Clear();
    FAliasInfos.clear();
}

void TIBServerProperties::Fetch() {
    if (Options.Has(TPropertyOption::Database)) FetchDatabaseInfo();
    if (Options.Has(TPropertyOption::ConfigParameters)) FetchConfigParams();
    if (Options.Has(TPropertyOption::Version)) FetchVersionInfo();
    if (Options.Has(TPropertyOption::DBAlias)) FetchAliasInfo();
}

void TIBServerProperties::FetchDatabaseInfo() {
    SetQueryParams(QByteArray(1, char(isc_info_svc_svr_db_info)));
    InternalServiceQuery();
    ExpectByte(0, isc_info_svc_svr_db_info);
    TDatabaseInfo info;
    int pos = 1;
    ExpectByte(pos++, isc_spb_num_att);
    info.NoOfAttachments = ParseInteger(pos);
    ExpectByte(pos++, isc_spb_num_db);
    info.NoOfDatabases = ParseInteger(pos);
    while (ByteAt(pos) != isc_info_flag_end) {
        ExpectByte(pos++, isc_spb_dbname);
        const QString name = ParseString(pos);
        if (info.DbName.size() < info.NoOfDatabases) info.DbName << name;
    }
    FDatabaseInfo = std::move(info);
}

void TIBServerProperties::FetchConfigParams() {
    SetQueryParams(QByteArray("5;<=:"));
    InternalServiceQuery();
    TConfigParams params;
    int pos = 0;
    while (ByteAt(pos) != isc_info_end) {
        const quint8 item = ByteAt(pos++);
        switch (item) {
        case isc_info_svc_get_config:
            params.ConfigFileData = TConfigFileData();
            while (ByteAt(pos) != isc_info_flag_end) {
                params.ConfigFileData.ConfigFileKey.push_back(ByteAt(pos++));
                params.ConfigFileData.ConfigFileValue.push_back(ParseInteger(pos));
            }
            ++pos;
            break;
        case isc_info_svc_user_dbpath:
            params.SecurityDatabaseLocation = ParseString(pos);
            break;
        case isc_info_svc_get_env:
            params.BaseLocation = ParseString(pos);
            break;
        case isc_info_svc_get_env_lock:
            params.LockFileLocation = ParseString(pos);
            break;
        case isc_info_svc_get_env_msg:
            params.MessageFileLocation = ParseString(pos);
            break;
        default:
            RaiseClientError(95);
        }
    }
    FConfigParams = std::move(params);
}

void TIBServerProperties::FetchVersionInfo() {
    SetQueryParams(QByteArray("678"));
    InternalServiceQuery();
    TVersionInfo info;
    int pos = 0;
    for (int i = 0; i < 3; ++i) {
        switch (ByteAt(pos++)) {
        case isc_info_svc_version:
            info.ServiceVersion = ParseInteger(pos);
            break;
        case isc_info_svc_server_version:
            info.ServerVersion = ParseString(pos);
            break;
        case isc_info_svc_implementation:
            info.ServerImplementation = ParseString(pos);
            break;
        default:
            RaiseClientError(95);
        }
    }
    FVersionInfo = std::move(info);
}

void TIBServerProperties::FetchAliasInfo() {
    FAliasInfos.clear();
    if (FVersionInfo.ServerVersion.isEmpty()) FetchVersionInfo();
    if (!FVersionInfo.IsMinimumVersion(QStringLiteral("7.5.1.80"))) return;
    ClearStartParams();
    AddStartByte(15);
    InternalServiceStart();
    SetQueryParams(QByteArray(1, char(69)));
    InternalServiceQuery();
    ExpectByte(0, 69);
    std::vector<TIBAliasInfo> list;
    list.reserve(10);
    int pos = 3;
    while (ByteAt(pos) != isc_info_end) {
        TIBAliasInfo info;
        ExpectByte(pos++, 20);
        info.Alias = ParseString(pos);
        ExpectByte(pos++, 21);
        info.DBPath = ParseString(pos);
        list.push_back(std::move(info));
    }
    FAliasInfos = std::move(list);
}

void TIBServerProperties::AddAlias(const QString& Alias, const QString& DBPath) {
    ClearStartParams();
    AddStartByte(13);
    AddStartText(20, Alias);
    AddStartText(21, DBPath);
    InternalServiceStart();
}

void TIBServerProperties::DeleteAlias(const QString& Alias) {
    ClearStartParams();
    AddStartByte(14);
    AddStartText(20, Alias);
    InternalServiceStart();
}
