#pragma once
// Small text tests the source rules share.

#include <QStringView>

namespace harmolade::sourcing {

// An optional sign followed by ASCII digits, within the 64-bit range ("+5", "-3", "007"); on success
// `value` holds the number.
bool readDecimalInteger(QStringView text, qint64* value = nullptr);

}  // namespace harmolade::sourcing
