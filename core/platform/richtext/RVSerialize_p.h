#pragma once
// Binary forms of the item, table and cell properties, shared by the native
// format and the property blobs of the Qt formats.

#include "core/platform/richtext/RVContent.h"

class TRVBinaryOut;
class TRVBinaryIn;

void RVWritePicture(TRVBinaryOut& Out, const TRVPictureInfo& P);
bool RVReadPicture(TRVBinaryIn& In, TRVPictureInfo& P);
void RVWriteTableInfo(TRVBinaryOut& Out, const TRVTableInfo& T);
bool RVReadTableInfo(TRVBinaryIn& In, TRVTableInfo& T);
void RVWriteCellInfo(TRVBinaryOut& Out, const TRVCellInfo& C);
bool RVReadCellInfo(TRVBinaryIn& In, TRVCellInfo& C);

QByteArray RVPictureBlob(const TRVPictureInfo& P);
TRVPictureInfo RVPictureFromBlob(const QByteArray& B);
QByteArray RVTableInfoBlob(const TRVTableInfo& T);
TRVTableInfo RVTableInfoFromBlob(const QByteArray& B);
QByteArray RVCellInfoBlob(const TRVCellInfo& C);
TRVCellInfo RVCellInfoFromBlob(const QByteArray& B);
