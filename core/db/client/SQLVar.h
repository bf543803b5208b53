#pragma once
// Accessors of one XSQLVAR entry of a descriptor area. TSQLVAR is the
// abstract slot set, TSQLVAR_V1 reads and writes the published version-1
// entry. An accessor owns nothing: the entry and its value buffer and null
// indicator (TSQLVARBuffers) belong to the area.

#include "core/platform/NotifyEvent.h"

#include <QByteArray>
#include <ibase.h>
#include <vector>

// The value buffer and the null indicator of one entry. The area keeps one
// per entry at a fixed address; the entry's sqldata and sqlind point into it.
struct TSQLVARBuffers {
    std::vector<char> Data;
    std::vector<char> Ind;
};

class TSQLVAR : public TObject {
public:
    ISC_SHORT SqlDef() const { return static_cast<ISC_SHORT>(SqlType() & ~1); }

    virtual QByteArray AliasName() const = 0;
    virtual QByteArray OwnName() const = 0;
    virtual QByteArray RelName() const = 0;
    virtual char* SqlData() const = 0;
    virtual ISC_SHORT* SqlInd() const = 0;
    virtual ISC_SHORT SqlLen() const = 0;
    virtual QByteArray SqlName() const = 0;
    virtual ISC_SHORT SqlPrecision() const = 0;
    virtual ISC_SHORT SqlScale() const = 0;
    virtual ISC_SHORT SqlSubtype() const = 0;
    virtual ISC_SHORT SqlType() const = 0;
    virtual XSQLVAR* XSqlVar() const = 0;

    virtual void SetAliasName(const QByteArray& value) = 0;
    virtual void SetOwnName(const QByteArray& value) = 0;
    virtual void SetRelName(const QByteArray& value) = 0;
    virtual void SetSqlName(const QByteArray& value) = 0;
    // Points the entry at memory the caller keeps alive; the area's own buffer
    // is set through SetDataSize.
    virtual void SetSqlData(char* value) = 0;
    virtual void SetSqlInd(ISC_SHORT* value) = 0;
    virtual void SetSqlLen(ISC_SHORT value) = 0;
    virtual void SetSqlPrecision(ISC_SHORT value) = 0;
    virtual void SetSqlScale(ISC_SHORT value) = 0;
    virtual void SetSqlSubtype(ISC_SHORT value) = 0;
    virtual void SetSqlType(ISC_SHORT value) = 0;
    virtual void SetXSqlVar(XSQLVAR* value) = 0;

    // Resize the value buffer or the indicator, keeping the bytes below
    // oldSize and zeroing the rest; a new size of 0 frees the block.
    virtual void SetDataSize(qsizetype oldSize, qsizetype newSize) = 0;
    virtual void SetIndSize(qsizetype oldSize, qsizetype newSize) = 0;
};

class TSQLVAR_V1 : public TSQLVAR {
public:
    explicit TSQLVAR_V1(TSQLVARBuffers* buffers, XSQLVAR* entry = nullptr)
        : FXSQLVAR(entry), FBuffers(buffers) {}

    QByteArray AliasName() const override;
    QByteArray OwnName() const override;
    QByteArray RelName() const override;
    char* SqlData() const override { return FXSQLVAR->sqldata; }
    ISC_SHORT* SqlInd() const override { return FXSQLVAR->sqlind; }
    ISC_SHORT SqlLen() const override { return FXSQLVAR->sqllen; }
    QByteArray SqlName() const override;
    // 9 for INTEGER, 4 for SMALLINT, 18 for BIGINT, else 0.
    ISC_SHORT SqlPrecision() const override;
    ISC_SHORT SqlScale() const override { return FXSQLVAR->sqlscale; }
    ISC_SHORT SqlSubtype() const override { return FXSQLVAR->sqlsubtype; }
    ISC_SHORT SqlType() const override { return FXSQLVAR->sqltype; }
    XSQLVAR* XSqlVar() const override { return FXSQLVAR; }

    // Names longer than the entry's 31 bytes are cut there.
    void SetAliasName(const QByteArray& value) override;
    void SetOwnName(const QByteArray& value) override;
    void SetRelName(const QByteArray& value) override;
    void SetSqlName(const QByteArray& value) override;
    void SetSqlData(char* value) override { FXSQLVAR->sqldata = value; }
    void SetSqlInd(ISC_SHORT* value) override { FXSQLVAR->sqlind = value; }
    void SetSqlLen(ISC_SHORT value) override { FXSQLVAR->sqllen = value; }
    // The precision follows from the type: client error 4.
    [[noreturn]] void SetSqlPrecision(ISC_SHORT value) override;
    void SetSqlScale(ISC_SHORT value) override { FXSQLVAR->sqlscale = value; }
    void SetSqlSubtype(ISC_SHORT value) override { FXSQLVAR->sqlsubtype = value; }
    void SetSqlType(ISC_SHORT value) override { FXSQLVAR->sqltype = value; }
    void SetXSqlVar(XSQLVAR* value) override { FXSQLVAR = value; }

    void SetDataSize(qsizetype oldSize, qsizetype newSize) override;
    void SetIndSize(qsizetype oldSize, qsizetype newSize) override;

private:
    XSQLVAR* FXSQLVAR;
    TSQLVARBuffers* FBuffers;
};
