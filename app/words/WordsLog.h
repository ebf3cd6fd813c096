#pragma once
// The log of the words area: "org.harmolade.Harmolade.words".

#include <QLoggingCategory>

namespace harmolade {

Q_DECLARE_LOGGING_CATEGORY(lcWords)

}  // namespace harmolade
