#include "core/platform/VexaError.h"

EVexaError::EVexaError(QString message) : FMessage(std::move(message)), FWhat(FMessage.toStdString()) {}

void RaiseListIndexError(qsizetype index, qsizetype count) {
    throw EListError(
        QStringLiteral("List index out of bounds (%1); list has %2 items").arg(index).arg(count));
}
