#include "platform/recordstore/StoreError.h"

QString StoreError::description() const
{
    return QStringLiteral("%1 (code %2)").arg(message).arg(int(code));
}
